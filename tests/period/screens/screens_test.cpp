// SPDX-License-Identifier: GPL-3.0-or-later
// The period screens driven as a clerk would: posting and summary runs, the opening balances
// and the opening summary ledger.

#include "master/screens/picklists.h"
#include "period/opening.h"
#include "period/screens/auditscreen.h"
#include "period/screens/openingscreens.h"
#include "ops/screens/operationscreen.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "shell/session.h"
#include "support/appfolder.h"
#include "support/folder.h"
#include "support/screentest.h"
#include "support/printers.h"
#include "ui/entrygrid.h"
#include "ui/messageboxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include "support/process.h"
#include <QTemporaryDir>

#include <functional>
#include <vector>

using namespace tess;
using tess::test::Driver;

namespace {

Decimal d(const char* s) { return *Decimal::parse(s); }

class PeriodScreenTest : public test::ScreenTest {
protected:
    void SetUp() override {
        app = makeFolder(tmp.filePath("app"));
        test::useSession(app, QStringLiteral("2005"), QStringLiteral("3"));
    }

    static AppDir makeFolder(const QString& root) { return test::makeAppFolder(root); }

    // kmdmku rows, stored in the order given.
    void addMaterials(const AppDir& dir, std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows) {
        QString e;
        auto t = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::Exclusive, &e);
        ASSERT_TRUE(t) << e.toStdString();
        for (const auto& [code, name] : rows) {
            const int r = t->appendBlank();
            t->setText(r, u"材料编号", code, &e);
            t->setText(r, u"材料名称", name, &e);
            t->setText(r, u"JM", QString::fromStdU16String(code).right(3), &e);
        }
        ASSERT_TRUE(t->save(&e)) << e.toStdString();
    }

    Table data(const QString& name, bool appFolder = false) {
        QString e;
        const QString path = findFile(appFolder ? app.root() : app.data(), name);
        auto t = Table::open(path, OpenMode::ReadOnly, &e);
        EXPECT_TRUE(t) << name.toStdString() << ": " << e.toStdString();
        return t ? std::move(*t) : Table();
    }
    bool dataExists(const QString& name) { return fileExists(app.data(), name); }

    template <class S>
    S* open() {
        auto* s = new S;
        show(s);
        return s;
    }
    // The screen of a declared operation, as its menu bar opens it.
    ops::OperationScreen* open(const char* bar) {
        auto* s = new ops::OperationScreen(*ops::find(QString::fromUtf8(bar)));
        show(s);
        return s;
    }
    // Types the period and leaves the month box: the screen accepts it.
    void enterPeriod(const QString& year, const QString& month) {
        dr().focus("yearBox").type(year).leave();
        dr().focus("monthBox").type(month).leave();
        dr().settle();
    }
    QStringList column(const Table& t, const char16_t* field) {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r) out << t.display(r, t.fieldIndex(field));
        return out;
    }

    QTemporaryDir tmp;
    AppDir app;
};

// --- 初始建帐

class OpeningBalanceTest : public PeriodScreenTest {
protected:
    void SetUp() override {
        PeriodScreenTest::SetUp();
        addMaterials(app, {{u"0201001", u"水泥"}, {u"0101002", u"圆钢"}, {u"0101001", u"螺纹钢"}});
    }
    ui::EntryGrid* grid() { return static_cast<period::OpeningBalanceScreen*>(screen.data())->grid(); }
    void writeMarch(std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
        std::vector<test::BalanceRow> out;
        for (const auto& [code, qty, amt] : rows)
            out.push_back({.code = code, .closeQty = qty, .closeAmt = amt, .cumInQty = "7"});
        test::writeBalance(app, {2005, 3}, out);
    }
    // Puts the cursor into a cell and types a value, leaving it with Tab.
    void typeAt(int viewRow, int col, const QString& text) {
        dr().clickCell("entryGrid", viewRow, col).settle().type(text).key(Qt::Key_Tab).settle();
    }
};

TEST_F(OpeningBalanceTest, AFigureStillOpenAtEndThatDoesNotFitKeepsTheScreenOpen) {
    open<period::OpeningBalanceScreen>();
    enterPeriod("2005", "03");
    dr().clickCell("entryGrid", 0, period::OpeningBalanceScreen::kQty).settle().type(QString(16, QLatin1Char('9')));
    dr().click("结束").settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"本月结存数量太大：最多 12 位整数、3 位小数"});
    ASSERT_TRUE(screen);
    EXPECT_FALSE(dataExists("2005ye3.dbf"));
    ASSERT_NE(grid()->openEditor(), nullptr);
    EXPECT_EQ(grid()->openEditor()->text(), QString(16, QLatin1Char('9')));
    dr().type("12");
    dr().click("结束").settle();
    EXPECT_FALSE(screen);
    EXPECT_TRUE(dataExists("2005ye3.dbf"));
}

TEST_F(OpeningBalanceTest, ANewPeriodListsEveryCodeInOrderAndEndWritesOneZeroRowEach) {
    auto* s = open<period::OpeningBalanceScreen>();
    EXPECT_FALSE(s->grid()->isEnabled());
    EXPECT_FALSE(dr().find("insertButton")->isEnabled());
    enterPeriod("2005", "03");
    EXPECT_TRUE(s->grid()->isEnabled());
    EXPECT_FALSE(dr().find("yearBox")->isEnabled());
    EXPECT_FALSE(dr().find("monthBox")->isEnabled());
    ASSERT_EQ(dr().rowCount("entryGrid"), 3);
    EXPECT_EQ(dr().cell("entryGrid", 0, 0), "0101001");
    EXPECT_EQ(dr().cell("entryGrid", 0, 1), "螺纹钢");
    EXPECT_EQ(dr().cell("entryGrid", 2, 0), "0201001");
    EXPECT_EQ(dr().focusedName(), "entryGrid");

    dr().click("结束").settle();
    EXPECT_TRUE(dr().messageTexts().isEmpty());
    EXPECT_FALSE(screen);
    const Table f = data("2005ye3.dbf"); // the month as a number, whatever was typed
    EXPECT_EQ(column(f, u"材料编号"), (QStringList{"0101001", "0101002", "0201001"}));
    EXPECT_EQ(column(f, u"JM"), (QStringList{"001", "002", "001"}));
    for (int r = 0; r < f.rowCount(); ++r)
        for (int c = 1; c < 15; ++c) EXPECT_TRUE(f.number(r, c).isZero()) << r << "," << c;
    EXPECT_EQ(data("yeku.dbf", true).rowCount(), 0); // the working table is empty again
    EXPECT_FALSE(shell::session().a[11]);            // the frame gave the rights back
}

TEST_F(OpeningBalanceTest, AnExistingFileAsksAndYesZeroesWhileNoKeepsTheFigures) {
    struct Case {
        Answer answer;
        QStringList codes; // in the order shown
        QStringList closing;
    };
    const Case cases[] = {
        {Answer::No, {"0201001", "0101001"}, {"5.000", "2.000"}},
        {Answer::Yes, {"0101001", "0201001"}, {"0.000", "0.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        writeMarch({{"0201001", "5", "50.00"}, {"0101001", "2", "30.00"}});
        open<period::OpeningBalanceScreen>();
        dr().answerNext({c.answer});
        enterPeriod("2005", "03");
        EXPECT_EQ(dr().messageTexts(), QStringList{"2005年03月余额表已存在,确定重新输入吗?"});
        ASSERT_EQ(dr().messages().entries.size(), 1u);
        EXPECT_EQ(dr().messages().entries[0].kind, BoxKind::YesNoDefaultNo);
        EXPECT_EQ(QStringList({dr().cell("entryGrid", 0, 0), dr().cell("entryGrid", 1, 0)}), c.codes);

        dr().click("结束").settle();
        const Table f = data("2005ye3.dbf");
        EXPECT_EQ(column(f, u"材料编号"), c.codes);
        EXPECT_EQ(column(f, u"BYJZSL"), c.closing);
        EXPECT_EQ(column(f, u"NCYESL"), c.closing); // the year start is the balance entered
        EXPECT_EQ(column(f, u"BNSRSL"), QStringList(2, c.answer == Answer::No ? "7.000" : "0.000"));
    }
}

TEST_F(OpeningBalanceTest, AfterTheQuestionTheFirstCellIsOpenForTyping) {
    // The box takes the window's activation as a real one does; the first cell must still be
    // open for typing once it is answered.
    writeMarch({{"0201001", "5", "50.00"}, {"0101001", "2", "30.00"}});
    open<period::OpeningBalanceScreen>();
    dr().modalMessages().answerNext({Answer::No});
    enterPeriod("2005", "03");
    dr().settle();
    ASSERT_EQ(dr().messageTexts().size(), 1);
    QLineEdit* editor = grid()->openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "0201001");
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

TEST_F(OpeningBalanceTest, EndAsksAboutAQuantityWithoutAmountOrTheReverse) {
    struct Case {
        const char* qty;
        const char* amt;
        QString question;
    };
    const Case cases[] = {
        {"5", "0", "编号 0101002 圆钢 本月结存数量等于5.000,本月结存金额是0，请修改吗?"},
        {"0", "12.5", "编号 0101002 圆钢 本月结存数量是0,本月结存金额等于12.50，请修改吗?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question.toStdString());
        if (dataExists("2005ye3.dbf")) QFile::remove(findFile(app.data(), "2005ye3.dbf"));
        open<period::OpeningBalanceScreen>();
        enterPeriod("2005", "3");
        typeAt(1, period::OpeningBalanceScreen::kQty, c.qty);
        typeAt(1, period::OpeningBalanceScreen::kAmount, c.amt);

        // Yes: nothing is saved and the screen stays for the correction.
        dr().answerNext({Answer::Yes});
        dr().click("结束").settle();
        EXPECT_EQ(dr().messageTexts(), QStringList{c.question});
        EXPECT_EQ(dr().messages().entries.back().kind, BoxKind::YesNoDefaultNo);
        ASSERT_TRUE(screen);
        EXPECT_FALSE(dataExists("2005ye3.dbf"));
        EXPECT_EQ(dr().focusedName(), "entryGrid");
        EXPECT_EQ(grid()->currentRow(), 1);

        // No: saved as typed.
        dr().answerNext({Answer::No});
        dr().click("结束").settle();
        EXPECT_FALSE(screen);
        const Table f = data("2005ye3.dbf");
        ASSERT_EQ(f.rowCount(), 3);
        EXPECT_EQ(f.number(1, u"BYJZSL"), d(c.qty));
        EXPECT_EQ(f.number(1, u"BYJZJE"), d(c.amt));
    }
}

TEST_F(OpeningBalanceTest, MarkedRowsVanishRestoredRowsStay) {
    open<period::OpeningBalanceScreen>();
    enterPeriod("2005", "3");
    // Cancel takes the mark off again.
    dr().clickCell("entryGrid", 0, 0).settle().answerNext({Answer::Cancel}).click("删除").settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"确定吗！"});
    EXPECT_EQ(dr().rowCount("entryGrid"), 3);
    // OK hides it; the next one is marked and then restored from the marked rows' view.
    dr().answerNext({Answer::Ok}).click("删除").settle();
    EXPECT_EQ(dr().rowCount("entryGrid"), 2);
    dr().clickCell("entryGrid", 0, 0).settle().answerNext({Answer::Ok}).click("删除").settle();
    dr().choose("displayMode", "删除记录").settle();
    ASSERT_EQ(dr().rowCount("entryGrid"), 2);
    dr().clickCell("entryGrid", 1, 0).settle().click("恢复").settle();
    dr().click("结束").settle();
    EXPECT_FALSE(screen);
    EXPECT_EQ(column(data("2005ye3.dbf"), u"材料编号"), (QStringList{"0101002", "0201001"}));
}

TEST_F(OpeningBalanceTest, CodeCellRulesAndTheFullStop) {
    auto* s = open<period::OpeningBalanceScreen>();
    enterPeriod("2005", "3");
    // The full stop of a Chinese input method is a decimal point in the figures.
    typeAt(0, period::OpeningBalanceScreen::kQty, "1。5");
    EXPECT_EQ(s->work().number(0, u"BYJZSL"), d("1.5"));

    // 插入 gives an empty row; leaving its code cell empty is refused.
    dr().click("插入").settle();
    ASSERT_EQ(dr().rowCount("entryGrid"), 4);
    EXPECT_EQ(dr().current("entryGrid"), std::pair(3, 0));
    dr().key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"材料编号不能为空！"});
    EXPECT_EQ(dr().current("entryGrid"), std::pair(3, 0));

    // An unknown code is questioned; No sends the cursor back to it.
    dr().answerNext({Answer::No}).type("0999").key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr().messageTexts().last(), "科目代号0999科目库中不存在，增加吗？");
    EXPECT_EQ(dr().messages().entries.back().kind, BoxKind::YesNoDefaultNo);
    EXPECT_EQ(dr().current("entryGrid"), std::pair(3, 0));

    // A known code goes on to the quantity, passing name, specification and unit.
    dr().type("0101002").key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr().current("entryGrid"), std::pair(3, int(period::OpeningBalanceScreen::kQty)));
    EXPECT_EQ(dr().cell("entryGrid", 3, 1), "圆钢");
    EXPECT_EQ(dr().messageTexts().size(), 2);

    // After the amount the next row's code; at the last row a row is added first.
    dr().type("4").key(Qt::Key_Tab).type("40").key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr().rowCount("entryGrid"), 5);
    EXPECT_EQ(dr().current("entryGrid"), std::pair(4, 0));
    dr().click("结束").settle(); // the empty row is dropped
    const Table f = data("2005ye3.dbf");
    EXPECT_EQ(column(f, u"材料编号"), (QStringList{"0101001", "0101002", "0201001", "0101002"}));
    EXPECT_EQ(f.number(0, u"BYJZSL"), d("1.5"));
    // 1.5 with amount 0 was asked about first and saved as typed (fallback answer).
}

// Figures take no more decimals than their field holds: the extra digit is refused as it is
// typed, so what is stored is what the cell shows.
TEST_F(OpeningBalanceTest, ExtraDecimalsAreRefusedAsTyped) {
    using S = period::OpeningBalanceScreen;
    auto* s = open<S>();
    enterPeriod("2005", "3");
    typeAt(0, S::kQty, "1.2345");
    typeAt(0, S::kAmount, "3.456");
    EXPECT_EQ(s->work().display(0, s->work().fieldIndex(u"BYJZSL")).trimmed(), "1.234");
    EXPECT_EQ(s->work().display(0, s->work().fieldIndex(u"BYJZJE")).trimmed(), "3.45");
}

// A save that fails at "结束" says so and keeps the screen with what was typed; once the
// cause is gone a second "结束" writes it.
TEST_F(OpeningBalanceTest, AFailedSaveKeepsTheScreenAndItsFigures) {
    using S = period::OpeningBalanceScreen;
    auto* s = open<S>();
    enterPeriod("2005", "3");
    typeAt(1, S::kQty, "2");
    typeAt(1, S::kAmount, "20");
    const QString target = QDir(app.data()).filePath("2005ye3.dbf");
    ASSERT_TRUE(QDir().mkpath(target)); // a folder where the file must go
    dr().click("结束").settle();
    ASSERT_TRUE(screen);
    ASSERT_EQ(dr().messageTexts().size(), 1);
    EXPECT_TRUE(dr().messageTexts()[0].startsWith("保存失败")) << dr().messageTexts()[0].toStdString();
    EXPECT_FALSE(dr().messageTexts()[0].contains("成功"));
    ASSERT_EQ(dr().rowCount("entryGrid"), 3);
    EXPECT_EQ(dr().cell("entryGrid", 1, S::kQty).trimmed(), "2.000");
    EXPECT_EQ(s->work().number(1, u"BYJZJE"), d("20"));
    EXPECT_TRUE(s->grid()->isEnabled());

    ASSERT_TRUE(QDir(target).removeRecursively());
    dr().click("结束").settle();
    EXPECT_FALSE(screen);
    const Table f = data("2005ye3.dbf");
    ASSERT_EQ(f.rowCount(), 3);
    EXPECT_EQ(f.number(1, u"BYJZSL"), d("2"));
    EXPECT_EQ(f.number(1, u"NCYEJE"), d("20"));
}

TEST_F(OpeningBalanceTest, AWorkingTableInUseIsReportedAndTheScreenCloses) {
    QString e;
    auto held = Table::open(catalogue::pathOf(app, u"yeku"), OpenMode::Exclusive, &e);
    ASSERT_TRUE(held) << e.toStdString();
    const int r = held->appendBlank();
    held->setText(r, u"材料编号", u"0101001", &e);
    ASSERT_TRUE(held->save(&e));
    // The message comes as soon as the screen is up, before a driver could attach.
    RecordingMessages rec;
    ui::setMessages(&rec);
    screen = new period::OpeningBalanceScreen;
    screen->open();
    tess::test::processEvents();
    ui::setMessages(nullptr);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_FALSE(rec.texts()[0].isEmpty());
    EXPECT_FALSE(screen);
    EXPECT_FALSE(shell::session().a[11]);
    held.reset();
    EXPECT_EQ(data("yeku.dbf", true).rowCount(), 1); // nothing emptied
}

TEST_F(OpeningBalanceTest, PickListAndQuickAddWriteTheCurrentRow) {
    auto* s = open<period::OpeningBalanceScreen>();
    enterPeriod("2005", "3");
    dr().click("插入").settle();
    // q in the code cell lists the codes beginning with what was typed.
    dr().type("0101").type("q", false).settle();
    ASSERT_TRUE(dr().has("slipMaterialPick"));
    EXPECT_EQ(dr().find<master::MaterialPickList>("slipMaterialPick")->handed(), "0101");
    ASSERT_EQ(dr().rowCount("pickGrid"), 2);
    EXPECT_EQ(dr().cell("pickGrid", 0, 0), "0101002"); // in the code table's order
    dr().doubleClickCell("pickGrid", 0, 0).settle();
    EXPECT_EQ(s->work().trimmed(3, u"材料编号"), "0101002");
    EXPECT_EQ(dr().cell("entryGrid", 3, 1), "圆钢");
    EXPECT_EQ(dr().current("entryGrid"), std::pair(3, 0));

    // Yes to an unknown code opens the quick-add for it; the new name shows in the row.
    dr().focus("entryGrid").answerNext({Answer::Yes}).type("0888").key(Qt::Key_Tab).settle();
    ASSERT_TRUE(dr().has("materialQuickAdd"));
    dr().focus("nameBox").type("角钢").leave();
    dr().type("L50").leave().type("吨").leave().type("JG").leave().settle();
    EXPECT_EQ(s->codes().findFirst(u"材料编号", u"0888"), 3);
    EXPECT_EQ(dr().cell("entryGrid", 3, 1), "角钢");
    EXPECT_EQ(dr().cell("entryGrid", 3, 3), "吨");
    EXPECT_EQ(dr().current("entryGrid"), std::pair(3, 0));
    dr().focus("entryGrid").key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr().current("entryGrid"), std::pair(3, int(period::OpeningBalanceScreen::kQty)));
    EXPECT_EQ(s->work().trimmed(3, u"JM"), "JG");
}

// --- 建立初次汇总帐

class OpeningSummaryTest : public PeriodScreenTest {
protected:
    void SetUp() override {
        PeriodScreenTest::SetUp();
        addMaterials(app, {{u"0201001", u"水泥"}, {u"0101001", u"螺纹钢"}});
        QString e;
        auto t = Table::open(catalogue::pathOf(app, u"sgdwku"), OpenMode::Exclusive, &e);
        ASSERT_TRUE(t) << e.toStdString();
        for (int n : {4, 12}) {
            const int r = t->appendBlank();
            t->setNumber(r, u"队伍编号", Decimal::fromInt(n), &e);
            t->setText(r, u"队伍名称", QStringLiteral("第%1队").arg(n), &e);
        }
        ASSERT_TRUE(t->save(&e));
    }
    void typeAt(int viewRow, int col, const QString& text) {
        dr().clickCell("entryGrid", viewRow, col).settle().type(text).key(Qt::Key_Tab).settle();
    }
};

TEST_F(OpeningSummaryTest, RowsCarryNoDirectionAndEndDropsRowsWithoutQuantities) {
    using S = period::OpeningSummaryScreen;
    auto* s = open<S>();
    enterPeriod("2005", "03");
    ASSERT_EQ(dr().rowCount("entryGrid"), 2);
    EXPECT_EQ(dr().cell("entryGrid", 0, 0), "0101001");
    EXPECT_TRUE(dr().find("yearBox")->isEnabled()); // the boxes stay usable

    // After the code the team, then the figures; after 本年数量 the next row's code.
    dr().clickCell("entryGrid", 0, S::kCode).settle().key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr().current("entryGrid"), std::pair(0, int(S::kTeam)));
    dr().type("3").key(Qt::Key_Tab).type("0").key(Qt::Key_Tab).type("0").key(Qt::Key_Tab).type("8").key(Qt::Key_Tab);
    dr().settle();
    EXPECT_EQ(dr().current("entryGrid"), std::pair(1, int(S::kCode)));
    // The second row has amounts but no quantities: it is no ledger row.
    typeAt(1, S::kMonthAmt, "99");
    typeAt(1, S::kCumAmt, "150");
    EXPECT_EQ(s->work().number(1, u"累计金额"), d("150"));

    dr().click("结束").settle();
    EXPECT_FALSE(screen);
    EXPECT_TRUE(dr().messageTexts().isEmpty());
    const Table f = data("2005hz3.dbf");
    ASSERT_EQ(f.rowCount(), 1);
    EXPECT_EQ(f.trimmed(0, u"材料编号"), "0101001");
    EXPECT_EQ(f.number(0, u"队伍编号"), d("3"));
    EXPECT_EQ(f.trimmed(0, u"收支"), "");
    EXPECT_EQ(f.number(0, u"本年数量"), d("8"));
    EXPECT_EQ(data("hzku.dbf", true).rowCount(), 0);
}

TEST_F(OpeningSummaryTest, AFailedSaveKeepsTheRowsAndExtraDecimalsAreRefused) {
    using S = period::OpeningSummaryScreen;
    auto* s = open<S>();
    enterPeriod("2005", "3");
    typeAt(0, S::kMonthQty, "5.12345");
    typeAt(0, S::kMonthAmt, "7.891");
    EXPECT_EQ(s->work().display(0, s->work().fieldIndex(u"本月数量")).trimmed(), "5.123");
    EXPECT_EQ(s->work().display(0, s->work().fieldIndex(u"本月金额")).trimmed(), "7.89");

    const QString target = QDir(app.data()).filePath("2005hz3.dbf");
    ASSERT_TRUE(QDir().mkpath(target));
    dr().click("结束").settle();
    ASSERT_TRUE(screen);
    ASSERT_EQ(dr().messageTexts().size(), 1);
    EXPECT_TRUE(dr().messageTexts()[0].startsWith("保存失败"));
    ASSERT_GE(dr().rowCount("entryGrid"), 1);
    EXPECT_EQ(dr().cell("entryGrid", 0, S::kMonthQty).trimmed(), "5.123");

    ASSERT_TRUE(QDir(target).removeRecursively());
    dr().click("结束").settle();
    EXPECT_FALSE(screen);
    const Table f = data("2005hz3.dbf");
    ASSERT_EQ(f.rowCount(), 1);
    EXPECT_EQ(f.number(0, u"本月数量"), d("5.123"));
}

TEST_F(OpeningSummaryTest, ADoubleClickPicksTheTeamOfTheRow) {
    using S = period::OpeningSummaryScreen;
    auto* s = open<S>();
    enterPeriod("2005", "3");
    dr().doubleClickCell("entryGrid", 1, S::kMonthQty).settle();
    ASSERT_TRUE(dr().has("teamPick"));
    EXPECT_EQ(dr().find("teamPick")->windowTitle(), "施工单位帮助");
    dr().doubleClickCell("pickGrid", 1, 0).settle();
    EXPECT_EQ(s->work().number(1, u"队伍编号"), d("12"));
    EXPECT_EQ(dr().cell("entryGrid", 1, S::kTeam), "12");
    // The cursor is back in the team cell, its number drawn to the right as in the other rows.
    ASSERT_TRUE(s->grid()->openEditor());
    EXPECT_EQ(s->grid()->openEditor()->text(), "12");
    EXPECT_TRUE(s->grid()->openEditor()->alignment() & Qt::AlignRight);
    EXPECT_EQ(s->work().number(0, u"队伍编号"), d("0"));
}

TEST_F(OpeningSummaryTest, AnExistingSummaryFileIsLoadedWithoutAQuestion) {
    Table t(catalogue::find(u"hzku")->fields);
    QString e;
    for (const char16_t* code : {u"0201001", u"0101001"}) {
        const int r = t.appendBlank();
        t.setText(r, u"材料编号", code, &e);
        t.setText(r, u"收支", u"支", &e);
        t.setNumber(r, u"累计数量", d("2"), &e);
    }
    ASSERT_TRUE(t.saveAs(QDir(app.data()).filePath("2005HZ3.DBF"), &e));
    open<period::OpeningSummaryScreen>();
    enterPeriod("2005", "3");
    EXPECT_TRUE(dr().messageTexts().isEmpty());
    EXPECT_EQ(dr().rowCount("entryGrid"), 2);
    EXPECT_EQ(dr().cell("entryGrid", 0, 0), "0101001"); // in code order
    dr().clickCell("entryGrid", 1, 0).settle().answerNext({Answer::Ok}).click("删除").settle();
    dr().click("结束").settle();
    const Table f = data("2005hz3.dbf");
    EXPECT_EQ(column(f, u"材料编号"), QStringList{"0101001"});
    EXPECT_EQ(column(f, u"收支"), QStringList{"支"});
}

// "结束" before a period was accepted has no period to write: the files stay as they were.
TEST_F(PeriodScreenTest, EndBeforeAPeriodIsAcceptedWritesNothing) {
    QString e;
    for (const QString& f : {QStringLiteral("2005ye3.dbf"), QStringLiteral("2005hz3.dbf")}) {
        Table t(catalogue::find(f.contains("ye") ? u"yeku" : u"hzku")->fields);
        t.setText(t.appendBlank(), u"材料编号", u"0101001", &e);
        ASSERT_TRUE(t.saveAs(QDir(app.data()).filePath(f), &e));
    }
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        if (which == 0)
            open<period::OpeningBalanceScreen>();
        else
            open<period::OpeningSummaryScreen>();
        dr().focus("yearBox").type("2005").leave().type("3").settle(); // the month box not left
        dr().click("结束").settle();
        EXPECT_FALSE(screen);
    }
    EXPECT_EQ(data("2005ye3.dbf").rowCount(), 1);
    EXPECT_EQ(data("2005hz3.dbf").rowCount(), 1);
}

// A crash while either opening screen is being typed into: giving the period again asks
// whether to take the work back; 是 gives the figures and marks back, 否 the rows as new.
TEST_F(PeriodScreenTest, WorkTypedBeforeACrashComesBackOnYesAndStartsAfreshOnNo) {
    addMaterials(app, {{u"0201001", u"水泥"}, {u"0101001", u"螺纹钢"}});
    const struct {
        bool balances;
        const char16_t* figure;
        QString question;
    } screens[] = {{true, u"BYJZSL", period::kResumeBalances}, {false, u"本月数量", period::kResumeSummary}};
    for (const auto& c : screens) {
        for (const Answer answer : {Answer::Yes, Answer::No}) {
            SCOPED_TRACE((c.balances ? "初始建帐 " : "建立初次汇总帐 ") +
                         std::string(answer == Answer::Yes ? "是" : "否"));
            auto openIt = [&]() -> period::OpeningScreen* {
                if (c.balances) return open<period::OpeningBalanceScreen>();
                return open<period::OpeningSummaryScreen>();
            };
            const int qty =
                c.balances ? int(period::OpeningBalanceScreen::kQty) : int(period::OpeningSummaryScreen::kMonthQty);
            // Each round starts from a period without its file.
            QFile::remove(QDir(app.data()).filePath(c.balances ? "2005ye3.dbf" : "2005hz3.dbf"));
            openIt();
            enterPeriod("2005", "03");
            ASSERT_TRUE(dr().messageTexts().isEmpty());
            dr().clickCell("entryGrid", 0, qty).settle().type("5").key(Qt::Key_Tab).settle();
            dr().clickCell("entryGrid", 1, 0).settle();
            dr().answerNext({Answer::Ok}).click("删除").settle();
            // The crash: the screen is gone without "结束" or its close path.
            driver.reset();
            delete screen.data();
            test::processEvents();

            auto* s = openIt();
            dr().answerNext({answer});
            enterPeriod("2005", "03");
            ASSERT_EQ(dr().messageTexts(), QStringList{c.question});
            EXPECT_EQ(dr().messages().entries.front().kind, BoxKind::YesNo);
            ASSERT_EQ(s->work().rowCount(), 2);
            EXPECT_EQ(s->work().number(0, c.figure), d(answer == Answer::Yes ? "5" : "0"));
            EXPECT_EQ(s->work().isDeleted(1), answer == Answer::Yes);
            EXPECT_TRUE(dr().find("entryGrid")->isEnabled());
            dr().click("结束").settle();
            EXPECT_FALSE(screen);
        }
        // Ended with "结束": nothing is asked any more.
        if (c.balances)
            open<period::OpeningBalanceScreen>();
        else
            open<period::OpeningSummaryScreen>();
        dr().answerNext({Answer::No});
        enterPeriod("2005", "03");
        EXPECT_FALSE(dr().messageTexts().contains(c.question));
        dr().click("结束").settle();
    }
}

// A crash, then the period's file appears or changes (a restore, a copy from elsewhere): the
// question says so with 否 preselected; only 是 takes the work back to write over it.
TEST_F(PeriodScreenTest, WorkTypedBeforeACrashIsNotTakenBackOverANewerFileUnasked) {
    addMaterials(app, {{u"0201001", u"水泥"}, {u"0101001", u"螺纹钢"}});
    const struct {
        bool balances;
        const char16_t* table;
        const char* file;
        const char16_t* figure;
        QString question;
    } screens[] = {{true, u"yeku", "2005ye3.dbf", u"BYJZSL", period::kResumeBalancesChanged},
                   {false, u"hzku", "2005hz3.dbf", u"本月数量", period::kResumeSummaryChanged}};
    for (const auto& c : screens) {
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            SCOPED_TRACE((c.balances ? "初始建帐 " : "建立初次汇总帐 ") +
                         std::string(answer == Answer::Yes ? "是" : "否"));
            auto openIt = [&]() -> period::OpeningScreen* {
                if (c.balances) return open<period::OpeningBalanceScreen>();
                return open<period::OpeningSummaryScreen>();
            };
            const int qty =
                c.balances ? int(period::OpeningBalanceScreen::kQty) : int(period::OpeningSummaryScreen::kMonthQty);
            QFile::remove(QDir(app.data()).filePath(c.file));
            openIt();
            enterPeriod("2005", "03");
            ASSERT_TRUE(dr().messageTexts().isEmpty());
            dr().clickCell("entryGrid", 0, qty).settle().type("5").key(Qt::Key_Tab).settle();
            driver.reset();
            delete screen.data();
            test::processEvents();

            // The newer file, made after the work began.
            QString e;
            Table newer(catalogue::find(c.table)->fields);
            const int r = newer.appendBlank();
            newer.setText(r, u"材料编号", u"0101001", &e);
            newer.setNumber(r, c.figure, d("7"), &e);
            ASSERT_TRUE(newer.saveAs(QDir(app.data()).filePath(c.file), &e)) << e.toStdString();

            auto* s = openIt();
            dr().answerNext({answer, Answer::No});
            enterPeriod("2005", "03");
            ASSERT_FALSE(dr().messageTexts().isEmpty());
            EXPECT_EQ(dr().messageTexts().front(), c.question);
            EXPECT_EQ(dr().messages().entries.front().kind, BoxKind::YesNoDefaultNo);
            // 是 gives back the 5 typed; 否 leaves the newer file's figures to work on.
            bool typed = false;
            for (int row = 0; row < s->work().rowCount(); ++row)
                typed = typed || s->work().number(row, c.figure) == d("5");
            EXPECT_EQ(typed, answer == Answer::Yes);
            driver.reset();
            s->closeScreen();
            test::processEvents();
        }
    }
}

// --- 登帐处理 and 汇总处理

class RunScreenTest : public PeriodScreenTest {
protected:
    // A previous balance, a month slip file and an older detail ledger in `dir`.
    void fillMonth(const AppDir& dir) {
        addMaterials(dir, {{u"0101001", u"螺纹钢"}});
        test::writeBalance(dir, {2005, 2}, {{"0101001", "10", "100"}});
        test::writeSlips(dir, {2005, 3},
                         {{.code = "0101001", .team = "1", .dir = "收", .qty = "5", .amount = "60"},
                          {.code = "0101001", .team = "2", .dir = "支", .qty = "8", .amount = "90"},
                          {.code = "0102009", .team = "2", .dir = "支", .qty = "1", .amount = "3"}});
    }
    static QByteArray body(const QString& dir, const QString& name) {
        QFile f(findFile(dir, name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll().mid(32); // the header's first bytes carry the date of writing
    }
    static int cli(const QStringList& args) { return tess::test::tessaline(args).code; }
};

// Each run screen writes, month for month, the files its command writes, and stays for another
// month until a month it cannot run.
TEST_F(RunScreenTest, RunFromTheScreenWritesWhatItsCommandWrites) {
    const struct {
        const char* command;
        std::function<ops::OperationScreen*()> open;
        const char* prompt;
        const char* escLine;
        const char* month;
        QStringList messages;
        QStringList statuses;
        std::vector<const char*> files;
        const char* laterMonth;
        QString laterMessage;
        const char* escapeFrom;
        int rightCleared; // the right taken back at the end, or -1
    } cases[] = {
        {"post",
         [this] { return open("period.posting"); },
         "请输入要登帐的年月",
         "按ESC 退出",
         "03",
         {"材料代码库中0102009不存在请用科目维护输入", "登帐处理完毕"},
         {"正进行登帐处理，请等待...", "登帐处理完毕", "输入登帐的年份、月份"},
         {"2005ye3.dbf", "2005MXKU.DBF"},
         "5",
         "上月材料总台帐件不存在,用初次建帐建立\n缺少2005年4月的材料总台帐（2005ye4.dbf）",
         "monthBox",
         11},
        {"summarise",
         [this] { return open("period.summary"); },
         "输入汇总的年份、月份",
         "按 ESC　退出!!!",
         "3",
         {"统计处理完毕"},
         {"正在进行统计处理......", "统计处理完成......", "输入汇总的年份、月份"},
         {"2005hz3.dbf"},
         "4",
         "本月物资库文件不存在",
         "yearBox",
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const AppDir here = makeFolder(tmp.filePath(QStringLiteral("screen-%1").arg(c.command)));
        test::useSession(here, QStringLiteral("2005"), QStringLiteral("3"));
        fillMonth(here);
        const AppDir other = makeFolder(tmp.filePath(QStringLiteral("cli-%1").arg(c.command)));
        fillMonth(other);
        ASSERT_NO_FATAL_FAILURE(test::runCommand(other, {c.command, "2005", "3"}));

        auto* s = c.open();
        EXPECT_EQ(s->statusLine()->text(), c.prompt);
        EXPECT_EQ(dr().find<QLabel>("escLine")->text(), c.escLine);
        enterPeriod("2005", c.month);
        EXPECT_EQ(dr().messageTexts(), c.messages);
        EXPECT_EQ(dr().messages().statuses, c.statuses);
        EXPECT_EQ(s->statusLine()->text(), c.statuses.last());
        for (const char* f : c.files) EXPECT_EQ(body(here.data(), f), body(other.data(), f)) << f;

        // The screen stays for another month; a month it cannot run stops with its message.
        ASSERT_TRUE(screen);
        enterPeriod("2005", c.laterMonth);
        EXPECT_EQ(dr().messageTexts().last(), c.laterMessage);
        dr().focus(c.escapeFrom).key(Qt::Key_Escape).settle();
        EXPECT_FALSE(screen);
        if (c.rightCleared >= 0) {
            EXPECT_FALSE(shell::session().a[c.rightCleared]);
        }
    }
}

// March posted again from the screen while April is posted: 是 to the question posts April again
// too, as `post … --through-last` does.
TEST_F(RunScreenTest, RepostingFromTheScreenAsksAboutLaterMonthsAsTheCommandWarns) {
    const AppDir other = makeFolder(tmp.filePath("cli"));
    for (const AppDir& dir : {app, other}) {
        fillMonth(dir);
        ASSERT_NO_FATAL_FAILURE(test::post(dir, {2005, 3}));
        ASSERT_TRUE(QFile::copy(QDir(dir.data()).filePath("2005WZ3.dbf"), QDir(dir.data()).filePath("2005WZ4.dbf")));
        ASSERT_NO_FATAL_FAILURE(test::post(dir, {2005, 4}));
        QString e;
        ASSERT_TRUE(Table(catalogue::find(u"wzku")->fields).saveAs(QDir(dir.data()).filePath("2005WZ3.dbf"), &e));
    }
    const auto warned = tess::test::tessaline({"--app-dir", other.root(), "post", "2005", "3", "--through-last"});
    ASSERT_EQ(warned.code, 0) << warned.err.toStdString();
    const QString question = "2005年4月已经登帐。重新登帐后，2005年3月以后各月的余额将不再正确，是否一并重新登帐？";

    open("period.posting");
    dr().answerNext({Answer::Yes});
    enterPeriod("2005", "3");
    ASSERT_FALSE(dr().messageTexts().isEmpty());
    EXPECT_EQ(dr().messageTexts().first(), question);
    EXPECT_EQ(dr().messages().entries.front().kind, BoxKind::YesNo);
    EXPECT_EQ(dr().messageTexts().last(), "登帐处理完毕");
    EXPECT_EQ(dr().messageTexts().count("登帐处理完毕"), 1);
    for (const char* f : {"2005ye3.dbf", "2005ye4.dbf", "2005MXKU.DBF"})
        EXPECT_EQ(body(app.data(), f), body(other.data(), f)) << f;

    // Without --through-last the command posts the one month and says what is left wrong.
    const auto one = tess::test::tessaline({"--app-dir", other.root(), "post", "2005", "3"});
    EXPECT_EQ(one.code, 0);
    EXPECT_TRUE(one.out.contains(question)) << one.out.toStdString();
    EXPECT_TRUE(one.out.contains("--through-last")) << one.out.toStdString();
}

TEST_F(RunScreenTest, DemoMonthsThroughTheScreensGiveTheFilesOfTheCommands) {
    const AppDir shell(tmp.filePath("screens")), other(tmp.filePath("cli"));
    for (const AppDir& dir : {shell, other}) ASSERT_EQ(cli({"--app-dir", dir.root(), "demo"}), 0);
    shell::session().appDir = shell;

    // The clerk accepts the opening balances as they are (No keeps the figures).
    open<period::OpeningBalanceScreen>();
    dr().answerNext({Answer::No});
    enterPeriod("2024", "12");
    ASSERT_EQ(dr().messageTexts().size(), 1);
    const int rows = dr().rowCount("entryGrid");
    dr().click("结束").settle();
    ASSERT_FALSE(screen);
    QString e;
    auto accepted = Table::open(findFile(shell.data(), "2024ye12.dbf"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(accepted) << e.toStdString();
    EXPECT_EQ(accepted->rowCount(), rows);
    ASSERT_TRUE(copyFile(accepted->path(), QDir(other.data()).filePath("2024ye12.dbf"), &e));

    // Posts January to March, then re-posts February and March; summarises the three months.
    open("period.posting");
    for (const char* m : {"1", "2", "3", "2", "3"}) enterPeriod("2025", m);
    dr().focus("monthBox").key(Qt::Key_Escape).settle();
    open("period.summary");
    for (const char* m : {"1", "2", "3"}) enterPeriod("2025", m);
    dr().focus("monthBox").key(Qt::Key_Escape).settle();
    EXPECT_EQ(dr().messageTexts().count("统计处理完毕"), 3);

    ASSERT_EQ(cli({"--app-dir", other.root(), "post", "2025", "1", "--through", "2025", "3"}), 0);
    for (const char* m : {"1", "2", "3"}) ASSERT_EQ(cli({"--app-dir", other.root(), "summarise", "2025", m}), 0);
    const QStringList names = QDir(other.data()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(QDir(shell.data()).entryList(QDir::Files, QDir::Name), names);
    for (const char* f : {"2025ye1.dbf", "2025ye3.dbf", "2025MXKU.DBF", "2025hz1.dbf", "2025hz3.dbf"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(f), Qt::CaseInsensitive)) << f;
    for (const QString& f : names) EXPECT_EQ(body(shell.data(), f), body(other.data(), f)) << f.toStdString();
}

} // namespace

// --- 数据核对

// The clerk types a year and Enter: the first differing month and material are listed, the
// cursor goes into the list, and Esc closes the screen. A year the box cannot take is refused.
TEST_F(RunScreenTest, TheAuditListsAHandChangeAndEscCloses) {
    fillMonth(app);
    ASSERT_NO_FATAL_FAILURE(test::post(app, {2005, 3}));
    QString e;
    auto b = Table::open(findFile(app.data(), "2005ye3.dbf"), OpenMode::Exclusive, &e);
    ASSERT_TRUE(b) << e.toStdString();
    const int r = b->findFirst(u"材料编号", u"0101001");
    ASSERT_TRUE(b->setNumber(r, b->fieldIndex(u"BYJZJE"), d("71"), &e));
    ASSERT_TRUE(b->save(&e));

    open<period::AuditScreen>();
    dr().focus("yearBox").type("99").key(Qt::Key_Return).settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"年份须为 2000 年以后的四位数，不填则核对所有年份"});
    EXPECT_EQ(dr().focusedName(), "yearBox");
    EXPECT_EQ(dr().rowCount("findingList"), 0);

    dr().focus("yearBox").type("2005").key(Qt::Key_Return).settle();
    ASSERT_EQ(dr().rowCount("findingList"), 1);
    const QStringList row = {dr().cell("findingList", 0, 0), dr().cell("findingList", 0, 1),
                             dr().cell("findingList", 0, 2), dr().cell("findingList", 0, 3),
                             dr().cell("findingList", 0, 4), dr().cell("findingList", 0, 5),
                             dr().cell("findingList", 0, 6), dr().cell("findingList", 0, 7)};
    EXPECT_EQ(row.join('|'), "2005年3月|2005ye3.dbf|0101001|螺纹钢|本月结存金额|71.00|70.00|1.00");
    EXPECT_EQ(dr().focusedName(), "findingList");
    EXPECT_TRUE(dr().find("closingLine")->property("text").toString().contains("tessaline post 2005 3 --through-last"));

    dr().key(Qt::Key_Escape).settle();
    EXPECT_FALSE(screen);
}

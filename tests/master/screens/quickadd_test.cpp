// SPDX-License-Identifier: GPL-3.0-or-later
// The quick-add dialogs: the order their boxes are filled in, the refusals of a material or
// supplier that exists already, and the record they add.

#include "fixture.h"
#include "shell/session.h"

#include "master/screens/quickadd.h"
#include "recordingline.h"
#include "support/driver.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <QTemporaryDir>

using namespace tess;
using namespace tess::master;
using tess::test::Driver;

namespace {

// Drives the dialogs that add a material or a supplier for a caller's line, and checks the focus
// order, the refusals and the added record. The constructor gives lines two rows; row 1 carries
// 0301001, a code the material table does not have. A test builds the caller line with line(),
// hands the dialog to opened() and then works the Driver. Leaving the short-code box sets off the
// addition, and the outcome is read from the tables, events and handedBack.
class QuickAdds : public ::testing::Test {
protected:
    QuickAdds() : codes(tess::testing::materials()), suppliers(tess::testing::suppliers()) {
        caller.resize(800, 600);
        caller.show();
        lines = tess::testing::blank("wzku");
        tess::testing::fill(lines, {{"", "000001", "", "0101001"}, {"", "000007", "", "0301001"}});
    }

    // handedIn is copied here, so it has to be set first. The supplier dialog takes its number
    // from it, while the material dialog takes its code from the row.
    CallerLine line(int row) { return tess::testing::recordingLine(caller, lines, row, events, handedIn, handedBack); }

    template <class W>
    W* opened(W* w) {
        dialog = w;
        w->open();
        driver = std::make_unique<Driver>(w);
        return w;
    }
    Driver& d() { return *driver; }
    bool closed() {
        tess::test::processEvents();
        return !dialog || !dialog->isVisible();
    }
    // Fills the material boxes in order and leaves the short-code box.
    void typeMaterial(const QString& name, const QString& spec, const QString& unit, const QString& jm) {
        // Just the first box is focused by name. Leaving a filled box moves the cursor on, from
        // name to spec to unit to short code, so the later values are typed wherever the cursor
        // has gone.
        d().focus("nameBox").type(name).leave();
        d().type(spec).leave();
        d().type(unit).leave();
        d().type(jm).leave();
    }

    Table codes, suppliers, lines;
    QWidget caller;
    QStringList events;
    QString handedIn;
    std::optional<QString> handedBack;
    QPointer<QWidget> dialog;
    std::unique_ptr<Driver> driver;
};

// A box can be entered once those before it are filled; otherwise the cursor is passed back,
// without a message, to the first empty one.
TEST_F(QuickAdds, MaterialBoxesAreFilledInOrder) {
    auto* q = opened(new MaterialQuickAdd(MaterialQuickAdd::Slip, codes, line(1)));
    EXPECT_EQ(q->windowTitle(), "添加科目");
    EXPECT_EQ(d().focusedName(), "nameBox");
    d().focus("specBox");
    EXPECT_EQ(d().focusedName(), "nameBox");
    d().type("角钢").leave();
    EXPECT_EQ(d().focusedName(), "specBox");
    d().focus("jmBox");
    EXPECT_EQ(d().focusedName(), "specBox"); // sent to the unit, and from there on back
    d().type("L50");
    d().focus("jmBox");
    EXPECT_EQ(d().focusedName(), "unitBox");
    EXPECT_EQ(codes.rowCount(), 6);
    EXPECT_TRUE(d().messageTexts().isEmpty());
}

TEST_F(QuickAdds, MaterialWithoutShortCodeIsNotAdded) {
    opened(new MaterialQuickAdd(MaterialQuickAdd::Slip, codes, line(1)));
    typeMaterial("角钢", "L50", "吨", "");
    EXPECT_EQ(d().messageTexts(), QStringList{"简码不能为空！"});
    EXPECT_EQ(d().messages().entries[0].kind, BoxKind::Notice);
    // The cursor goes to the unit box, not to the short-code box that was empty.
    EXPECT_EQ(d().focusedName(), "unitBox");
    EXPECT_FALSE(closed());
    EXPECT_EQ(codes.rowCount(), 6);
    EXPECT_EQ(events, QStringList{"lookup off"});

    // The other three boxes kept their text, so filling in the short code is enough to add the
    // seventh record and close.
    d().focus("jmBox").type("JG").leave();
    EXPECT_TRUE(closed());
    EXPECT_EQ(codes.rowCount(), 7);
}

TEST_F(QuickAdds, MaterialThatExistsUnderAnotherCodeIsNamedAndNotAdded) {
    opened(new MaterialQuickAdd(MaterialQuickAdd::Slip, codes, line(1)));
    // The blanks around 水泥 and P.O42.5 do not hide the match, and they are gone from the message.
    typeMaterial(" 水泥", "P.O42.5 ", "吨", "SN2");
    EXPECT_EQ(d().messageTexts(), QStringList{"水泥 P.O42.5 吨 已经存在，材料编号为：0102001"});
    EXPECT_TRUE(closed());
    EXPECT_EQ(codes.rowCount(), 6);
    EXPECT_EQ(lines.trimmed(1, u"材料编号"), "0301001"); // the line keeps the missing code
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "show slip 000007"}));
}

TEST_F(QuickAdds, MaterialIsAddedUnderTheLinesCodeAndWrittenToTheCodeFile) {
    // Declared first so that it is destroyed last, after both tables opened on the file inside it.
    QTemporaryDir tmp;
    const AppDir dir(tmp.path());
    QString error;
    ASSERT_TRUE(catalogue::init(dir, nullptr, &error)) << error.toStdString();
    const QString path = catalogue::pathOf(dir, u"kmdmku");
    ASSERT_TRUE(codes.saveAs(path, &error));
    auto onFile = Table::open(path, OpenMode::Shared, &error);
    ASSERT_TRUE(onFile) << error.toStdString();

    Table plans = tess::testing::blank("cljhku");
    tess::testing::fill(plans, {{"2005", "3", "0101001"}, {"2005", "3", "0401002"}});
    CallerLine c = line(1);
    // The same recorder pointed at another table: row 1 is now the plan line with 0401002, so that
    // becomes the new code instead of 0301001.
    c.lines = &plans;
    opened(new MaterialQuickAdd(MaterialQuickAdd::Plan, *onFile, c));
    typeMaterial("  角钢 ", "L50", "吨", " jg ");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(d().messageTexts().isEmpty());
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "go to 1"}));

    // A second handle on the file shows what reached the disk, not what onFile holds in memory.
    auto reread = Table::open(path, OpenMode::ReadOnly, &error);
    ASSERT_TRUE(reread) << error.toStdString();
    ASSERT_EQ(reread->rowCount(), 7);
    EXPECT_EQ(reread->text(6, u"材料编号"), "0401002");
    EXPECT_EQ(reread->text(6, u"材料名称"), "角钢");
    EXPECT_EQ(reread->text(6, u"规格"), "L50");
    EXPECT_EQ(reread->text(6, u"单位"), "吨");
    EXPECT_EQ(reread->text(6, u"JM"), "jg");
}

TEST_F(QuickAdds, MaterialValueTooLongForItsFieldIsRefusedWhole) {
    opened(new MaterialQuickAdd(MaterialQuickAdd::BudgetPrice, codes, line(1)));
    const QString longSpec(25, QChar(u'规')); // 50 bytes in GBK, the field holds 40
    typeMaterial("角钢", longSpec, "吨", "JG");
    ASSERT_EQ(d().messageTexts().size(), 1);
    // The cursor goes to the box at fault, although the short-code box was the one left. The text
    // is not cut to 40 bytes, and no partial record is added.
    EXPECT_EQ(d().focusedName(), "specBox");
    EXPECT_FALSE(closed());
    EXPECT_EQ(codes.rowCount(), 6);
    EXPECT_EQ(d().find<QLineEdit>("specBox")->text(), longSpec);
}

TEST_F(QuickAdds, EscAsksWhetherToGiveUpTheNewCode) {
    // Counts over both answers, so the 1 expected below also shows that No did not call onClosed.
    int closings = 0;
    auto* q = opened(new MaterialQuickAdd(MaterialQuickAdd::Slip, codes, line(1)));
    q->onClosed = [&] { ++closings; };
    d().focus("nameBox").type("角钢");
    // No: the dialog stays with what was typed.
    d().answerNext({Answer::No}).key(Qt::Key_Escape);
    // The answer is set before the key is sent, because Escape raises the question at once. The
    // code it names is the one in row 1.
    EXPECT_EQ(d().messageTexts(), QStringList{"放弃增加科目代号0301001吗？"});
    EXPECT_EQ(d().messages().entries.back().kind, BoxKind::YesNoDefaultNo);
    EXPECT_FALSE(closed());
    EXPECT_EQ(d().find<QLineEdit>("nameBox")->text(), "角钢");
    // Yes: closed, nothing added, the caller has its slip and lookup back.
    d().answerNext({Answer::Yes}).key(Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(codes.rowCount(), 6);
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "show slip 000007"}));
}

// ------------------------------------------------------------------ suppliers

TEST_F(QuickAdds, SupplierNumberIsTheOneHandedOverAndATakenNumberSendsBack) {
    handedIn = QStringLiteral("015");
    auto* q = opened(new SupplierQuickAdd(suppliers, line(0)));
    EXPECT_EQ(q->windowTitle(), "添加科目");
    EXPECT_EQ(d().focusedName(), "numberBox");
    EXPECT_EQ(d().find<QLineEdit>("numberBox")->text(), "015");
    // The number is checked on leaving the box: 015 is already in the table, so the cursor comes
    // back.
    d().leave();
    EXPECT_EQ(d().messageTexts(), QStringList{"简码 015已经存在 单位名称：钢材贸易"});
    EXPECT_EQ(d().focusedName(), "numberBox");

    // Typing another number does not help: the box takes the number handed over whenever it gets the cursor.
    d().type("777");
    // 777 is free and lets the cursor through to the name, but going back puts 015 in its place.
    d().focus("nameBox");
    EXPECT_EQ(d().focusedName(), "nameBox");
    d().focus("numberBox");
    EXPECT_EQ(d().find<QLineEdit>("numberBox")->text(), "015");
    EXPECT_EQ(suppliers.rowCount(), 3);
    EXPECT_FALSE(handedBack);
}

TEST_F(QuickAdds, SupplierNameThatExistsIsRefused) {
    handedIn = QStringLiteral("016");
    opened(new SupplierQuickAdd(suppliers, line(0)));
    d().focus("jmBox");
    EXPECT_EQ(d().focusedName(), "nameBox"); // an empty name is passed by no one
    d().type("天津建材 ").leave();
    // One message in all: the empty name sent the cursor back silently. The blank typed after 天津建材
    // does not hide the match.
    EXPECT_EQ(d().messageTexts(), QStringList{"单位名称：天津建材已经存在 简码 TJJC"});
    EXPECT_EQ(d().focusedName(), "nameBox");
    EXPECT_EQ(suppliers.rowCount(), 3);
}

// A supplier may go without a short code, where a material may not. The name is stored without its
// leading blank.
TEST_F(QuickAdds, SupplierIsAddedWithAnEmptyShortCodeAndHandedBack) {
    handedIn = QStringLiteral("016");
    bool back = false;
    auto* q = opened(new SupplierQuickAdd(suppliers, line(0)));
    q->onClosed = [&] { back = true; };
    d().leave();
    d().type(" 河北水泥厂").leave();
    EXPECT_EQ(d().focusedName(), "jmBox");
    d().leave();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(back);
    EXPECT_TRUE(d().messageTexts().isEmpty());
    ASSERT_EQ(suppliers.rowCount(), 4);
    EXPECT_EQ(suppliers.text(3, u"hysbh"), "016");
    EXPECT_EQ(suppliers.text(3, u"hysmc"), "河北水泥厂");
    EXPECT_EQ(suppliers.text(3, u"hysjm"), "");
    EXPECT_EQ(handedBack, "016");
}

// The number passes its check when the box is left and is checked once more before the record is
// added. Without the second check 016 would stand in the table twice.
TEST_F(QuickAdds, SupplierNumberTakenMeanwhileStopsTheAddition) {
    handedIn = QStringLiteral("016");
    opened(new SupplierQuickAdd(suppliers, line(0)));
    d().leave();
    d().type("河北水泥厂").leave();
    // Another window added 016 while this one waited.
    tess::testing::fill(suppliers, {{"016", "别家", "BJ"}});
    d().type("HBSN").leave();
    EXPECT_EQ(d().messageTexts(), QStringList{"简码 016已经存在 单位名称：别家"});
    EXPECT_EQ(d().focusedName(), "numberBox");
    EXPECT_FALSE(closed());
    EXPECT_EQ(suppliers.rowCount(), 4);
    EXPECT_FALSE(handedBack);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/opening.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "support/printers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::period;

namespace {

// Aborting on a bad literal is not provided for: the parse result is used unchecked, so pass valid
// numbers.
Decimal d(const char* s) { return *Decimal::parse(s); }

class Opening : public ::testing::Test {
protected:
    // Starts from an empty application folder made by catalogue::init, so no balance file for any
    // month exists until a test writes one. The code table is kept in memory, while the working
    // table is the folder's own yeku.
    void SetUp() override {
        app = AppDir(tmp.filePath("app"));
        QString e;
        ASSERT_TRUE(catalogue::init(app, nullptr, &e)) << e.toStdString();
        codes = Table(catalogue::find(u"kmdmku")->fields);
        // Out of code order on purpose: the working table comes out sorted.
        for (auto [code, name] : {std::pair{u"0102001", u"圆钢"}, {u"0101001", u"螺纹钢"}}) {
            const int r = codes.appendBlank();
            codes.setText(r, u"材料编号", code, &e);
            codes.setText(r, u"材料名称", name, &e);
        }
        work = Table::open(catalogue::pathOf(app, u"yeku"), OpenMode::Exclusive, &e);
        ASSERT_TRUE(work) << e.toStdString();
    }
    // Lists the codes in stored order, since the tests care about the order of rows as much as
    // about their content.
    QStringList codesOf(const Table& t) {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r) out << t.trimmed(r, u"材料编号");
        return out;
    }

    QTemporaryDir tmp;
    AppDir app;
    Table codes;
    // Optional because opening can fail. SetUp checks it, and gtest does not run the test body
    // after a fatal failure there, so the tests may dereference it.
    std::optional<Table> work;
};

TEST_F(Opening, WithoutABalanceFileEveryCodeGetsARowInCodeOrder) {
    QString e;
    // Set to the opposite of the expected answer, so the check below proves that the call wrote
    // it.
    bool existed = true;
    // With no file to load, the rows come from the code table: one per code, sorted, although
    // SetUp added 0102001 first.
    ASSERT_TRUE(loadOpeningBalances(*work, codes, app.data(), Period{2005, 1}, &existed, &e)) << e.toStdString();
    EXPECT_FALSE(existed);
    EXPECT_EQ(codesOf(*work), (QStringList{"0101001", "0102001"}));
}

TEST_F(Opening, AnExistingFileIsLoadedAsItIsAndClearedOnlyWhenAsked) {
    QString e;
    Table old(catalogue::find(u"yeku")->fields);
    for (auto [code, qty] : {std::pair{u"0102001", "5"}, {u"0101001", "7"}}) {
        // Stored as 0102001, then 0101001. Loading has to keep this order, and only clearing puts
        // the rows in code order.
        const int r = old.appendBlank();
        old.setText(r, u"材料编号", code, &e);
        old.setNumber(r, u"BYJZSL", d(qty), &e);
        old.setNumber(r, u"BNSRJE", d("12.50"), &e);
    }
    // Migrated data comes with upper-case names.
    ASSERT_TRUE(old.saveAs(QDir(app.data()).filePath("2005YE1.DBF"), &e)) << e.toStdString();

    bool existed = false;
    // Asks for January by period, and the upper-case file is found all the same. If the lookup
    // minded case, existed would stay false and the rows would come from the code table.
    ASSERT_TRUE(loadOpeningBalances(*work, codes, app.data(), Period{2005, 1}, &existed, &e)) << e.toStdString();
    EXPECT_TRUE(existed);
    EXPECT_EQ(codesOf(*work), (QStringList{"0102001", "0101001"})); // the file's order
    EXPECT_EQ(work->number(0, u"BYJZSL"), d("5"));

    // A step of its own, so loading never throws away figures. It resets the month's closing
    // quantity and the year's amounts alike, and sorts the rows.
    ASSERT_TRUE(clearBalanceFigures(*work, &e));
    EXPECT_EQ(codesOf(*work), (QStringList{"0101001", "0102001"}));
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(work->number(r, u"BYJZSL").isZero());
        EXPECT_TRUE(work->number(r, u"BNSRJE").isZero());
    }
}

TEST_F(Opening, MismatchQuestionNamesTheFigureThatIsZero) {
    QString e;
    // A question is due when exactly one of quantity and amount is zero. Both zero or both filled
    // gives an empty string, which the first two cases expect.
    struct Case {
        const char* qty;
        const char* amt;
        QString question;
    } cases[] = {
        {"0", "0", {}},
        {"2", "10", {}},
        {"0", "10", QStringLiteral("编号 0101001 螺纹钢 本月结存数量是0,本月结存金额等于10.00，请修改吗?")},
        {"2.5", "0", QStringLiteral("编号 0101001 螺纹钢 本月结存数量等于2.500,本月结存金额是0，请修改吗?")},
    };
    // One row serves all the cases; each case overwrites both figures, so nothing is left from the
    // one before.
    const int r = work->appendBlank();
    work->setText(r, u"材料编号", u"0101001", &e);
    for (const Case& c : cases) {
        work->setNumber(r, u"BYJZSL", d(c.qty), &e);
        work->setNumber(r, u"BYJZJE", d(c.amt), &e);
        // The figure that is not zero is quoted with its field's decimals: 10 reads 10.00 as an
        // amount and 2.5 reads 2.500 as a quantity.
        EXPECT_EQ(balanceMismatchQuestion(*work, codes, r), c.question) << c.qty << " " << c.amt;
    }
}

TEST_F(Opening, SavingWritesOverTheFileFoundWithoutCaseAndEmptiesTheWork) {
    QString e;
    Table old(catalogue::find(u"yeku")->fields);
    // One blank row in the old file. Were the save to append instead of replace, the count further
    // down would be 2.
    old.appendBlank();
    const QString upper = QDir(app.data()).filePath("2005YE1.DBF");
    ASSERT_TRUE(old.saveAs(upper, &e));
    // The second row has a quantity but no code, so it must not reach the file.
    for (auto [code, qty] : {std::pair{u"0101001", "3"}, {u"", "9"}}) {
        const int r = work->appendBlank();
        work->setText(r, u"材料编号", code, &e);
        work->setNumber(r, u"BYJZSL", d(qty), &e);
        work->setNumber(r, u"BYJZJE", d("30"), &e);
    }
    // The closing figures become the year's opening, 3 and 30 for the first row. This and the
    // marking below have to come before the save, which empties the working table.
    ASSERT_TRUE(copyClosingToYearOpening(*work, &e));
    markRowsWithoutCode(*work);
    ASSERT_TRUE(saveWorkOver(*work, app.data(), Period{2005, 1}.balanceFile(), &e)) << e.toStdString();
    EXPECT_EQ(work->rowCount(), 0);
    // The save must reuse the name it finds. On a file system that minds case, writing the
    // lower-case name would leave two files for the same month.
    EXPECT_EQ(QDir(app.data()).entryList({"2005*"}, QDir::Files, QDir::Name), QStringList{"2005YE1.DBF"});
    auto saved = Table::open(upper, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(saved);
    // The marked row is left out of the file altogether and not written as a deleted record.
    ASSERT_EQ(saved->rowCount(), 1);
    EXPECT_EQ(saved->number(0, u"NCYESL"), d("3"));
    EXPECT_EQ(saved->number(0, u"NCYEJE"), d("30"));
}

TEST(OpeningSummary, RowsWithoutAnyQuantityAreDroppedWhateverTheirAmounts) {
    QString e;
    Table t(catalogue::find(u"hzku")->fields);
    // A row is dropped when month, year and running quantity are all zero. An amount of 99 does
    // not save it, and a single quantity other than zero, even just the running 2, keeps it.
    struct Row {
        const char* month;
        const char* year;
        const char* cum;
        const char* amount;
        bool dropped;
    } rows[] = {{"0", "0", "0", "99", true}, {"1", "0", "0", "0", false}, {"0", "0", "2", "0", false}};
    for (const Row& row : rows) {
        const int r = t.appendBlank();
        t.setNumber(r, u"本月数量", d(row.month), &e);
        t.setNumber(r, u"本年数量", d(row.year), &e);
        t.setNumber(r, u"累计数量", d(row.cum), &e);
        t.setNumber(r, u"本月金额", d(row.amount), &e);
    }
    markRowsWithoutQuantity(t);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.isDeleted(r), rows[r].dropped) << r;
}

} // namespace

namespace {

// A balance or summary file that lacks a field the opening work needs is refused by name; the
// working table is not filled from it, so nothing is written back without its figures.
TEST(OpeningFiles, AFileLackingAFieldIsRefusedByName) {
    QTemporaryDir tmp;
    const AppDir app(tmp.filePath("app"));
    ASSERT_TRUE(catalogue::init(app, nullptr, nullptr));
    const Table codes(catalogue::find(u"kmdmku")->fields);
    const Period p{2005, 1};
    // Each case takes one field away from an otherwise complete file: two for the balance loader,
    // two for the summary loader.
    const struct {
        const char16_t* table;
        QString file;
        const char* missing;
    } cases[] = {{u"yeku", p.balanceFile(), "材料编号"},
                 {u"yeku", p.balanceFile(), "BYJZJE"},
                 {u"hzku", p.summaryFile(), "本年数量"},
                 {u"hzku", p.summaryFile(), "收支"}};
    for (const auto& c : cases) {
        std::vector<FieldDef> fields;
        for (const FieldDef& f : catalogue::find(c.table)->fields)
            if (f.name != QString::fromUtf8(c.missing)) fields.push_back(f);
        Table old(fields);
        // With one row in the file, an empty working table afterwards shows that the load was
        // refused before copying, not that there was nothing to copy.
        old.appendBlank();
        const QString path = QDir(app.data()).filePath(c.file);
        ASSERT_TRUE(old.saveAs(path, nullptr));
        Table work(catalogue::find(c.table)->fields);
        QString e;
        bool existed = false;
        // The two loaders differ in their arguments: the balance one also reports whether a file
        // existed.
        const bool loaded = QStringView(c.table) == u"yeku"
                                ? loadOpeningBalances(work, codes, app.data(), p, &existed, &e)
                                : loadOpeningSummary(work, codes, app.data(), p, &e);
        EXPECT_FALSE(loaded) << c.missing;
        EXPECT_EQ(e, QStringLiteral("文件 %1 缺少字段“%2”").arg(c.file, QString::fromUtf8(c.missing)));
        EXPECT_EQ(work.rowCount(), 0) << c.missing;
        // The cases share file names, so each starts without the file of the one before.
        QFile::remove(path);
    }
}

} // namespace

namespace {

TEST_F(Opening, UnfinishedOpeningWorkBelongsToItsScreenAndEndsWithTheSave) {
    QString e;
    bool existed = false;
    const Period p{2005, 2};
    std::vector<std::string> typed;
    {
        // The log lives in this block and goes away without a save, which stands for a screen
        // closed in the middle of the work.
        WorkLog log(app, QStringLiteral("yeku"));
        ASSERT_TRUE(loadOpeningBalances(*work, codes, app.data(), p, &existed, &e)) << e.toStdString();
        // The log is started on the loaded table, before the edits. The edits are a figure in row
        // 0 and a deletion mark on row 1, and flush() then puts them in the log.
        ASSERT_TRUE(log.begin({kBalanceScreen, p}, *work, &e)) << e.toStdString();
        ASSERT_TRUE(work->setNumber(0, u"BYJZSL", d("5"), &e));
        work->setDeleted(1, true);
        ASSERT_TRUE(log.flush(*work, &e));
        // Copies the raw records, because the table is emptied below and the resumed rows are
        // compared with these byte by byte.
        for (int r = 0; r < work->rowCount(); ++r) typed.emplace_back(work->record(r));
    }
    // A second log object on the same folder knows nothing but what is on disk. The unfinished
    // work is tied to both screen and month, so the summary screen and March must not be offered
    // it.
    WorkLog log(app, QStringLiteral("yeku"));
    EXPECT_TRUE(openingUnfinished(log, kBalanceScreen, p));
    EXPECT_FALSE(openingUnfinished(log, kSummaryScreen, p));
    EXPECT_FALSE(openingUnfinished(log, kBalanceScreen, {2005, 3}));
    // Empties the table first, so the rows found after resuming can have come from the log alone.
    ASSERT_TRUE(work->zap(&e));
    ASSERT_TRUE(resumeOpening(log, p, *work, &e)) << e.toStdString();
    ASSERT_EQ(work->rowCount(), int(typed.size()));
    for (int r = 0; r < work->rowCount(); ++r) EXPECT_EQ(std::string(work->record(r)), typed[std::size_t(r)]);
    // Logging starts anew on the resumed table, as the screen would go on from there. Handing the
    // log to the save is what ends the unfinished state, which a fresh log then confirms.
    ASSERT_TRUE(log.begin({kBalanceScreen, p}, *work, &e));
    ASSERT_TRUE(saveWorkOver(*work, app.data(), p.balanceFile(), &e, &log)) << e.toStdString();
    EXPECT_FALSE(openingUnfinished(WorkLog(app, QStringLiteral("yeku")), kBalanceScreen, p));
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Budget prices and the month's price differences, over small tables made here.

#include "prices/budget.h"
#include "prices/differences.h"
#include "store/catalogue.h"
#include "support/appfolder.h"
#include "support/printers.h"
#include "support/process.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;

namespace {

// Checks the budget price functions on small tables built in memory, then the same calculation
// through month files and the command line. A difference is the amount received less quantity
// times budget price, worked out for the month and for the year so far. The helpers fill a price
// table and a balance table, the calculation writes a result table, and rowsOf turns that into
// text so that whole results compare at once. The folder tests add what lies around it: finding
// the month's file, keeping an earlier result when it is missing, and exit codes.
Decimal d(const char* s) { return *Decimal::parse(s); }

Table blank(QStringView name) { return test::blankTable(name); }

// Appends one price row. The && skips the price if the code could not be set, and a failed ASSERT
// ends this helper but not the test that called it.
void addBudget(Table& ysdj, const char16_t* code, const char* price) {
    QString e;
    const int r = ysdj.appendBlank();
    ASSERT_TRUE(ysdj.setText(r, u"材料编号", code, &e) && ysdj.setNumber(r, u"dj", d(price), &e)) << e.toStdString();
}

// A month balance row: receipts of the month and of the year so far.
void addBalance(Table& ye, const char16_t* code, const char* byQty, const char* byAmt, const char* bnQty,
                const char* bnAmt) {
    // The arguments follow the fields: month quantity, month amount, year quantity, year amount. A
    // swapped pair would still be stored and show up only as a wrong difference.
    QString e;
    const int r = ye.appendBlank();
    ASSERT_TRUE(ye.setText(r, u"材料编号", code, &e) && ye.setNumber(r, u"BYSRSL", d(byQty), &e) &&
                ye.setNumber(r, u"BYSRJE", d(byAmt), &e) && ye.setNumber(r, u"BNSRSL", d(bnQty), &e) &&
                ye.setNumber(r, u"BNSRJE", d(bnAmt), &e))
        << e.toStdString();
}

// Balance tables belong to a period, so the fields come from the catalogue's structure for that
// kind rather than from a table name.
Table balanceTable() { return Table(catalogue::structureOf(PeriodKind::Balance).fields); }

// One row of clyscj as text: code, then the six figures as stored.
QStringList rowsOf(const Table& t) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells{t.text(r, 0)};
        // display keeps the decimals of the field, so the comparison also covers rounding: 5 reads
        // "5.00" for an amount and "5.000" for a quantity.
        for (int f = 1; f <= 6; ++f) cells << t.display(r, f).trimmed();
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

TEST(PriceDifferences, RowsFollowTheBudgetTableAndTheTotalSumsWhatTheyShow) {
    Table ysdj = blank(u"ysdj"), ye = balanceTable(), out = blank(u"clyscj");
    // 105.00 − 10 × 10 = 5.00 for the month, 294.00 − 30 × 10 = −6.00 for the year.
    addBudget(ysdj, u"0101001", "10"); // 105.00 for 10 this month, 294.00 for 30 this year
    addBudget(ysdj, u"0101003", "8");  // budget price, receipts neither this month nor this year
    // No receipts this month, but 50.00 − 4 × 12 = 2.00 for the year, which is enough to give a
    // row.
    addBudget(ysdj, u"0101004", "12"); // nothing this month, 4 for 50.00 earlier this year
    addBudget(ysdj, u"0101005", "2");  // entered twice: each price gives its row
    addBudget(ysdj, u"0101005", "3");
    // 0 − 1 × 3.3333 gives −3.33 and 0 − 2 × 3.3333 gives −6.67. The result shows the code without
    // its blanks.
    addBudget(ysdj, u" 01016 ", "3.3333"); // blanks around the code; each row rounded to cents
    addBudget(ysdj, u"01016", "3.3333");
    // Rounding the product first would make it 0.01 and the difference 0.99, so only the final
    // difference may be rounded.
    addBudget(ysdj, u"0101007", "0.005"); // 1.00 − 0.005 is 0.995: one rounding gives 1.00
    // Taking just the first balance row would lose this code; the second gives 3.00 − 2 × 1 =
    // 1.00.
    addBudget(ysdj, u"0101008", "1");     // its first balance row has no receipts, the second has

    addBalance(ye, u"0101001", "10", "105.00", "30", "294.00");
    addBalance(ye, u"0101002", "5", "50.00", "5", "50.00"); // received, but no budget price
    addBalance(ye, u"0101003", "0", "0", "0", "0");
    addBalance(ye, u"0101004", "0", "0", "4", "50.00");
    addBalance(ye, u"0101005", "1", "2.50", "1", "2.50");
    addBalance(ye, u"01016", "1", "0", "2", "0");
    addBalance(ye, u"0101007", "1", "1.00", "1", "1.00");
    addBalance(ye, u"0101008", "0", "0", "0", "0");
    addBalance(ye, u"0101008", "2", "3.00", "2", "3.00");

    QString e;
    ASSERT_TRUE(prices::computeDifferences(ysdj, ye, out, &e)) << e.toStdString();
    // The total adds the rounded differences: 5 + 0.50 − 0.50 − 3.33 − 3.33 + 1 + 1 = 0.34 for the
    // month, where unrounded ones would give 0.33. Its quantities and amounts stay zero.
    EXPECT_EQ(rowsOf(out), (QStringList{
                               "0101001 10.000 105.00 5.00 30.000 294.00 -6.00",
                               "0101004 0.000 0.00 0.00 4.000 50.00 2.00",
                               "0101005 1.000 2.50 0.50 1.000 2.50 0.50",
                               "0101005 1.000 2.50 -0.50 1.000 2.50 -0.50",
                               "01016 1.000 0.00 -3.33 2.000 0.00 -6.67",
                               "01016 1.000 0.00 -3.33 2.000 0.00 -6.67",
                               "0101007 1.000 1.00 1.00 1.000 1.00 1.00",
                               "0101008 2.000 3.00 1.00 2.000 3.00 1.00",
                               // the rows' differences as shown, not the unrounded ones (−6.6666, −13.3332)
                               "总  计 0.000 0.00 0.34 0.000 0.00 -15.34",
                           }));
}

TEST(PriceDifferences, WithoutAnyMatchOnlyTheTotalRowIsLeft) {
    Table ysdj = blank(u"ysdj"), ye = balanceTable(), out = blank(u"clyscj");
    // The priced code has no balance row and the received code has no price, so neither table adds
    // a row alone.
    addBudget(ysdj, u"0909009", "5");
    addBalance(ye, u"0101001", "1", "1", "1", "1");
    QString e;
    ASSERT_TRUE(prices::computeDifferences(ysdj, ye, out, &e)) << e.toStdString();
    EXPECT_EQ(rowsOf(out), QStringList{"总  计 0.000 0.00 0.00 0.000 0.00 0.00"});
}

// Fixture with an application folder set up by the catalogue in a temporary directory, for tests
// that need real files.
class MonthFolder : public ::testing::Test {
protected:
    void SetUp() override {
        app = AppDir(tmp.filePath("app"));
        QString e;
        ASSERT_TRUE(catalogue::init(app, nullptr, &e)) << e.toStdString();
    }
    // Saves a one-row balance under exactly the given file name, so a test can choose the case of
    // its letters.
    void writeBalance(const QString& fileName) {
        Table ye = balanceTable();
        addBalance(ye, u"0101001", "10", "105.00", "30", "294.00");
        QString e;
        ASSERT_TRUE(ye.saveAs(app.data() + QLatin1Char('/') + fileName, &e)) << e.toStdString();
    }
    QTemporaryDir tmp;
    AppDir app;
};

TEST_F(MonthFolder, TheMonthAsTypedFindsItsFileOrIsNamedInTheMessage) {
    writeBalance(QStringLiteral("2005YE3.DBF")); // a migrated name in capitals
    Table ysdj = blank(u"ysdj"), out = blank(u"clyscj");
    addBudget(ysdj, u"0101001", "10");
    QString e;
    // A row from before, to tell a result left alone from one that was cleared.
    out.setText(out.appendBlank(), 0, u"9999999", &e); // an earlier result

    RecordingMessages m;
    // Only March exists. The message repeats the month as typed, "04" and not "4".
    EXPECT_EQ(prices::monthDifferences(app, Period::typed("2005", "04"), ysdj, out, m), prices::Outcome::Missing);
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].text, "2005年04月材料汇总台帐不存在！！！");
    EXPECT_EQ(m.entries[0].kind, BoxKind::Ok);
    EXPECT_EQ(out.rowCount(), 1); // left as it was
    EXPECT_EQ(out.text(0, 0), "9999999");

    // "03" finds the file named with a plain 3 and capital letters. The new result replaces the
    // earlier row instead of being added to it.
    EXPECT_EQ(prices::monthDifferences(app, Period::typed("2005", "03"), ysdj, out, m), prices::Outcome::Done);
    EXPECT_EQ(rowsOf(out), (QStringList{"0101001 10.000 105.00 5.00 30.000 294.00 -6.00",
                                        "总  计 0.000 0.00 5.00 0.000 0.00 -6.00"}));
}

TEST(BudgetPrices, SeededOnlyWhileEmptyAndZeroPricesGoAmongTheShownRows) {
    Table kmdmku = blank(u"kmdmku");
    QString e;
    for (const char16_t* code : {u"0101001", u"0101002", u"0101003"}) {
        const int r = kmdmku.appendBlank();
        kmdmku.setText(r, u"材料编号", code, &e);
    }
    Table ysdj = blank(u"ysdj");
    // Each material code gives one row with a zero price, in the same order.
    ASSERT_TRUE(prices::seedBudgetPrices(ysdj, kmdmku, &e)) << e.toStdString();
    ASSERT_EQ(ysdj.rowCount(), 3);
    EXPECT_EQ(ysdj.text(2, 0), "0101003");
    EXPECT_TRUE(ysdj.number(2, 1).isZero());
    EXPECT_FALSE(prices::seedBudgetPrices(ysdj, kmdmku, &e)); // holds rows: left alone
    EXPECT_EQ(ysdj.rowCount(), 3);
    // All three prices are still zero and all three rows are shown, so the purge empties the
    // table.
    ASSERT_TRUE(prices::purgeBudgetPrices(ysdj, {0, 1, 2}, &e));
    EXPECT_EQ(ysdj.rowCount(), 0); // nothing priced: the next opening seeds again

    // Rows: 0 priced, 1 zero, 2 zero and marked, 3 priced and marked.
    const struct {
        const char* view;
        std::vector<int> shown;
        QStringList kept;
    } cases[] = {
        {"全部记录", {0, 1, 2, 3}, {"A"}},
        {"删除记录", {2, 3}, {"A", "B"}}, // an unmarked zero price is not shown, so it stays
        {"保留记录", {0, 1}, {"A"}},
    };
    // The purge removes rows, so each case starts from a newly filled table.
    for (const auto& c : cases) {
        Table t = blank(u"ysdj");
        addBudget(t, u"A", "1");
        addBudget(t, u"B", "0");
        addBudget(t, u"C", "0");
        addBudget(t, u"D", "2");
        t.setDeleted(2, true);
        t.setDeleted(3, true);
        ASSERT_TRUE(prices::purgeBudgetPrices(t, c.shown, &e));
        QStringList kept;
        for (int r = 0; r < t.rowCount(); ++r) kept << t.text(r, 0);
        EXPECT_EQ(kept, c.kept) << c.view;
    }
}

// The command, run as the real binary.
TEST_F(MonthFolder, CommandWritesTheResultAndStopsOnAMissingMonth) {
    // The same month in small letters; the test above has it in capitals.
    writeBalance(QStringLiteral("2005ye3.dbf"));
    QString e;
    {
        // The exclusive handle must be closed before the command runs, as that is another process
        // opening the same folder.
        auto ysdj = Table::open(catalogue::pathOf(app, u"ysdj"), OpenMode::Exclusive, &e);
        addBudget(*ysdj, u"0101001", "10");
        ASSERT_TRUE(ysdj->save(&e));
    }
    auto run = [&](const QStringList& args) {
        return test::tessaline(QStringList{QStringLiteral("--app-dir"), app.root(), QStringLiteral("price-diff")} +
                               args);
    };
    const auto ok = run({QStringLiteral("2005"), QStringLiteral("3")});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    const QStringList lines = ok.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A heading, the one material and the total. The heading is not part of the stored table,
    // which holds two rows.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], "0101001\t\t10.000\t105.00\t5.00\t30.000\t294.00\t-6.00");
    EXPECT_EQ(lines[2], "总  计\t\t0.000\t0.00\t5.00\t0.000\t0.00\t-6.00");
    // Opens the file anew on each call, so it sees what the command wrote and holds no handle
    // while the next one runs.
    auto stored = [&] { return rowsOf(*Table::open(catalogue::pathOf(app, u"clyscj"), OpenMode::ReadOnly, &e)); };
    const QStringList written = stored();
    EXPECT_EQ(written.size(), 2);

    const auto missing = run({QStringLiteral("2005"), QStringLiteral("04")});
    // A missing month exits with 1 and puts its message on standard output. Bad arguments exit
    // with 2 and write to standard error.
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out.trimmed(), "2005年04月材料汇总台帐不存在！！！");
    EXPECT_EQ(stored(), written); // nothing written

    // A year that is refused, a month above 12, and no month at all. Unlike the entry screen's
    // boxes, the command does not take 13 as typed.
    for (const QStringList& bad : {QStringList{"1999", "3"}, QStringList{"2005", "13"}, QStringList{"2005"}}) {
        const auto r = run(bad);
        EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The slip rules that need no screen: loading, write-back, directions, amounts, the listing.

#include "fixture.h"
#include "support/printers.h"

#include <QDir>

using namespace slipstest;
namespace f = tess::slips::f;
using tess::Period;

// Blank input and "1" both give 收, "2" gives 支, and the words themselves pass through unchanged.
// Anything else is refused rather than read as the default: "x1" contains a 1 and is still turned
// down, so the match is on the whole text.
TEST(SlipRules, DirectionsAsTyped) {
    const struct {
        const char* typed;
        const char* want; // "" for refused
    } cases[] = {{"1", "收"},  {"", "收"}, {" ", "收"}, {"收", "收"}, {"2", "支"},
                 {"支", "支"}, {"3", ""},  {"a", ""},   {"x1", ""}};
    for (const auto& c : cases) {
        const auto got = tess::slips::normaliseDirection(QString::fromUtf8(c.typed));
        // An empty want stands for a refusal, so its first character is the terminating zero and
        // the test goes to the else branch. The result is asserted before it is dereferenced,
        // because a refusal carries no value.
        if (*c.want) {
            ASSERT_TRUE(got) << c.typed;
            EXPECT_EQ(*got, QString::fromUtf8(c.want)) << c.typed;
        } else {
            EXPECT_FALSE(got) << c.typed;
        }
    }
}

// The product is rounded once, from its full digits, with halves going away from zero. 0.3333 x
// 0.015 is 0.0049995, which must give 0.00; rounding to three decimals on the way would make it
// 0.005 and then 0.01. 1.005 x 1 gives 1.01 and its negative -1.01, and 2202.99 x 0.321 is
// 707.15979, so 707.16.
TEST(SlipRules, AmountIsPriceTimesQuantityRoundedToCents) {
    const struct {
        const char *price, *qty, *amount;
    } cases[] = {{"12.5", "3", "37.50"}, {"0.3333", "0.005", "0.00"},    {"0.3333", "0.015", "0.00"},
                 {"1.005", "1", "1.01"}, {"2202.99", "0.321", "707.16"}, {"-1.005", "1", "-1.01"}};
    for (const auto& c : cases) {
        const auto a = tess::slips::lineAmount(dec(c.price), dec(c.qty));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->toString(), c.amount) << c.price << " x " << c.qty;
    }
}

// A price and a quantity can each fit their own field while their product does not. 999999999 x
// 9999999 has sixteen whole digits where the amount holds eleven. The refusal text and the
// computation must agree on every pair, so both are checked against the same flag.
TEST(SlipRules, AnAmountThatDoesNotFitItsFieldRefusesThePriceOrQuantity) {
    Table w(tess::catalogue::find(u"wzku")->fields);
    const int r = w.appendBlank();
    const struct {
        const char *price, *qty;
        bool fits;
    } cases[] = {{"999999999", "2", true},  // 1999999998.00
                 {"999999999", "99", true}, // 98999999901.00: 11 digits, the most the amount holds
                 {"999999999", "9999999", false},
                 {"-999999999", "9999999", false}, // negative too
                 {"99999999.9999", "999999999.999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.qty);
        // amountRefusal answers with a message, and an empty message means that the figures are
        // accepted. It is asked before anything is written to the line.
        EXPECT_EQ(tess::slips::amountRefusal(w, dec(c.price), dec(c.qty)).isEmpty(), c.fits);
        w.setNumber(r, f::price, dec(c.price), nullptr);
        w.setNumber(r, f::quantity, dec(c.qty), nullptr);
        // The amount starts at 5, which none of the products equals. A refused computation must
        // leave that 5 behind, and an accepted one must replace it, so neither outcome can be
        // mistaken for the other.
        w.setNumber(r, f::amount, dec("5"), nullptr);
        QString e;
        EXPECT_EQ(tess::slips::computeAmount(w, r, &e), c.fits);
        if (c.fits) {
            EXPECT_EQ(w.number(r, f::amount), *tess::slips::lineAmount(dec(c.price), dec(c.qty)));
        } else {
            EXPECT_EQ(e, tess::slips::kAmountTooLarge);
            EXPECT_EQ(w.number(r, f::amount), dec("5")); // left as it was
        }
    }
}

// digitRefused looks at the text as it stands before the next digit goes in, together with the
// cursor. "1.25" with the cursor at 4 already has its two decimals, so one more is refused; with
// the cursor at 1 the digit would land before the point and is let through. A whole limit of -1
// means no limit, which is why fourteen digits pass in the last case.
TEST(SlipRules, TypedFiguresStopAtTheirDecimalsAndTheAmountAtTenDigits) {
    const struct {
        const char* text;
        int cursor, places, whole;
        bool refused;
    } cases[] = {{"1.25", 4, 2, -1, true},           {"1.2", 3, 2, -1, false},
                 {"1.25", 1, 2, -1, false}, // before the point
                 {"1234567890", 10, 2, 10, true},    {"123456789", 9, 2, 10, false},
                 {"-123456789.5", 12, 2, 10, false}, {"12345678901234", 14, 3, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tess::slips::digitRefused(QString::fromUtf8(c.text), c.cursor, c.places, c.whole), c.refused);
    }
    // A typed amount is held to ten whole digits, one fewer than a computed one may have:
    // 98999999901.00 is accepted as a product of price and quantity but would be refused here. The
    // sign does not count as a digit.
    EXPECT_TRUE(tess::slips::typedAmountFits(dec("9999999999.99")));
    EXPECT_FALSE(tess::slips::typedAmountFits(dec("10000000000")));
    EXPECT_FALSE(tess::slips::typedAmountFits(dec("-10000000000")));
}

// startLine gives a line its direction, slip number and zero figures. writeHeader fills in the
// date, people and supplier, and carryLine copies from an earlier line what usually stays the
// same. Material code, quantity and team are left for the clerk to enter on each line.
TEST(SlipRules, ANewLineIsAnIssueWithZerosAndAnAppendedOneCarriesItsHeader) {
    Table w(tess::catalogue::find(u"wzku")->fields);
    const int first = w.appendBlank();
    tess::slips::startLine(w, first, QStringLiteral("N9"));
    EXPECT_EQ(w.trimmed(first, f::direction), "支");
    EXPECT_EQ(w.trimmed(first, f::slip), "N9");
    // The displayed text is checked and not the value, so a figure left blank fails while a
    // written zero passes.
    for (const QString& fld : {f::price, f::quantity, f::amount})
        EXPECT_FALSE(w.display(first, w.fieldIndex(fld)).trimmed().isEmpty());
    tess::slips::writeHeader(w, first,
                             {QDate(2005, 3, 7), QStringLiteral(" N9 "), QStringLiteral("张三"), QStringLiteral("李四"),
                              QStringLiteral("012")});
    w.setText(first, f::summary, QStringLiteral("进料"), nullptr);
    w.setText(first, f::code, QStringLiteral("0101001"), nullptr);
    w.setNumber(first, f::price, dec("12.5"), nullptr);
    w.setNumber(first, f::quantity, dec("3"), nullptr);
    // The first line gets a team so that the last two checks differ: it has one, while the
    // appended line must still report its team as missing.
    w.setNumber(first, f::team, tess::Decimal::fromInt(3), nullptr);
    const int next = w.appendBlank();
    // The zeros go in before the carry. What the carry brings, here the price 12.5, then stays in
    // the line, while the quantity, 3 on the first line, remains zero on the new one.
    tess::slips::zeroFigures(w, next);
    tess::slips::carryLine(w, next, first);
    EXPECT_EQ(w.trimmed(next, f::summary), "进料");
    EXPECT_EQ(w.number(next, f::price), dec("12.5"));
    EXPECT_EQ(w.trimmed(next, f::slip), "N9");
    EXPECT_EQ(w.trimmed(next, f::receiver), "张三");
    EXPECT_EQ(w.trimmed(next, f::issuer), "李四");
    EXPECT_EQ(w.trimmed(next, f::supplier), "012");
    EXPECT_EQ(w.date(next, f::date), QDate(2005, 3, 7));
    EXPECT_EQ(w.trimmed(next, f::code), ""); // not carried
    EXPECT_TRUE(w.number(next, f::quantity).isZero());
    EXPECT_TRUE(tess::slips::teamMissing(w, next));
    EXPECT_FALSE(tess::slips::teamMissing(w, first));
}

// The two failures weigh differently. Without the working table there is nothing to enter slips
// into, so the call returns false. A code table that cannot be opened costs only its own rows, so
// the call returns true and still adds an error. A caller has to look at the error list even after
// success.
TEST(SlipMonth, TheScreenTablesOpenAndWhatCannotBeOpenedIsSaid) {
    SlipFolder fx;
    tess::slips::SlipTables t;
    QStringList errors;
    {
        // The working table in use elsewhere: nothing is opened.
        QString e;
        // This exclusive handle lasts until the end of the block. The second opening further down
        // needs the working table free again.
        auto held = Table::open(tess::catalogue::pathOf(fx.dir, u"wzku"), tess::OpenMode::Exclusive, &e);
        ASSERT_TRUE(held) << e.toStdString();
        // One error is expected, not one for each table: the attempt stops at the working table,
        // and kmdmku keeps no rows. The tables still have their fields, so code that looks up a
        // field index finds it even after a failed opening.
        EXPECT_FALSE(tess::slips::openSlipTables(fx.dir, t, &errors));
        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(t.kmdmku.rowCount(), 0);
        EXPECT_GE(t.wzku.fieldIndex(f::amount), 0); // empty, with its fields
    }
    // A missing code table is said, the rest open.
    errors.clear();
    ASSERT_TRUE(QFile::remove(tess::catalogue::pathOf(fx.dir, u"sgdwku")));
    EXPECT_TRUE(tess::slips::openSlipTables(fx.dir, t, &errors));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(t.kmdmku.rowCount(), 3);
    EXPECT_EQ(t.sgdwku.rowCount(), 0);
    EXPECT_GE(t.sgdwku.fieldIndex(f::team), 0);
}

// Loading replaces the rows of the table it is given; it does not add to them. With three lines in
// March, a leftover blank row would make the count four.
TEST(SlipMonth, LoadReplacesTheWorkingTableAndAMissingMonthLoadsNothing) {
    SlipFolder fx;
    fx.march();
    Table w(tess::catalogue::find(u"wzku")->fields);
    w.appendBlank(); // left over from an earlier visit: must go
    QString e;
    ASSERT_TRUE(tess::slips::loadMonth(fx.dir, {2005, 3}, w, &e)) << e.toStdString();
    ASSERT_EQ(w.rowCount(), 3);
    EXPECT_EQ(w.trimmed(2, f::slip), "B2");
    EXPECT_TRUE(tess::slips::isAdjustment(w, 1));
    EXPECT_FALSE(tess::slips::isAdjustment(w, 0));
    // A month without a file is a new month, not a failure: the call succeeds and the March rows
    // are gone.
    ASSERT_TRUE(tess::slips::loadMonth(fx.dir, {2005, 4}, w, &e));
    EXPECT_EQ(w.rowCount(), 0);
}

// On a file system that tells upper from lower case, writing under the usual 2005WZ3.dbf would
// leave two files for one month, and which one is loaded next would be a matter of chance. The
// name found on disk is therefore the one written back to.
TEST(SlipMonth, MonthFileFoundWithoutRegardToCaseAndWrittenOverInPlace) {
    SlipFolder fx;
    fx.month({2005, 3}, {{"A1", "2005-03-07", "0101001", "10", 3, "收", "2", "20"}}, QStringLiteral("2005wz3.DBF"));
    Table w(tess::catalogue::find(u"wzku")->fields);
    QString e;
    ASSERT_TRUE(tess::slips::loadMonth(fx.dir, {2005, 3}, w, &e));
    ASSERT_EQ(w.rowCount(), 1);
    w.setNumber(0, f::amount, dec("21"), &e);
    ASSERT_TRUE(tess::slips::finishMonth(fx.dir, {2005, 3}, w, &e)) << e.toStdString();
    // One month file, the migrated one, now holding the new figure.
    EXPECT_EQ(QDir(fx.dir.data()).entryList({QStringLiteral("*wz3*"), QStringLiteral("*WZ3*")}, QDir::Files),
              QStringList{QStringLiteral("2005wz3.DBF")});
    EXPECT_EQ(fx.read({2005, 3}).number(0, f::amount), dec("21"));
}

// Each dropped line lacks one thing only, so each case exercises a single rule. The fixture was
// given no file for January 2006, so finishing the month also has to create it.
TEST(SlipMonth, FinishDropsEmptyAndMarkedLinesAndKeepsAdjustments) {
    SlipFolder fx;
    Table w(tess::catalogue::find(u"wzku")->fields);
    QString e;
    auto add = [&](const char* slip, const char* code, const char* qty, const char* amount) {
        const int r = w.appendBlank();
        w.setText(r, f::slip, QString::fromUtf8(slip), &e);
        w.setText(r, f::code, QString::fromUtf8(code), &e);
        w.setNumber(r, f::quantity, dec(qty), &e);
        w.setNumber(r, f::amount, dec(amount), &e);
        return r;
    };
    add("A1", "0101001", "2", "20");                    // kept
    add("A1", "0101001", "0", "0");                     // amount 0: dropped
    add("A1", "", "1", "5");                            // no code: dropped
    add("", "0101001", "1", "5");                       // no slip number: dropped
    // A quantity of zero does not condemn a line; an amount of zero does. This line differs from
    // the second one in that its amount is 150, so it is money without material and has to
    // survive.
    add("A1", "0202001", "0", "150");                   // adjustment: kept
    // The line is complete in every other respect, so the mark alone can be what drops it.
    w.setDeleted(add("A1", "0303001", "1", "9"), true); // marked: dropped
    ASSERT_TRUE(tess::slips::finishMonth(fx.dir, {2006, 1}, w, &e)) << e.toStdString();
    const Table m = fx.read({2006, 1});
    // Two of the six lines remain, and they keep the order in which they were entered.
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.number(0, f::amount), dec("20"));
    EXPECT_EQ(m.number(1, f::amount), dec("150"));
    EXPECT_TRUE(m.number(1, f::quantity).isZero());
}

// An adjustment counts toward the totals although it moves no material. Slip A1 comes to 20.00 +
// 150.00 = 170.00, and the same 170.00 is the month's receipts. The issue on B2 goes into its own
// total and is not netted off.
TEST(SlipMonth, ListingShowsHeadersLinesAndTotals) {
    SlipFolder fx;
    fx.march();
    const Table m = fx.read({2005, 3});
    QString e;
    auto k = Table::open(tess::catalogue::pathOf(fx.dir, u"kmdmku"), tess::OpenMode::ReadOnly, &e);
    auto s = Table::open(tess::catalogue::pathOf(fx.dir, u"hysbmku"), tess::OpenMode::ReadOnly, &e);
    // The lines hold codes only; the names printed beside them, such as 圆钢 for 0101001 and 东方建材
    // for 012, are looked up in the two tables passed in.
    const QStringList got = tess::slips::formatMonth(m, &*k, &*s);
    // Prices show four decimals, quantities three and amounts two, zeros included. A missing
    // supplier or issuer keeps its label and tab, so the columns stay in place.
    const QStringList want = {
        QStringLiteral("料单 A1\t日期 2005-03-07\t供应商 012 东方建材\t收料人 张三\t发料人 李四"),
        QStringLiteral("  购入\t0101001 圆钢\t单价 10.0000\t队伍 3\t收\t数量 2.000\t金额 20.00"),
        QStringLiteral("  调价\t0202001 水泥\t单价 0.0000\t队伍 3\t收\t数量 0.000\t金额 150.00\t调整"),
        QStringLiteral("  料单金额 170.00"),
        QStringLiteral("料单 B2\t日期 2005-03-08\t供应商 \t收料人 王五\t发料人 "),
        QStringLiteral("  领用\t0202001 水泥\t单价 5.0000\t队伍 7\t支\t数量 4.000\t金额 20.00"),
        QStringLiteral("  料单金额 20.00"),
        QStringLiteral("本月料单 2 张\t收入金额 170.00\t发出金额 20.00"),
    };
    EXPECT_EQ(got, want);
}

// A slip screen that a crash stopped: its lines come back when the month is loaded again,
// or the month file does when the clerk declines.
TEST(SlipMonth, UnfinishedEntryComesBackWithItsMarksOrGivesWayToTheMonthFile) {
    SlipFolder fx;
    fx.march();
    const Period march{2005, 3};
    QString e, warning;
    // The working table is opened exclusively, so one handle has to be gone before the next is
    // asked for. The block below closes the first one before this is called again.
    auto wzku = [&] {
        auto t = Table::open(tess::catalogue::pathOf(fx.dir, u"wzku"), tess::OpenMode::Exclusive, &e);
        EXPECT_TRUE(t) << e.toStdString();
        return std::move(*t);
    };
    // The records are copied out as strings because the table they come from is closed at the end
    // of the block, and they are compared only after the lines have been taken back.
    std::vector<std::string> typed;
    {
        Table w = wzku();
        tess::WorkLog log(fx.dir, tess::slips::slipLogTable());
        EXPECT_FALSE(tess::slips::entryUnfinished(log, march));
        // The false declines to take back earlier work; here there is none, so the month file is
        // loaded with its three lines.
        ASSERT_TRUE(tess::slips::startMonth(fx.dir, march, tess::slips::kAdjustScreen, false, w, log, &e, &warning));
        EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
        // The appended line becomes row 3. The new line, its amount and the mark on row 2 exist
        // only in the working table and the log, since the month is never finished in this block.
        tess::slips::startLine(w, w.appendBlank(), QStringLiteral("C3"));
        w.setNumber(3, f::amount, dec("99.50"), nullptr);
        w.setDeleted(2, true);
        // Flushing puts the changes into the log. Leaving the block without finishMonth then
        // stands for the crash.
        ASSERT_TRUE(log.flush(w, &e)) << e.toStdString();
        for (int r = 0; r < w.rowCount(); ++r) typed.emplace_back(w.record(r));
    }
    // Kept to show that taking lines back does not touch the month file. Only finishing the month
    // may write it.
    const QByteArray monthFile = fx.bytes(QStringLiteral("2005WZ3.dbf"));
    tess::WorkLog log(fx.dir, tess::slips::slipLogTable());
    // Either slip screen takes it back: both write the same month file. Another month has none.
    EXPECT_TRUE(tess::slips::entryUnfinished(log, march));
    EXPECT_FALSE(tess::slips::entryUnfinished(log, {2005, 4}));
    Table w = wzku();
    // The true takes the lines back. The work was begun on the adjustment screen and is resumed on
    // the entry screen, and all four records must return byte for byte, the unsaved ones included.
    ASSERT_TRUE(tess::slips::startMonth(fx.dir, march, tess::slips::kEntryScreen, true, w, log, &e, &warning))
        << e.toStdString();
    ASSERT_EQ(w.rowCount(), int(typed.size()));
    for (int r = 0; r < w.rowCount(); ++r) EXPECT_EQ(std::string(w.record(r)), typed[std::size_t(r)]) << r;
    EXPECT_TRUE(w.isDeleted(2));
    EXPECT_EQ(fx.bytes(QStringLiteral("2005WZ3.dbf")), monthFile);

    // Declined: the month file as it stands, and nothing left to take back.
    tess::WorkLog again(fx.dir, tess::slips::slipLogTable());
    // This table lives in memory, as w still has the working table open.
    Table w2 = Table(tess::catalogue::find(u"wzku")->fields);
    ASSERT_TRUE(tess::slips::startMonth(fx.dir, march, tess::slips::kEntryScreen, false, w2, again, &e, &warning));
    // Three rows and not four: the C3 line went with the work that was declined.
    EXPECT_EQ(w2.rowCount(), 3);
    // What a crash would leave now is this new work, not the lines declined.
    Table probe(tess::catalogue::find(u"wzku")->fields);
    // Declining does not just empty the log. It starts again from the month as loaded, so a
    // recovery at this point yields the three lines of the month file.
    ASSERT_TRUE(tess::WorkLog(fx.dir, tess::slips::slipLogTable()).recover(march, probe, &e));
    EXPECT_EQ(probe.rowCount(), 3);
    // "结束" finishes the work.
    ASSERT_TRUE(tess::slips::finishMonth(fx.dir, march, w2, &e, &again)) << e.toStdString();
    EXPECT_FALSE(again.active());
    EXPECT_TRUE(QDir(tess::WorkLog::folder(fx.dir)).entryList(QDir::Files).isEmpty());
}

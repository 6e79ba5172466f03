// SPDX-License-Identifier: GPL-3.0-or-later
// The demo data set: structure, the invariants posting relies on, reproducibility.

#include "demo/demo.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/period.h"
#include "store/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <set>

namespace tess {
namespace {

// Generates demo sets into temporary folders and reads their table files back to check what the
// generator promises. The DemoSet tests share one set made before the first of them and open its
// tables read-only, so none can disturb the next; the plain Demo tests write into temporary
// folders of their own, because they vary the options or overwrite files. Tables are opened
// through openOrDie, which records a failed open as a test failure and hands back an empty Table,
// so the caller runs on without dereferencing an empty result.
Table openOrDie(const QString& path) {
    QString error;
    auto t = Table::open(path, OpenMode::ReadOnly, &error);
    if (!t) ADD_FAILURE() << error.toStdString();
    return t ? std::move(*t) : Table();
}

// One demo set at scale 1, made once for the whole suite.
class DemoSet : public ::testing::Test {
protected:
    // Only stores the outcome. SetUp asserts it before each test, so a failed generation stops
    // every DemoSet test with the generator's own message.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        QString error;
        demo::Options o;
        ok_ = demo::generate(AppDir(dir_->path()), o, &error, nullptr, &summary_);
        error_ = error.toStdString();
    }
    // Deleting the QTemporaryDir also removes the folder and its files from disk, hence not before
    // the last test of the suite is done.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ok_) << error_; }

    static AppDir app() { return AppDir(dir_->path()); }
    static Table table(QStringView name) { return openOrDie(catalogue::pathOf(app(), name)); }
    static Table dataFile(const QString& name) { return openOrDie(findFile(app().data(), name)); }

    // Static because googletest builds a new fixture object for each test, while the generated set
    // has to outlive them all.
    static QTemporaryDir* dir_;
    static bool ok_;
    static std::string error_;
    static demo::Summary summary_;
};
QTemporaryDir* DemoSet::dir_ = nullptr;
bool DemoSet::ok_ = false;
std::string DemoSet::error_;
demo::Summary DemoSet::summary_;

// Walks the rows in file order. A class has to stand before the codes under it: 0101001 passes
// only if 01 and 0101 were met in earlier rows.
TEST_F(DemoSet, MaterialCodesFormATwoFourSevenDigitTree) {
    Table km = table(u"kmdmku");
    const int code = km.fieldIndex(u"材料编号"), name = km.fieldIndex(u"材料名称"), jm = km.fieldIndex(u"JM"),
              unit = km.fieldIndex(u"单位");
    std::set<QString> classes, seen;
    // Starts as a null string, which sorts before any code that is not empty, so the first row
    // passes the order check too.
    QString previous;
    int materials = 0;
    for (int r = 0; r < km.rowCount(); ++r) {
        const QString c = km.trimmed(r, code);
        EXPECT_TRUE(seen.insert(c).second) << "duplicate code " << c.toStdString();
        EXPECT_LT(previous, c) << "codes out of order at " << c.toStdString();
        previous = c;
        EXPECT_FALSE(km.trimmed(r, name).isEmpty()) << c.toStdString();
        const QString j = km.trimmed(r, jm);
        EXPECT_FALSE(j.isEmpty()) << c.toStdString();
        EXPECT_EQ(j, j.toUpper()) << c.toStdString();
        if (c.size() == 7) {
            ++materials;
            EXPECT_TRUE(classes.count(c.left(2)) && classes.count(c.left(4)))
                << c.toStdString() << " has no class rows before it";
            EXPECT_FALSE(km.trimmed(r, unit).isEmpty()) << c.toStdString();
        } else {
            // Fatal, because a code of another length would otherwise go into classes and count as
            // a parent for later rows.
            ASSERT_TRUE(c.size() == 2 || c.size() == 4) << c.toStdString();
            if (c.size() == 4) {
                EXPECT_TRUE(classes.count(c.left(2))) << c.toStdString();
            }
            classes.insert(c);
        }
    }
    // The rows counted in the file must agree with both the formula for scale 1 and the summary
    // the generator returned.
    EXPECT_EQ(materials, demo::materialCount(1));
    EXPECT_EQ(summary_.materials, materials);
}

// What the set says about posting is what its files hold: the opening balance and no
// posted month.
TEST_F(DemoSet, ItSaysWhichMonthsArePosted) {
    // A month counts as posted when its balance file exists. December 2024 has one; the months of
    // 2025 have slip files only.
    EXPECT_TRUE(fileExists(app().data(), Period{2024, 12}.balanceFile()));
    for (int m = 1; m <= 12; ++m) {
        EXPECT_FALSE(fileExists(app().data(), Period{2025, m}.balanceFile())) << m;
        EXPECT_TRUE(fileExists(app().data(), Period{2025, m}.slipFile())) << m;
    }
    EXPECT_EQ(summary_.posting, QStringLiteral("已登帐的月份：无（2024年12月的余额为期初余额）\n"
                                               "未登帐的月份：2025年1月至2025年12月，请从2025年1月起逐月登帐"));
}

// Runs over the balance file that precedes January 2025 and checks each row's figures against one
// another, since posting carries on from them.
TEST_F(DemoSet, OpeningBalancesHoldPostingsInvariants) {
    Table km = table(u"kmdmku");
    const Period first{2025, 1};
    Table ye = dataFile(first.previousBalanceFile());
    ASSERT_EQ(ye.fieldDefs().size(), catalogue::structureOf(PeriodKind::Balance).fields.size());

    // Only seven-digit codes are collected: the two- and four-digit class rows get no balance row.
    std::map<QString, QString> jmOf;
    for (int r = 0; r < km.rowCount(); ++r)
        if (km.trimmed(r, u"材料编号").size() == 7) jmOf[km.trimmed(r, u"材料编号")] = km.trimmed(r, u"JM");
    ASSERT_EQ(ye.rowCount(), int(jmOf.size())) << "one row per material";

    auto n = [&](int r, const char* f) { return ye.number(r, QString::fromUtf8(f)); };
    int stocked = 0;
    for (int r = 0; r < ye.rowCount(); ++r) {
        const QString code = ye.trimmed(r, u"材料编号");
        SCOPED_TRACE(code.toStdString());
        // Asserted before the lookup below, because operator[] would quietly add an empty entry
        // for an unknown code.
        ASSERT_TRUE(jmOf.count(code));
        EXPECT_EQ(ye.trimmed(r, u"JM"), jmOf[code]);
        // Each rule runs once per suffix: f("BYJZ") reads BYJZSL, then BYJZJE. With BYJZ 12, BNSR
        // 20 and BNCK 15, the accounts opened with 12 - 20 + 15 = 7, which may not be negative.
        for (const char* kind : {"SL", "JE"}) {
            auto f = [&](const char* base) { return n(r, (std::string(base) + kind).c_str()); };
            // Exact, without a tolerance: SYJZ 10, BYSR 5 and BYCK 3 demand a BYJZ of 12.
            EXPECT_EQ(f("BYJZ"), f("SYJZ") + f("BYSR") - f("BYCK")) << kind;
            EXPECT_LE(f("BYSR"), f("BNSR")) << kind;
            EXPECT_LE(f("BYCK"), f("BNCK")) << kind;
            // What the accounts opened with, plus everything received, less everything issued.
            EXPECT_GE(f("BYJZ") - f("BNSR") + f("BNCK"), Decimal()) << kind;
            for (const char* base : {"NCYE", "SYJZ", "BYJZ"}) EXPECT_GE(f(base), Decimal()) << base << kind;
        }
        // A stock without value, or a value without stock, would make opening entry ask questions.
        for (const char* base : {"NCYE", "SYJZ", "BYJZ"}) {
            const std::string b(base);
            // Compares the two zero tests, not the figures: 0 with 0 passes, 12 with 340 passes,
            // 12 with 0 fails.
            EXPECT_EQ(n(r, (b + "SL").c_str()).isZero(), n(r, (b + "JE").c_str()).isZero()) << base;
        }
        if (!n(r, "BYJZSL").isZero()) ++stocked;
    }
    EXPECT_GT(stocked, ye.rowCount() / 2);
}

// Replays the year month by month. stock starts from the opening balances and is carried from one
// month into the next, while moved, closed and firstRowOf begin afresh with each slip file.
TEST_F(DemoSet, SlipsAreGroupedReceiptsNameSuppliersAndStockMostlyHolds) {
    const Period first{2025, 1};
    Table ye = dataFile(first.previousBalanceFile());
    std::map<QString, Decimal> stock;
    for (int r = 0; r < ye.rowCount(); ++r) stock[ye.trimmed(r, u"材料编号")] = ye.number(r, u"BYJZSL");

    long long lines = 0;
    // Both count pairs of material and month. The last check, shortMonths * 50 < movedMonths,
    // keeps short closes under 2 percent: 1200 moved pairs allow 23 of them, not 24.
    int shortMonths = 0, movedMonths = 0;
    for (int m = 1; m <= 12; ++m) {
        const Period p{2025, m};
        SCOPED_TRACE(p.slipFile().toStdString());
        Table wz = dataFile(p.slipFile());
        lines += wz.rowCount();
        const int no = wz.fieldIndex(u"料单编号");
        std::map<QString, int> firstRowOf;
        std::set<QString> closed;
        QString current;
        std::map<QString, Decimal> moved;
        int adjustments = 0;
        for (int r = 0; r < wz.rowCount(); ++r) {
            const QString slip = wz.trimmed(r, no);
            // A changed number starts a new run. The insert fails if that number already had a run
            // in this month: A, A, B, A fails on the fourth row.
            if (slip != current) {
                EXPECT_TRUE(closed.insert(slip).second) << "slip " << slip.toStdString() << " split in two runs";
                current = slip;
                firstRowOf[slip] = r;
            }
            // The slip's first row is the reference; the header fields of its other rows must
            // display the same text.
            const int h = firstRowOf[slip];
            for (const char* f : {"日期", "收料人", "发料人", "HYSBH"})
                EXPECT_EQ(wz.display(r, wz.fieldIndex(QString::fromUtf8(f))),
                          wz.display(h, wz.fieldIndex(QString::fromUtf8(f))))
                    << "header field " << f << " differs inside slip " << slip.toStdString();
            EXPECT_EQ(wz.date(r, u"日期").month(), m);
            EXPECT_FALSE(wz.trimmed(r, u"收料人").isEmpty());

            const QString dir = wz.trimmed(r, u"收支");
            const QString zy = wz.trimmed(r, u"摘要");
            const Decimal qty = wz.number(r, u"数量");
            // A line without quantity is a price difference. It must carry an amount, and it is
            // left out of the supplier rules and the stock count below.
            if (qty.isZero()) {
                ++adjustments;
                EXPECT_FALSE(wz.number(r, u"金额").isZero());
                continue;
            }
            if (dir == QStringLiteral("收")) {
                // Returned material is the one kind of receipt that may lack a supplier.
                if (zy != QStringLiteral("退料入库")) {
                    EXPECT_FALSE(wz.trimmed(r, u"HYSBH").isEmpty()) << r;
                }
                moved[wz.trimmed(r, u"材料编号")] += qty;
            } else {
                // Whatever is not marked 收 is taken as an issue and lowers the stock.
                EXPECT_TRUE(wz.trimmed(r, u"HYSBH").isEmpty()) << "an issue names a supplier, line " << r;
                moved[wz.trimmed(r, u"材料编号")] -= qty;
            }
        }
        EXPECT_GE(adjustments, 1) << "no price-difference lines";
        // Stock is judged at month end, on the net movement: from 4, an issue of 8 and a receipt
        // of 5 close at 1 and are not short, in whichever order they came.
        for (const auto& [code, delta] : moved) {
            stock[code] += delta;
            ++movedMonths;
            if (stock[code].isNegative()) ++shortMonths;
        }
    }
    EXPECT_GE(lines, demo::linesPerYear(1));
    EXPECT_EQ(lines, summary_.slipLines);
    // Issues mostly stay within the stock: a material seldom closes a month below zero.
    EXPECT_LT(shortMonths * 50, movedMonths) << shortMonths << " of " << movedMonths;
}

// Two runs with equal options go to different folders, so bytes that depended on the path or on
// unseeded random values would differ here.
TEST(Demo, SameOptionsGiveTheSameBytes) {
    QTemporaryDir a, b;
    QString error;
    demo::Options o;
    o.months = 2;
    ASSERT_TRUE(demo::generate(AppDir(a.path()), o, &error)) << error.toStdString();
    ASSERT_TRUE(demo::generate(AppDir(b.path()), o, &error)) << error.toStdString();
    const QStringList files = QDir(a.path() + QStringLiteral("/data")).entryList(QDir::Files);
    // Guards the loop below, which would pass without comparing anything if the listing came back
    // empty.
    ASSERT_GE(files.size(), 5);
    for (const QString& f : files) {
        QFile fa(a.path() + QStringLiteral("/data/") + f), fb(b.path() + QStringLiteral("/data/") + f);
        ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly)) << f.toStdString();
        // Wrapped in EXPECT_TRUE so that a mismatch does not print both files' bytes into the log.
        EXPECT_TRUE(fa.readAll() == fb.readAll()) << f.toStdString();
    }
}

// Migrated folders name their files in upper case; the demo must replace those, not add
// a second file beside them.
TEST(Demo, ReplacesItsTablesWhateverTheCaseOfTheirNames) {
    QTemporaryDir d;
    QString error;
    demo::Options o;
    o.months = 1;
    ASSERT_TRUE(demo::generate(AppDir(d.path()), o, &error)) << error.toStdString();
    QDir data(d.path() + QStringLiteral("/data"));
    ASSERT_TRUE(data.rename(QStringLiteral("kmdmku.dbf"), QStringLiteral("KMDMKU.DBF")));
    ASSERT_TRUE(data.rename(QStringLiteral("2024ye12.dbf"), QStringLiteral("2024YE12.DBF")));
    // This one changes the other way, WZ to wz, so the lookup cannot pass by trying an upper-case
    // name alone.
    ASSERT_TRUE(data.rename(QStringLiteral("2025WZ1.dbf"), QStringLiteral("2025wz1.DBF")));

    // A different scale makes the second set tell itself apart from the first: the material count
    // at the end proves the renamed file was rewritten.
    o.scale = 2;
    ASSERT_TRUE(demo::generate(AppDir(d.path()), o, &error)) << error.toStdString();
    // The name is escaped and anchored, so its dot matches only a dot and longer names do not
    // count. Two matches would mean a second file was added beside the renamed one.
    for (const char* name : {"kmdmku.dbf", "2024ye12.dbf", "2025WZ1.dbf"}) {
        const QStringList same =
            data.entryList(QDir::Files)
                .filter(
                    QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(QString::fromUtf8(name))),
                                       QRegularExpression::CaseInsensitiveOption));
        EXPECT_EQ(same.size(), 1) << name << ": " << same.join(QLatin1Char(' ')).toStdString();
    }
    Table km = openOrDie(data.filePath(QStringLiteral("KMDMKU.DBF")));
    int materials = 0;
    for (int r = 0; r < km.rowCount(); ++r) materials += km.trimmed(r, u"材料编号").size() == 7;
    EXPECT_EQ(materials, demo::materialCount(2));
}

// Each case puts one value out of range and keeps the other two at values that work, so a refusal
// can be traced to that value.
TEST(Demo, RefusesOptionsOutOfRange) {
    struct Case {
        int scale, year, months;
    };
    for (const Case c : {Case{0, 2025, 12}, Case{demo::kMaxScale + 1, 2025, 12}, Case{1, 1999, 12}, Case{1, 2025, 0},
                         Case{1, 2025, demo::kMaxMonths + 1}}) {
        QTemporaryDir d;
        QString error;
        // Filled by position, so this relies on demo::Options declaring scale, year and months in
        // that order.
        demo::Options o{c.scale, c.year, c.months};
        EXPECT_FALSE(demo::generate(AppDir(d.path()), o, &error)) << c.scale << " " << c.year << " " << c.months;
        EXPECT_FALSE(error.isEmpty());
        // The options must be refused before even the data folder is created.
        EXPECT_TRUE(QDir(d.path()).isEmpty()) << "something was written";
    }
}

// Covers zero lines as well, which must still give a table that opens and has the full slip
// structure.
TEST(Demo, SlipFileHasExactlyTheLinesAsked) {
    QTemporaryDir d;
    for (int lines : {0, 1, 3, 2500}) {
        const QString path = d.filePath(QStringLiteral("s%1.dbf").arg(lines));
        QString error;
        ASSERT_TRUE(demo::writeSlipFile(path, lines, 1, &error)) << error.toStdString();
        Table t = openOrDie(path);
        EXPECT_EQ(t.rowCount(), lines);
        const auto want = catalogue::structureOf(PeriodKind::Slip).fields;
        const auto got = t.fieldDefs();
        // Fatal, because the loop indexes got with the positions of want.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].name, want[i].name);
            EXPECT_EQ(got[i].width, want[i].width);
        }
        for (int r = 0; r < t.rowCount(); ++r) EXPECT_FALSE(t.number(r, u"金额").isZero()) << lines << ":" << r;
    }
}

} // namespace
} // namespace tess

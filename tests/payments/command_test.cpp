// SPDX-License-Identifier: GPL-3.0-or-later
// `tessaline settle` and `tessaline arrears`, run as the real binary.

#include "fixture.h"
#include "support/process.h"

using namespace tess;
using namespace paytest;

namespace {

using test::Outcome;

// Runs the subcommand on the fixture's own folder, so a test can open the tables afterwards and
// see what the process wrote there.
Outcome command(const PayFolder& fx, const char* name, const QStringList& args) {
    return test::tessaline(QStringList{QStringLiteral("--app-dir"), fx.dir.root(), QString::fromUtf8(name)} + args);
}

// The order matters: arrears takes the supplied amounts from hfjs, which is empty until settle has
// filled it.
TEST(PaymentCommands, SettleThenArrears) {
    PayFolder fx;
    // Of these three lines only the first ends in hfjs: the second is an issue (支) and the third
    // has no supplier.
    fx.slips(QStringLiteral("2025WZ3.dbf"), {{"A1", "收", "001", "0101001", "4000", "0.25", "1000.00"},
                                             {"A1", "支", "001", "0101001", "4000", "0.1", "400.00"},
                                             {"A2", "收", "", "0101001", "4000", "1", "4000.00"}});
    // The April payment of 50.00 lies after the period asked for, so supplier 001 counts as paid
    // 600.00 and not 650.00.
    fx.rows(u"hysfkku",
            {{"001", "600.00", "2025", "3"}, {"002", "200.00", "2025", "2"}, {"001", "50.00", "2025", "4"}});

    // The month is typed "03" while the slip file is named with a plain 3; both must mean the same
    // month.
    Outcome r = command(fx, "settle", {QStringLiteral("2025"), QStringLiteral("03")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "统计处理完毕");
    EXPECT_EQ(fx.open(u"hfjs").rowCount(), 1);

    r = command(fx, "arrears", {QStringLiteral("2025"), QStringLiteral("3")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Fields are parted by tabs, and an empty short code still takes its place, hence the two tabs
    // after 002. Owed is supplied less paid: 0.00 - 200.00 = -200.00.
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              QStringList({"001\tDF\t1000.00\t600.00\t400.00", "002\t\t0.00\t200.00\t-200.00"}));
    EXPECT_EQ(fx.open(u"hkhz").rowCount(), 2);

    // A month without slip file stops with the screen's message.
    r = command(fx, "settle", {QStringLiteral("2025"), QStringLiteral("04")});
    // A job that cannot run ends with 1 and prints its message, with the month as typed, on
    // standard output; wrong arguments end with 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.trimmed(), "2025年04月 物资库不存在！");
}

// Missing, non-numeric, overlong, negative and out-of-range arguments are all refused alike: code
// 2, an explanation on the error stream and nothing on standard output.
TEST(PaymentCommands, UsageErrors) {
    PayFolder fx;
    const struct {
        const char* name;
        QStringList args;
    } bad[] = {{"settle", {QStringLiteral("2025")}},
               {"settle", {QStringLiteral("20x5"), QStringLiteral("3")}},
               {"settle", {QStringLiteral("../2025"), QStringLiteral("3")}},
               {"settle", {QStringLiteral("2025"), QStringLiteral("123")}},
               {"arrears", {QStringLiteral("1999"), QStringLiteral("3")}},
               {"arrears", {QStringLiteral("2025"), QStringLiteral("-1")}},
               {"arrears", {}}};
    for (const auto& b : bad) {
        const Outcome r = command(fx, b.name, b.args);
        EXPECT_EQ(r.code, 2) << b.name << " " << b.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.out.isEmpty());
    }
    // None of the refused calls may leave a settlement row behind.
    EXPECT_EQ(fx.open(u"hfjs").rowCount(), 0);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Month-end runs of the real binary against each other and against kills: two runs at once,
// a folder held by another copy, and a run killed at any moment.

#include "platform/os/instancelock.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/period.h"
#include "support/folder.h"
#include "support/process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <random>

using namespace tess;

namespace {

const Period kJan{2025, 1}, kFeb{2025, 2}, kMar{2025, 3};

// Materials 0101001…, a January balance for each, and a month of slips: `lines` receipts
// of `qty` each, spread over the materials.
class RunFolder : public ::testing::Test {
protected:
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        std::vector<QStringList> codes;
        std::vector<test::BalanceRow> balances;
        for (int i = 0; i < kMaterials; ++i) {
            const QString code = QStringLiteral("01%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            codes.push_back({code});
            balances.push_back({.code = code, .closeQty = "100"});
        }
        test::fillTable(app, u"kmdmku", codes);
        test::writeBalance(app, kJan, balances);
        test::writeBalance(app, kFeb, balances);
    }

    void writeSlips(const Period& p, int lines, int qty) {
        std::vector<test::SlipLine> out;
        for (int i = 0; i < lines; ++i)
            out.push_back({.slip = QString::number(p.month * 100000 + i),
                           .code = QStringLiteral("01%1").arg(i % kMaterials + 1, 5, 10, QLatin1Char('0')),
                           .team = "1",
                           .dir = "收",
                           .qty = QString::number(qty),
                           .amount = QString::number(qty)});
        test::writeSlips(app, p, out);
    }

    QStringList postArgs(const Period& p) const {
        return {QStringLiteral("--app-dir"), app.root(), QStringLiteral("post"), p.yearText(), p.monthText()};
    }
    void start(QProcess& proc, const QStringList& args) {
        proc.start(QStringLiteral(TESS_BINARY), args);
        ASSERT_TRUE(proc.waitForStarted(10000));
    }

    // The year ledger's lines of a month and the sum of their quantities.
    std::pair<int, Decimal> ledgerMonth(int month) {
        QString e;
        auto t = Table::open(findFile(app.data(), kMar.detailFile()), OpenMode::ReadOnly, &e);
        EXPECT_TRUE(t) << e.toStdString();
        std::pair<int, Decimal> s{0, Decimal()};
        for (int r = 0; t && r < t->rowCount(); ++r) {
            if (t->number(r, u"月份") != Decimal::fromInt(month)) continue;
            ++s.first;
            s.second += t->number(r, u"数量");
        }
        return s;
    }
    // The month's receipts as the balance file has them.
    Decimal balanceReceipts(const Period& p) {
        QString e;
        auto t = Table::open(findFile(app.data(), p.balanceFile()), OpenMode::ReadOnly, &e);
        EXPECT_TRUE(t) << e.toStdString();
        Decimal s;
        for (int r = 0; t && r < t->rowCount(); ++r) s += t->number(r, u"BYSRSL");
        return s;
    }
    QStringList leftovers() {
        QStringList out;
        for (const QString& d : {app.root(), app.data()})
            for (const QString& n : QDir(d).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                if (n.startsWith(QLatin1Char('.')) || n == QLatin1String("tessaline.journal")) out << n;
        return out;
    }

    static constexpr int kMaterials = 300;
    QTemporaryDir tmp;
    AppDir app;
};

TEST_F(RunFolder, TwoPostingsAtOnceBothReachTheYearLedger) {
    writeSlips(kFeb, 3000, 1);
    writeSlips(kMar, 3000, 2);
    // Several rounds: each posting rewrites its month in the same year ledger.
    for (int round = 0; round < 6; ++round) {
        QProcess a, b;
        start(a, postArgs(kFeb));
        start(b, postArgs(kMar));
        ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
        ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
        EXPECT_EQ(ledgerMonth(2), std::make_pair(3000, Decimal::fromInt(3000))) << "round " << round;
        EXPECT_EQ(ledgerMonth(3), std::make_pair(3000, Decimal::fromInt(6000))) << "round " << round;
    }
}

TEST_F(RunFolder, AFolderInUseIsWaitedForAndThenRefused) {
    writeSlips(kMar, 10, 1);
    os::InstanceLock other; // another copy (the GUI) has the folder
    ASSERT_EQ(other.acquireFor(app.root()), os::InstanceLock::Result::Acquired);
    QElapsedTimer t;
    t.start();
    const test::Outcome refused = test::tessaline(postArgs(kMar));
    EXPECT_EQ(refused.code, 1);
    EXPECT_GE(t.elapsed(), 3000) << "a second copy waits a few seconds first";
    EXPECT_TRUE(refused.err.contains(QStringLiteral("正被另一个程序使用"))) << refused.err.toStdString();
    EXPECT_FALSE(fileExists(app.data(), kMar.balanceFile()));

    // A copy that lets go within the wait is waited for.
    QProcess waiting;
    start(waiting, postArgs(kMar));
    QThread::msleep(500);
    other.release();
    ASSERT_TRUE(waiting.waitForFinished(30000));
    EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAllStandardError().toStdString();
    EXPECT_EQ(ledgerMonth(3).first, 10);
}

// A backup writes its target from the folder: it waits for the folder like any writer, so it
// never copies the balance of one posting beside the ledger of another.
TEST_F(RunFolder, ABackupTakesTheFolderLikeAWriter) {
    writeSlips(kMar, 10, 1);
    const QString usb = tmp.filePath("usb");
    ASSERT_TRUE(QDir().mkpath(usb));
    const QStringList args{"--app-dir", app.root(), "backup", "2025", "3", usb};
    os::InstanceLock other;
    ASSERT_EQ(other.acquireFor(app.root()), os::InstanceLock::Result::Acquired);
    const test::Outcome refused = test::tessaline(args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("正被另一个程序使用"))) << refused.err.toStdString();
    EXPECT_TRUE(QDir(usb).isEmpty());
    other.release();
    const test::Outcome done = test::tessaline(args);
    EXPECT_EQ(done.code, 0) << done.err.toStdString();
    EXPECT_EQ(done.out.trimmed(),
              QStringLiteral("数据备份成功！已备份到 %1（1 个文件）").arg(QDir(usb).canonicalPath()));
}

// A posting killed at a random moment leaves the month's balance and the year ledger both as
// they were or both as the run made them, once the next run has tidied the folder; and no
// temporary file stays behind.
TEST_F(RunFolder, APostingKilledAtAnyMomentLeavesBalanceAndLedgerInStep) {
    // A large year ledger, so writing it is a good part of each run.
    writeSlips(kFeb, 100000, 1);
    ASSERT_EQ(test::tessaline(postArgs(kFeb)).code, 0);
    writeSlips(kMar, 2000, 1);
    ASSERT_EQ(test::tessaline(postArgs(kMar)).code, 0);
    // How long a whole run takes here, so the kills fall inside one.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(test::tessaline(postArgs(kMar)).code, 0);
    const int runMs = std::max<int>(int(clock.elapsed()), 20);
    std::mt19937 random(20251221);
    int qty = 1;
    for (int round = 0; round < 12; ++round) {
        qty = qty == 1 ? 2 : 1;
        writeSlips(kMar, 2000, qty);
        QProcess p;
        start(p, postArgs(kMar));
        QThread::msleep(std::uniform_int_distribution<int>(runMs / 4, runMs)(random));
        p.kill();
        p.waitForFinished(10000);
        const test::Outcome tidy = test::tessaline({QStringLiteral("--app-dir"), app.root(), QStringLiteral("check")});
        EXPECT_EQ(tidy.code, 0) << "round " << round << ": " << tidy.out.toStdString();
        const Decimal receipts = balanceReceipts(kMar);
        EXPECT_TRUE(receipts == Decimal::fromInt(2000) || receipts == Decimal::fromInt(4000)) << receipts.toString();
        EXPECT_EQ(ledgerMonth(3).second.toString(), receipts.toString())
            << "round " << round << ": balance and ledger from different runs";
        EXPECT_EQ(leftovers(), QStringList()) << "round " << round;
    }
}

} // namespace

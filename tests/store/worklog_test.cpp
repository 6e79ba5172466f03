// SPDX-License-Identifier: GPL-3.0-or-later
// The log of a working table's unfinished work: what a crash leaves on disk is what was typed.

#include "store/worklog.h"

#include "store/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using tess::AppDir;
using tess::Decimal;
using tess::FieldType;
using tess::Period;
using tess::Table;
using tess::WorkLog;

namespace {

Table lines(int rows) {
    Table t({{QStringLiteral("料单编号"), FieldType::Char, 6, 0}, {QStringLiteral("数量"), FieldType::Numeric, 12, 3}});
    for (int r = 0; r < rows; ++r) {
        const int row = t.appendBlank();
        t.setText(row, 0, QStringLiteral("A%1").arg(r), nullptr);
        t.setNumber(row, 1, Decimal::fromInt(r), nullptr);
    }
    return t;
}

// Every record, delete mark included.
std::vector<std::string> records(const Table& t) {
    std::vector<std::string> out;
    for (int r = 0; r < t.rowCount(); ++r) out.emplace_back(t.record(r));
    return out;
}

class WorkLogTest : public ::testing::Test {
protected:
    // What the next run finds: a log opened afresh, the lines read back into a table.
    std::vector<std::string> recovered(const Period& p) {
        WorkLog next(dir, QStringLiteral("wzku"));
        Table into = lines(0);
        QString e;
        EXPECT_TRUE(next.recover(p, into, &e)) << e.toStdString();
        return records(into);
    }
    QStringList files() const {
        return QDir(WorkLog::folder(dir)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString logFile() const {
        for (const QString& f : files())
            if (f.endsWith(QLatin1String(".log"))) return QDir(WorkLog::folder(dir)).filePath(f);
        return {};
    }

    QTemporaryDir tmp;
    AppDir dir{tmp.path()};
    const Period march{2025, 3};
};

TEST_F(WorkLogTest, EditsMarksAndNewRowsSurviveACrash) {
    Table t = lines(3);
    QString e;
    {
        WorkLog log(dir, QStringLiteral("wzku"));
        ASSERT_TRUE(log.begin({QStringLiteral("slips.entry"), march}, t, &e)) << e.toStdString();
        t.setNumber(1, 1, Decimal::fromInt(42), nullptr);
        ASSERT_TRUE(log.flush(t, &e)) << e.toStdString();
        t.setDeleted(2, true);
        const int r = t.appendBlank();
        t.setText(r, 0, QStringLiteral("B9"), nullptr);
        ASSERT_TRUE(log.flush(t, &e)) << e.toStdString();
        // Nothing changed: nothing is written.
        const qint64 before = log.logBytes();
        ASSERT_TRUE(log.flush(t, &e));
        EXPECT_EQ(log.logBytes(), before);
    } // the screen is gone without "结束"
    WorkLog next(dir, QStringLiteral("wzku"));
    const auto owner = next.unfinished(march);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->screen, "slips.entry");
    EXPECT_FALSE(next.unfinished({2025, 4}));
    const auto got = recovered(march);
    EXPECT_EQ(got, records(t));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2][0], '*');
}

TEST_F(WorkLogTest, ABatchTheCrashCutShortIsDroppedAndTheOnesBeforeItStand) {
    Table t = lines(2);
    QString e;
    WorkLog log(dir, QStringLiteral("wzku"));
    ASSERT_TRUE(log.begin({QStringLiteral("slips.entry"), march}, t, &e));
    t.setNumber(0, 1, Decimal::fromInt(7), nullptr);
    ASSERT_TRUE(log.flush(t, &e));
    const auto afterFirst = records(t);
    t.setNumber(1, 1, Decimal::fromInt(8), nullptr);
    ASSERT_TRUE(log.flush(t, &e));
    const QString path = logFile();
    ASSERT_FALSE(path.isEmpty());
    const qint64 whole = QFileInfo(path).size();
    for (const qint64 cut : {qint64(1), qint64(9), qint64(20)}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(QFile::resize(path, whole - cut));
        EXPECT_EQ(recovered(march), afterFirst);
    }
    // A flipped byte inside the last batch is found by its checksum.
    ASSERT_TRUE(QFile::resize(path, whole));
    t.setNumber(1, 1, Decimal::fromInt(8), nullptr);
    ASSERT_TRUE(log.flush(t, &e));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() - 3);
    f.write("x");
    f.close();
    EXPECT_EQ(recovered(march), afterFirst);
}

TEST_F(WorkLogTest, RemovedRowsStartANewBaseAndEndLeavesNothing) {
    Table t = lines(3);
    QString e;
    WorkLog log(dir, QStringLiteral("wzku"));
    ASSERT_TRUE(log.begin({QStringLiteral("slips.entry"), march}, t, &e));
    t.setDeleted(0, true);
    ASSERT_TRUE(t.pack(&e));
    ASSERT_TRUE(log.flush(t, &e));
    EXPECT_EQ(recovered(march), records(t));
    EXPECT_EQ(files().size(), 3) << files().join(QLatin1Char(' ')).toStdString(); // one session, one base, one log
    ASSERT_TRUE(log.end(&e));
    EXPECT_TRUE(files().isEmpty()) << files().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(WorkLog(dir, QStringLiteral("wzku")).unfinished(march));
}

TEST_F(WorkLogTest, BeginReplacesTheUnfinishedWorkOfThatPeriodOnlyAndMoveToFollowsThePeriod) {
    Table a = lines(1), b = lines(2);
    QString e;
    {
        WorkLog log(dir, QStringLiteral("wzku"));
        ASSERT_TRUE(log.begin({QStringLiteral("slips.entry"), {2025, 2}}, a, &e));
    }
    WorkLog log(dir, QStringLiteral("wzku"));
    ASSERT_TRUE(log.begin({QStringLiteral("slips.adjust"), march}, b, &e));
    // Work being recorded now is not left over; the other month's still is.
    EXPECT_FALSE(log.unfinished(march));
    EXPECT_TRUE(log.unfinished({2025, 2}));
    ASSERT_TRUE(log.moveTo({2025, 5}, &e));
    WorkLog next(dir, QStringLiteral("wzku"));
    EXPECT_FALSE(next.unfinished(march));
    ASSERT_TRUE(next.unfinished({2025, 5}));
    EXPECT_EQ(next.unfinished({2025, 5})->screen, "slips.adjust");
    EXPECT_EQ(recovered({2025, 5}), records(b));
    EXPECT_EQ(recovered({2025, 2}), records(a));
    // Another table's work is its own.
    EXPECT_FALSE(WorkLog(dir, QStringLiteral("yeku")).unfinished({2025, 2}));
}

// What the month file was when the work began is noted; any change since shows, even one of
// the same size, and so does a file made or removed since.
TEST_F(WorkLogTest, ATargetChangedSinceTheWorkBeganIsTold) {
    const QString month = QDir(tmp.path()).filePath(QStringLiteral("2025WZ3.dbf"));
    auto write = [&](const QByteArray& bytes) {
        QFile f(month);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const struct {
        const char* what;
        std::optional<QByteArray> atBegin, atRecovery;
        bool changed;
    } cases[] = {
        {"the same", "slips-1", "slips-1", false},     {"same size, other bytes", "slips-1", "slips-2", true},
        {"longer", "slips-1", "slips-12", true},       {"removed since", "slips-1", std::nullopt, true},
        {"made since", std::nullopt, "slips-1", true}, {"none then or now", std::nullopt, std::nullopt, false},
    };
    const Period p{2025, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(month);
        if (c.atBegin) write(*c.atBegin);
        {
            WorkLog log(dir, QStringLiteral("wzku"));
            Table t = lines(2);
            QString e;
            ASSERT_TRUE(log.begin({QStringLiteral("slips.entry"), p}, t, &e, month)) << e.toStdString();
        }
        QFile::remove(month);
        if (c.atRecovery) write(*c.atRecovery);
        WorkLog next(dir, QStringLiteral("wzku"));
        ASSERT_TRUE(next.unfinished(p));
        EXPECT_EQ(next.targetChanged(p, month), c.changed);
    }
    // Work that noted no target is never said to be changed.
    {
        WorkLog log(dir, QStringLiteral("wzku"));
        Table t = lines(2);
        QString e;
        ASSERT_TRUE(log.begin({QStringLiteral("slips.entry"), p}, t, &e));
    }
    write("other");
    EXPECT_FALSE(WorkLog(dir, QStringLiteral("wzku")).targetChanged(p, month));
}

TEST_F(WorkLogTest, ATableOfOtherFieldsIsNotFilledFromTheLog) {
    Table t = lines(2);
    QString e;
    {
        WorkLog log(dir, QStringLiteral("wzku"));
        ASSERT_TRUE(log.begin({QStringLiteral("slips.entry"), march}, t, &e));
    }
    Table other({{QStringLiteral("料单编号"), FieldType::Char, 8, 0}});
    other.appendBlank();
    WorkLog next(dir, QStringLiteral("wzku"));
    EXPECT_FALSE(next.recover(march, other, &e));
    EXPECT_TRUE(e.startsWith(QStringLiteral("上次未结束的录入无法恢复"))) << e.toStdString();
    EXPECT_EQ(other.rowCount(), 1);
}

// A writer killed at random moments: what is found afterwards is the table as it stood after
// some whole flush, never a mixture.
TEST_F(WorkLogTest, AWriterKilledAnywhereLeavesTheStateOfAWholeFlush) {
    constexpr int kRows = 50;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Table t = lines(kRows);
            WorkLog log(dir, QStringLiteral("wzku"));
            if (!log.begin({QStringLiteral("slips.entry"), march}, t, nullptr)) ::_exit(1);
            // Flush i sets row i % kRows to i, and row (i + 1) % kRows to -i: two rows per flush.
            for (int i = 1;; ++i) {
                t.setNumber(i % kRows, 1, Decimal::fromInt(i), nullptr);
                t.setNumber((i + 1) % kRows, 1, Decimal::fromInt(-i), nullptr);
                if (!log.flush(t, nullptr)) ::_exit(1);
            }
        }
        ::usleep(useconds_t(20000 + 15000 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        WorkLog next(dir, QStringLiteral("wzku"));
        if (!next.unfinished(march)) continue; // killed before the work had begun
        Table got = lines(0);
        QString e;
        ASSERT_TRUE(next.recover(march, got, &e)) << e.toStdString();
        ASSERT_EQ(got.rowCount(), kRows);
        // Flush k leaves one negative figure, -k; every row must be as flush k left it.
        qint64 k = 0;
        for (int r = 0; r < kRows; ++r) k = std::max<qint64>(k, -std::stoll(got.number(r, 1).toString(0)));
        Table want = lines(kRows);
        for (int i = 1; i <= k; ++i) {
            want.setNumber(i % kRows, 1, Decimal::fromInt(i), nullptr);
            want.setNumber((i + 1) % kRows, 1, Decimal::fromInt(-i), nullptr);
        }
        EXPECT_EQ(records(got), records(want)) << "after flush " << k;
    }
}

TEST(TableWatch, ReportsTheRowsChangedSinceLastAskedAndWhenRowsWereRemoved) {
    Table t = lines(4);
    t.watchChanges();
    bool reshaped = true;
    EXPECT_TRUE(t.takeChanges(&reshaped).empty());
    EXPECT_FALSE(reshaped);
    t.setNumber(2, 1, Decimal::fromInt(1), nullptr);
    t.setDeleted(0, true);
    t.setNumber(2, 1, Decimal::fromInt(2), nullptr);
    t.appendBlank(2);
    EXPECT_EQ(t.takeChanges(&reshaped), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_FALSE(reshaped);
    t.setNumberAll(1, Decimal::fromInt(0), nullptr);
    EXPECT_EQ(t.takeChanges(&reshaped).size(), 6u);
    Table more = lines(3);
    ASSERT_TRUE(t.appendFrom(more, nullptr));
    EXPECT_EQ(t.takeChanges(&reshaped), (std::vector<int>{6, 7, 8}));
    ASSERT_TRUE(t.pack(nullptr));
    t.takeChanges(&reshaped);
    EXPECT_TRUE(reshaped);
}

// Large appends lay rows out on all cores, past the row-by-row setters: each new row is still a change.
TEST(TableWatch, ALargeAppendReportsEveryNewRow) {
    Table t = lines(2);
    t.watchChanges();
    Table many = lines(0);
    many.appendBlank(70000); // past the size appended on all cores
    ASSERT_TRUE(t.appendFrom(many, nullptr));
    bool reshaped = true;
    const std::vector<int> got = t.takeChanges(&reshaped);
    ASSERT_EQ(got.size(), 70000u);
    EXPECT_EQ(got.front(), 2);
    EXPECT_EQ(got.back(), 70001);
    EXPECT_FALSE(reshaped);
}

} // namespace

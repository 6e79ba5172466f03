// SPDX-License-Identifier: GPL-3.0-or-later
// Large tables opened for reading only are read in place from their files: they must read as a
// copy would, survive the file being truncated under them, and take changes as a copy would.

#include "store/mappedfile.h"
#include "store/table.h"
#include "support/seams.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tess;

namespace {

constexpr int kRows = 50000; // three megabytes: handed over in more than one piece

// The tests address these fields by position, so their order is part of the contract. The decimals
// of fields 3 and 4 match the scales of the figures SetUp stores, which is why those figures read
// back unrounded.
std::vector<FieldDef> lineFields() {
    return {{"日期", FieldType::Date, 8, 0},
            {"材料编号", FieldType::Char, 7, 0},
            {"摘要", FieldType::Char, 20, 0},
            {"数量", FieldType::Numeric, 12, 3},
            {"金额", FieldType::Numeric, 14, 2}};
}

// A file that cannot be opened reads as empty, so a comparison with the bytes of a real table then
// fails.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Every row's bytes, as the table holds them.
QByteArray rowBytes(const Table& t) {
    // Rows marked deleted are included along with their mark. Two tables therefore compare equal
    // only if marks, row order and stored bytes agree.
    QByteArray out;
    for (int r = 0; r < t.rowCount(); ++r) {
        out += t.isDeleted(r) ? '*' : ' ';
        for (int f = 0; f < t.fieldCount(); ++f) {
            const std::string_view b = t.bytes(r, f);
            out.append(b.data(), qsizetype(b.size()));
        }
    }
    return out;
}

// How long Linux lets a lease holder keep another program waiting; 45 is the kernel's default,
// used when the setting cannot be read. The truncation test allows half of it, and the division
// drops the fraction: 45 / 2 is 22 seconds.
int leaseBreakSeconds() {
    QFile f(QStringLiteral("/proc/sys/fs/lease-break-time"));
    if (!f.open(QIODevice::ReadOnly)) return 45;
    return f.readAll().trimmed().toInt();
}

class MappedTable : public ::testing::Test {
protected:
    void SetUp() override {
        tess::test::afterTest([least = MappedFile::leastSize()] { MappedFile::setLeastSize(least); });
        MappedFile::setLeastSize(0);
        path_ = dir_.filePath(QStringLiteral("2025MXKU.DBF"));
        Table t(lineFields());
        QString e;
        t.appendBlank(kRows);
        for (int r = 0; r < kRows; ++r) {
            ASSERT_TRUE(t.setDate(r, 0, QDate(2025, 1 + r % 12, 1 + r % 28), &e));
            ASSERT_TRUE(t.setText(r, 1, QString::number(1010000 + r % 5000), &e));
            ASSERT_TRUE(t.setText(r, 2, QStringLiteral("领用%1").arg(r), &e));
            ASSERT_TRUE(t.setNumber(r, 3, Decimal(r * 7 + 1, 3), &e));
            ASSERT_TRUE(t.setNumber(r, 4, Decimal(-r * 113, 2), &e));
            if (r % 97 == 0) t.setDeleted(r, true);
        }
        ASSERT_TRUE(t.saveAs(path_, &e)) << e.toStdString();
        expected_ = rowBytes(t);
        file_ = readAll(path_);
    }

    // The file opened read-only and read in place; skips where this file system is not mapped.
    std::optional<Table> openMapped() {
        QString e;
        auto t = Table::openInPlace(path_, &e);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. ASSERT_MAPPED
        // in the caller stops the test when the result is empty.
        EXPECT_TRUE(t) << e.toStdString();
        return t;
    }

    QTemporaryDir dir_;
    QString path_;
    QByteArray expected_, file_;
};

#define ASSERT_MAPPED(t)                                                                   \
    do {                                                                                   \
        ASSERT_TRUE(t);                                                                    \
        if (!(t)->isMapped()) GTEST_SKIP() << "tables on this file system are not mapped"; \
    } while (0)

TEST_F(MappedTable, ReadsAsACopyWouldWhetherMappedOrNot) {
    struct Case {
        const char* name;
        std::uint64_t least;
        bool writerOpen; // someone has the file open for writing: no lease
        bool plainOpen;  // open(), which always copies
        bool mapped;
    };
    const Case cases[] = {
        {"large, nobody writing", 0, false, false, true},
        {"open for writing elsewhere", 0, true, false, false},
        {"too small to be worth it", std::uint64_t(1) << 40, false, false, false},
        {"opened to be changed", 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MappedFile::setLeastSize(c.least);
        const int writer = c.writerOpen ? ::open(QFile::encodeName(path_).constData(), O_WRONLY) : -1;
        QString e;
        auto t = c.plainOpen ? Table::open(path_, OpenMode::ReadOnly, &e) : Table::openInPlace(path_, &e);
        if (writer >= 0) ::close(writer);
        ASSERT_TRUE(t) << e.toStdString();
        if (c.mapped && !t->isMapped()) GTEST_SKIP() << "tables on this file system are not mapped";
        EXPECT_EQ(t->isMapped(), c.mapped);
        EXPECT_EQ(t->rowCount(), kRows);
        EXPECT_EQ(rowBytes(*t), expected_);
        EXPECT_EQ(t->text(kRows - 1, 2), QStringLiteral("领用%1").arg(kRows - 1));
        EXPECT_EQ(t->number(5, 4), Decimal(-5 * 113, 2));
        // Written out again, it is the same file.
        ASSERT_TRUE(t->saveAs(dir_.filePath("again.dbf"), &e)) << e.toStdString();
        EXPECT_EQ(readAll(dir_.filePath("again.dbf")), file_);
    }
}

TEST_F(MappedTable, AFileTruncatedUnderItStillReadsWhatItHeld) {
    struct Case {
        const char* name;
        bool byName; // truncate(2) on the path, not an open for writing
    };
    for (const Case& c : {Case{"opened for writing, truncated and written", false}, Case{"truncated by name", true}}) {
        SCOPED_TRACE(c.name);
        auto t = openMapped();
        ASSERT_MAPPED(t);
        // A reader goes over the rows all along, as a grid would while the file changes.
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0}, passes{0};
        std::thread reader([&] {
            const Table& ct = *t;
            while (!stop) {
                if (rowBytes(ct) != expected_) ++wrong;
                ++passes;
            }
        });
        while (passes == 0) std::this_thread::yield();

        const QByteArray native = QFile::encodeName(path_);
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.byName) _exit(::truncate(native.constData(), 0) == 0 ? 0 : 1);
            const int fd = ::open(native.constData(), O_WRONLY | O_TRUNC);
            if (fd < 0) _exit(1);
            const bool wrote = ::write(fd, "junk", 4) == 4;
            _exit(wrote ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const auto took = std::chrono::steady_clock::now() - started;
        const int before = passes;
        while (passes < before + 2) std::this_thread::yield(); // reads after the truncation too
        stop = true;
        reader.join();

        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the other program's write should go through";
        EXPECT_EQ(readAll(path_).size(), c.byName ? 0 : 4);
        // Held only while the table's rows were copied, not until the kernel gave up on us.
        EXPECT_LT(took, std::chrono::seconds(leaseBreakSeconds()) / 2);
        EXPECT_FALSE(t->isMapped());
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(rowBytes(*t), expected_);

        QString e;
        ASSERT_TRUE(t->saveAs(dir_.filePath("kept.dbf"), &e)) << e.toStdString();
        EXPECT_EQ(readAll(dir_.filePath("kept.dbf")), file_);
        // The file as it was, for the next case.
        ASSERT_TRUE(QFile::remove(path_));
        ASSERT_TRUE(QFile::rename(dir_.filePath("kept.dbf"), path_));
    }
}

TEST_F(MappedTable, ChangesInMemoryWorkAsOnACopyAndLeaveTheFile) {
    QString e;
    struct Case {
        const char* name;
        std::function<bool(Table&)> change;
        std::function<void(const Table&)> check;
    };
    const Case cases[] = {
        {"set a text", [&](Table& t) { return t.setText(3, 2, u"改过", &e); },
         [](const Table& t) {
             EXPECT_EQ(t.text(3, 2), QStringLiteral("改过"));
             EXPECT_EQ(t.text(4, 2), QStringLiteral("领用4"));
         }},
        {"mark a row",
         [](Table& t) {
             t.setDeleted(1, true);
             return true;
         },
         [](const Table& t) { EXPECT_TRUE(t.isDeleted(1)); }},
        {"append", [&](Table& t) { return t.setText(t.appendBlank(), 2, u"新行", &e); },
         [](const Table& t) {
             ASSERT_EQ(t.rowCount(), kRows + 1);
             EXPECT_EQ(t.text(kRows, 2), QStringLiteral("新行"));
             EXPECT_EQ(t.text(kRows - 1, 2), QStringLiteral("领用%1").arg(kRows - 1));
         }},
        {"pack", [&](Table& t) { return t.pack(&e); },
         [](const Table& t) {
             EXPECT_EQ(t.rowCount(), kRows - (kRows + 96) / 97);
             EXPECT_EQ(t.text(0, 2), QStringLiteral("领用1"));
         }},
        {"remove rows",
         [&](Table& t) {
             std::vector<char> w(kRows, 0);
             w[0] = 1;
             return t.removeRows(w, &e);
         },
         [](const Table& t) { EXPECT_EQ(t.text(0, 2), QStringLiteral("领用1")); }},
        {"zap and append", [&](Table& t) { return t.zap(&e) && t.setText(t.appendBlank(), 2, u"新行", &e); },
         [](const Table& t) {
             ASSERT_EQ(t.rowCount(), 1);
             EXPECT_EQ(t.text(0, 2), QStringLiteral("新行"));
             EXPECT_EQ(t.text(0, 1), QString());
         }},
        {"one figure into every row", [&](Table& t) { return t.setNumberAll(4, Decimal(5, 0), &e); },
         [](const Table& t) { EXPECT_EQ(t.number(kRows - 1, 4), Decimal(500, 2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = openMapped();
        ASSERT_MAPPED(t);
        ASSERT_TRUE(c.change(*t)) << e.toStdString();
        EXPECT_FALSE(t->isMapped());
        c.check(*t);
        EXPECT_FALSE(t->save(&e)) << "a table opened read-only is never written back";
        EXPECT_EQ(readAll(path_), file_);
    }
}

TEST_F(MappedTable, RowsSetSideBySideOnAMappedTable) {
    auto t = openMapped();
    ASSERT_MAPPED(t);
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    // Thread k takes rows k, k + 4, k + 8 and so on, so no row is written twice while neighbouring
    // rows belong to different threads. The table is still mapped when they start, so the move to
    // memory happens with all of them at work.
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            // One message string per thread, since a QString must not be written by two at once.
            QString e;
            for (int r = k; r < kRows; r += 4) {
                if (t->number(r, 3) != Decimal(r * 7 + 1, 3) || !t->setNumber(r, 4, Decimal(r, 0), &e)) ++failed;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failed, 0);
    // ASSERT stops at the first wrong row instead of reporting up to 50000 of them.
    for (int r = 0; r < kRows; ++r) ASSERT_EQ(t->number(r, 4), Decimal(r, 0)) << r;
    EXPECT_EQ(readAll(path_), file_);
}

TEST_F(MappedTable, OpeningForWritingHereWaitsForTheHandOverAndNeitherSeesTheOther) {
    auto reading = openMapped();
    ASSERT_MAPPED(reading);
    QString e;
    auto writing = Table::open(path_, OpenMode::Exclusive, &e);
    ASSERT_TRUE(writing) << e.toStdString();
    // Checked straight after the open: the rows must be in memory before the writer can save over
    // the file.
    EXPECT_FALSE(reading->isMapped());
    ASSERT_TRUE(writing->setText(0, 2, u"过帐后", &e));
    ASSERT_TRUE(writing->save(&e)) << e.toStdString();
    // The earlier reader keeps the old rows even after the save, while a table opened from now on
    // gets the new text.
    EXPECT_EQ(rowBytes(*reading), expected_);
    auto again = Table::open(path_, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(again) << e.toStdString();
    EXPECT_EQ(again->text(0, 2), QStringLiteral("过帐后"));
}

// A table opened for sole use in place: locked as open() would lock it, and its rows written on
// in runs, straight from the file, with rows of another table, as one table saved.
TEST_F(MappedTable, ASoleUseInPlaceIsLockedAndItsRowsGoOnInRuns) {
    QString e;
    auto t = Table::openInPlace(path_, OpenMode::Exclusive, &e);
    ASSERT_MAPPED(t);
    EXPECT_FALSE(Table::openInPlace(path_, OpenMode::Shared, &e)); // opening for writing would end the lease
    EXPECT_EQ(rowBytes(*t), expected_);

    Table added = t->emptyCopy();
    added.appendBlank(2);
    ASSERT_TRUE(added.setText(1, 1, QStringLiteral("9990001"), &e));
    const std::size_t length = std::size_t(t->recordLength());
    const QString runs = dir_.filePath(QStringLiteral("runs.dbf")), whole = dir_.filePath(QStringLiteral("whole.dbf"));
    ASSERT_TRUE(t->saveRecordsAs(
        runs,
        {std::string_view(t->record(0).data(), 10 * length), std::string_view(t->record(200).data(), 300 * length),
         std::string_view(added.record(0).data(), 2 * length)},
        &e))
        << e.toStdString();
    EXPECT_TRUE(t->isMapped()); // nothing was copied

    std::vector<int> rows;
    for (int r = 0; r < 10; ++r) rows.push_back(r);
    for (int r = 200; r < 500; ++r) rows.push_back(r);
    Table expected = t->picked(rows);
    ASSERT_TRUE(expected.appendFrom(added, &e));
    ASSERT_TRUE(expected.saveAs(whole, &e));
    EXPECT_EQ(readAll(runs), readAll(whole));
    // A piece that is not whole records is refused, and nothing written.
    EXPECT_FALSE(t->saveRecordsAs(runs, {std::string_view(t->record(0).data(), length + 1)}, &e));
    EXPECT_EQ(readAll(runs), readAll(whole));
}

// A table to be filled anew: locked, its fields read, its rows never, so rows no reader would
// take do not stop it; the file stays as it was until the table is saved.
TEST_F(MappedTable, ATableToBeFilledAnewNeverReadsItsRows) {
    QByteArray damaged = file_;
    const int header = int(damaged.size() - 1 - qsizetype(kRows) * (1 + 8 + 7 + 20 + 12 + 14));
    damaged[header + 1 + 8 + 7 + 20 + 5] = 'x'; // the first row's quantity
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    QString e;
    EXPECT_FALSE(Table::open(path_, OpenMode::Exclusive, &e));
    auto t = Table::openEmptied(path_, &e);
    ASSERT_TRUE(t) << e.toStdString();
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(t->fieldCount(), 5);
    EXPECT_FALSE(Table::open(path_, OpenMode::Shared, &e));
    EXPECT_EQ(readAll(path_), damaged);
    t->appendBlank(1);
    ASSERT_TRUE(t->setText(0, 1, QStringLiteral("0101001"), &e));
    ASSERT_TRUE(t->save(&e)) << e.toStdString();
    t.reset();
    auto back = Table::open(path_, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(back) << e.toStdString();
    EXPECT_EQ(back->rowCount(), 1);
}

} // namespace

namespace {

// Resident kilobytes of this process's mappings of `path`.
long residentKb(const QString& path) {
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    long kb = 0;
    bool ours = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.contains('-'))
            ours = line.endsWith(QFile::encodeName(path));
        else if (ours && line.startsWith("Rss:"))
            kb += line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return kb;
}

// Pages let go are read again as they were; once the rows are the program's own, nothing is let
// go (it would lose them).
TEST_F(MappedTable, PagesLetGoReadAgainAndOwnRowsStay) {
    auto t = openMapped();
    ASSERT_MAPPED(t);
    ASSERT_EQ(rowBytes(*t), expected_);
    const long before = residentKb(path_);
    ASSERT_GT(before, 2000);
    t->dropResidentPages();
    EXPECT_LT(residentKb(path_), before / 4);
    EXPECT_EQ(rowBytes(*t), expected_);

    QString e;
    ASSERT_TRUE(t->setText(1, 2, QStringLiteral("改过"), &e)) << e.toStdString();
    ASSERT_FALSE(t->isMapped());
    t->dropResidentPages();
    EXPECT_EQ(t->trimmed(1, 2), QStringLiteral("改过"));
    EXPECT_EQ(t->trimmed(kRows - 1, 2), QStringLiteral("领用%1").arg(kRows - 1));
    EXPECT_EQ(rowBytes(*t).mid(rowBytes(*t).size() / 2), expected_.mid(expected_.size() / 2));
}

} // namespace

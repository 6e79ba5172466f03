// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/catalogue.h"
#include "store/files.h"
#include "store/period.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tess;

namespace {

// Opening for writing empties a file that already exists. A failed ASSERT returns from this helper
// alone; the calling test goes on, marked as failed.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Period, FileNamesFromTheBoxes) {
    struct Case {
        const char* year;
        const char* month;
        const char* slip;
        const char* balance;
        const char* prevBalance;
        const char* prevSummary;
    };
    // Month "03" and "3" give the same names, as the number goes in without padding. January steps
    // back to December of the year before, and those two names are expected in capitals
    // (2005YE12.DBF), unlike the ones within a year (2006ye11.dbf).
    const Case cases[] = {
        {"2005", "03", "2005WZ3.dbf", "2005ye3.dbf", "2005ye2.dbf", "2005hz2.dbf"},
        {" 2005 ", "3", "2005WZ3.dbf", "2005ye3.dbf", "2005ye2.dbf", "2005hz2.dbf"},
        {"2006", "1", "2006WZ1.dbf", "2006ye1.dbf", "2005YE12.DBF", "2005HZ12.DBF"},
        {"2006", "12", "2006WZ12.dbf", "2006ye12.dbf", "2006ye11.dbf", "2006hz11.dbf"},
    };
    for (const Case& c : cases) {
        const auto p = Period::fromBoxes(c.year, c.month);
        ASSERT_TRUE(p) << c.year << "/" << c.month;
        EXPECT_EQ(p->slipFile(), c.slip);
        EXPECT_EQ(p->balanceFile(), c.balance);
        EXPECT_EQ(p->previousBalanceFile(), c.prevBalance);
        EXPECT_EQ(p->previousSummaryFile(), c.prevSummary);
    }
    EXPECT_EQ(Period::fromBoxes("2005", "03")->detailFile(), "2005MXKU.DBF");
    EXPECT_EQ(Period::fromBoxes("2005", "03")->summaryFile(), "2005hz3.dbf");
    // The number is year times 100 plus month: 2005 * 100 + 3 = 200503.
    EXPECT_EQ(Period::fromBoxes("2005", "3")->number(), 200503);
    // The refused texts are a year before 2000, months on either side of 1 to 12, an empty or
    // non-numeric month, and years that are not four digits.
    for (auto [y, m] : {std::pair{"1999", "1"},
                        {"2005", "0"},
                        {"2005", "13"},
                        {"2005", ""},
                        {"2005", "x"},
                        {"205", "1"},
                        {"20a5", "1"}})
        EXPECT_FALSE(Period::fromBoxes(y, m)) << y << "/" << m;
    // The lower edge: 2000 is accepted where 1999 was refused above.
    EXPECT_TRUE(Period::fromBoxes("2000", "1"));
}

// Messages quote the period as it was typed; the typing is no part of which month it is.
TEST(Files, PeriodKeepsTheTextAsTyped) {
    const auto typed = Period::fromBoxes("2005", "03");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->yearAsTyped() + "/" + typed->monthAsTyped(), "2005/03");
    // Typed as "03" on one side and made from the number 3 on the other, the two are still equal.
    EXPECT_EQ(*typed, (Period{2005, 3}));
    EXPECT_EQ((Period{2005, 3}).monthAsTyped(), "3") << "a period made from numbers quotes them";
    // Unlike `fromBoxes`, `typed` refuses nothing: the short year becomes 205 and the empty month
    // 0, so its numbers may name no real month. The leading space survives in the quoted text.
    const Period unchecked = Period::typed(" 205", "");
    EXPECT_EQ(std::pair(unchecked.year, unchecked.month), std::pair(205, 0));
    EXPECT_EQ(unchecked.yearAsTyped() + "/" + unchecked.monthAsTyped(), " 205/") << "an empty box is quoted empty";
    EXPECT_EQ(Period::typed(QString(), QString()).yearAsTyped(), "");
}

// The last lookup spells a path that leads back to the very file created here, so its empty answer
// comes from refusing the climb and not from a missing file.
TEST(Files, NamesAreFoundWithoutRegardToCase) {
    QTemporaryDir dir;
    touch(dir.filePath("2005YE3.DBF"));
    // The answer carries the spelling on disk, not the one asked for.
    EXPECT_EQ(QFileInfo(findFile(dir.path(), "2005ye3.dbf")).fileName(), "2005YE3.DBF");
    EXPECT_TRUE(fileExists(dir.path(), "2005Ye3.Dbf"));
    EXPECT_FALSE(fileExists(dir.path(), "2005ye4.dbf"));
    // Names never climb out of their folder.
    EXPECT_TRUE(findFile(dir.path(), "../" + QFileInfo(dir.path()).fileName() + "/2005YE3.DBF").isEmpty());
}

TEST(Files, PatternsMatchLikeTheOldFileCommands) {
    struct Case {
        NamePattern pattern;
        const char* name;
        bool match;
    };
    const QString year = "2005";
    // Before the dot, each `one()` may also match nothing, so two of them accept "ye", "ye3" and
    // "ye12" but not "ye123". `text()` matches its characters literally though without regard to
    // case, whereas `glob()` gives the star its wildcard meaning.
    const Case cases[] = {
        {NamePattern().text(year).text("ye").one().one().text(".").any(), "2005ye3.dbf", true},
        {NamePattern().text(year).text("ye").one().one().text(".").any(), "2005YE12.DBF", true},
        {NamePattern().text(year).text("ye").one().one().text(".").any(), "2005ye.dbf", true},
        {NamePattern().text(year).text("ye").one().one().text(".").any(), "2005ye123.dbf", false},
        {NamePattern().text(year).text("ye").one().one().text(".").any(), "2006ye3.dbf", false},
        {NamePattern::glob("hzku.*"), "HZKU.CDX", true},
        {NamePattern::glob("hzku.*"), "hzku2.dbf", false},
        {NamePattern().text(year).text("MXKU.").any(), "2005mxku.dbf", true},
        // A year typed with wildcard characters is still plain text.
        {NamePattern().text("20*").text("WZ3.dbf"), "2005WZ3.dbf", false},
        {NamePattern().text("20?5").text("WZ3.dbf"), "2005WZ3.dbf", false},
        {NamePattern().text("20?5").text("WZ3.dbf"), "20?5WZ3.dbf", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pattern.matches(c.name), c.match) << c.pattern.toString().toStdString() << " ~ " << c.name;
}

// The data folder holds two slip files that match, beside files of another kind and another year.
// A matching name one level up and a folder with a matching name must both survive the delete.
TEST(Files, CopyAndDeleteStayInsideTheirFolder) {
    QTemporaryDir root;
    QDir(root.path()).mkdir("data");
    QDir(root.path()).mkdir("backup");
    const QString data = root.filePath("data");
    for (const char* n : {"2005WZ1.dbf", "2005wz12.DBF", "2005ye1.dbf", "2006WZ1.dbf"}) touch(QDir(data).filePath(n));
    touch(root.filePath("2005WZ9.dbf")); // outside the data folder
    QDir(data).mkdir("2005WZ5.dbf");     // a folder, not a file

    // Matches 2005WZ followed by up to two characters and any extension, so months 1 to 12 are
    // covered.
    const NamePattern slips = NamePattern().text("2005").text("WZ").one().one().text(".").any();
    QStringList copied, deleted;
    QString e;
    ASSERT_TRUE(copyMatching(data, slips, root.filePath("backup"), &copied, &e)) << e.toStdString();
    // The lists are compared in order, and the folder 2005WZ5.dbf is not among the names reported.
    EXPECT_EQ(copied, QStringList({"2005WZ1.dbf", "2005wz12.DBF"}));
    ASSERT_TRUE(deleteMatching(data, slips, &deleted, &e));
    EXPECT_EQ(deleted, QStringList({"2005WZ1.dbf", "2005wz12.DBF"}));
    EXPECT_TRUE(QFile::exists(root.filePath("2005WZ9.dbf")));
    EXPECT_TRUE(QFile::exists(QDir(data).filePath("2006WZ1.dbf")));
    EXPECT_TRUE(QFileInfo(QDir(data).filePath("2005WZ5.dbf")).isDir());
}

// Files belong to the table when their base name is the same in full, so hzku2.dbf stays behind.
// The target folder already holds the new table name in capitals, to show what happens to an
// existing file of another spelling.
TEST(Files, CompanionFilesTravelWithTheirTable) {
    QTemporaryDir root;
    touch(root.filePath("hzku.dbf"), "table");
    touch(root.filePath("hzku.CDX"), "index");
    touch(root.filePath("hzku2.dbf"), "other");
    QDir(root.path()).mkdir("data");
    touch(root.filePath("data/2005HZ3.DBF"), "old");
    QStringList copied;
    QString e;
    ASSERT_TRUE(copyCompanions(root.path(), "hzku", root.filePath("data"), "2005hz3", &copied, &e)) << e.toStdString();
    // Sorted because the order of copying is not part of the check; capitals come before small
    // letters.
    copied.sort();
    // The existing file keeps its own spelling, 2005HZ3.DBF, while the new one takes the base name
    // asked for and the extension as the source spells it.
    EXPECT_EQ(copied, QStringList({"2005HZ3.DBF", "2005hz3.CDX"}));
    QFile f(root.filePath("data/2005HZ3.DBF"));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), "table") << "the old file of another letter case is replaced, not doubled";
    // A copy written beside the old spelling would make three files here.
    EXPECT_EQ(QDir(root.filePath("data")).entryList(QDir::Files).size(), 2);
}

// The field definitions are checked first, then a fresh folder is set up and every table reopened
// and compared with its definition. The second `init` runs over a folder where one table has been
// swapped for a foreign file.
TEST(Catalogue, EveryTableIsSoundAndInitIsIdempotent) {
    for (const TableDef& d : catalogue::tables())
        EXPECT_TRUE(Table::checkFields(d.fields).isEmpty())
            << d.name.toStdString() << ": " << Table::checkFields(d.fields).toStdString();

    QTemporaryDir dir;
    const AppDir app(dir.filePath("app"));
    QStringList created;
    QString e;
    ASSERT_TRUE(catalogue::init(app, &created, &e)) << e.toStdString();
    // In an empty folder each catalogue table is reported as created once.
    EXPECT_EQ(created.size(), int(catalogue::tables().size()));
    for (const QString& sub : {app.data(), app.help(), app.excel()}) EXPECT_TRUE(QFileInfo(sub).isDir());
    for (const TableDef& d : catalogue::tables()) {
        auto t = Table::open(catalogue::pathOf(app, d), OpenMode::ReadOnly, &e);
        ASSERT_TRUE(t) << e.toStdString();
        // Stops the test on a different count, which keeps the index into `d.fields` within range
        // below.
        ASSERT_EQ(t->fieldCount(), int(d.fields.size()));
        for (int i = 0; i < t->fieldCount(); ++i)
            EXPECT_EQ(t->fields()[std::size_t(i)].name, d.fields[std::size_t(i)].name);
    }
    // A table that is already there, whatever its letter case, is never touched.
    const QString km = catalogue::pathOf(app, u"kmdmku");
    // The original goes first, so that the capitalised file is the sole holder of that name.
    QFile::remove(km);
    touch(QDir(app.data()).filePath("KMDMKU.DBF"), "theirs");
    created.clear();
    ASSERT_TRUE(catalogue::init(app, &created, &e));
    // An empty list shows that the other spelling counted as present; "theirs" is no valid table,
    // so the content is not a condition for leaving it alone.
    EXPECT_TRUE(created.isEmpty());
    QFile f(QDir(app.data()).filePath("KMDMKU.DBF"));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), "theirs");
}

TEST(Catalogue, OrdersThatExportsRelyOn) {
    // Joins a table's field names in their stored order, so that a moved column changes the text.
    auto names = [](QStringView table) {
        QStringList n;
        for (const FieldDef& f : catalogue::find(table)->fields) n << f.name;
        return n.join(',');
    };
    EXPECT_EQ(names(u"yeku"),
              "材料编号,NCYESL,NCYEJE,SYJZSL,SYJZJE,BNSRSL,BNSRJE,BYSRSL,BYSRJE,BNCKSL,BNCKJE,BYCKSL,BYCKJE,BYJZSL,"
              "BYJZJE,JM");
    // Just the beginning is fixed here, and just the end for the next table; columns outside those
    // parts may change without failing this test.
    EXPECT_TRUE(names(u"wzku").startsWith("日期,料单编号,摘要,材料编号,队伍编号,收支,单价,数量,金额,收料人,发料人,"));
    EXPECT_TRUE(names(u"wzmxzku").endsWith(",月份"));
    EXPECT_EQ(names(u"kmdmku"), "材料编号,材料名称,规格,单位,JM");
    EXPECT_EQ(names(u"hzku"), "材料编号,队伍编号,收支,本月数量,本月金额,本年数量,本年金额,累计数量,累计金额");
    EXPECT_GE(catalogue::kReportTeams, 50);
    const auto& balanceCode = catalogue::find(u"yeku")->fields[0];
    EXPECT_GE(balanceCode.width, 8);
    // Compares addresses: the balance structure has to be the catalogue's own entry, not an equal
    // copy.
    EXPECT_EQ(&catalogue::structureOf(PeriodKind::Balance), catalogue::find(u"yeku"));
}

// File refusals give their cause in Chinese, and a FIFO or a folder is never read as a file.
TEST(FileErrors, CausesAreGivenInChinese) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(dir + "/inner"));
    const QString fifo = tmp.filePath("fifo.dbf");
    // A plain open of a FIFO for reading waits until someone opens it for writing. Nobody does
    // here, so a copy that opened it that way would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString source = tmp.filePath("source.dbf");
    touch(source);
    QString e;
    // The lambdas write their message into the shared `e` above, which the loop reads after each
    // run.
    const struct {
        const char* what;
        std::function<bool()> run;
        const char* cause;
    } cases[] = {
        {"writing over a folder", [&] { return writeFileAtomic(dir, "x", &e); }, "这是一个文件夹，不是文件"},
        {"copying a missing file", [&] { return copyFile(tmp.filePath("none.dbf"), tmp.filePath("b.dbf"), &e); },
         "文件或文件夹不存在"},
        {"copying a folder", [&] { return copyFile(dir, tmp.filePath("b.dbf"), &e); }, "这是一个文件夹，不是文件"},
        {"copying a FIFO", [&] { return copyFile(fifo, tmp.filePath("b.dbf"), &e); }, "不是普通文件"},
        {"writing into a missing folder", [&] { return writeFileAtomic(tmp.filePath("no/x.dbf"), "x", &e); },
         "文件或文件夹不存在"},
        {"copying into a missing folder", [&] { return copyStaged(source, tmp.filePath("no/x.dbf"), &e); },
         "文件或文件夹不存在"},
        {"copying a FIFO in place", [&] { return copyStaged(fifo, tmp.filePath("b.dbf"), &e); }, "不是普通文件"},
    };
    for (const auto& c : cases) {
        // Emptied each time, so that the message of the case before cannot satisfy the check.
        e.clear();
        EXPECT_FALSE(c.run()) << c.what;
        // The cause has to come last; what stands before it, such as a path, is left open.
        EXPECT_TRUE(e.endsWith(QString::fromUtf8(c.cause))) << c.what << ": " << e.toStdString();
    }
    // Asked of the translation directly, as no case above fills a disk.
    EXPECT_EQ(systemErrorText(ENOSPC), QStringLiteral("磁盘空间不足"));
}

namespace {

// The low byte of i * 131 repeats every 256 bytes: 0, 131, 6 and so on. Mixing in i >> 13 changes
// the pattern every 8 KiB, so it repeats after 2 MiB and a block copied to the wrong place within
// that span shows.
QByteArray patterned(std::size_t n) {
    QByteArray b(qsizetype(n), '\0');
    for (std::size_t i = 0; i < n; ++i) b[qsizetype(i)] = char((i * 131) ^ (i >> 13));
    return b;
}

// A file that cannot be opened gives a marker instead of no bytes, so it cannot pass for the empty
// file in the zero-size case.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The kernel's copy on again whatever a test did.
struct KernelCopyOn {
    // The switch belongs to the whole process, so a test that left it off would change the ones
    // after it. As a destructor this also runs when a failed ASSERT or a skip returns early.
    ~KernelCopyOn() { setKernelCopy(true); }
};

// The largest resident size since the last reset, and the resident size now, in KiB.
std::pair<long, long> residentKiB() {
    // Both labels are six characters long, so `mid(6)` leaves the padded number and its unit; from
    // "VmRSS:   5120 kB" the first word after trimming is 5120. A value that was not found stays
    // -1.
    QFile f("/proc/self/status");
    long hwm = -1, rss = -1;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) hwm = line.mid(6).trimmed().split(' ').front().toLong();
            if (line.startsWith("VmRSS:")) rss = line.mid(6).trimmed().split(' ').front().toLong();
        }
    return {hwm, rss};
}

} // namespace

// A copy in the kernel and one through the buffer (as across file systems) give the same bytes,
// and the checksum taken while copying is the file's, for sizes around the pieces they go in.
TEST(Copy, KernelAndBufferGiveTheFileAndItsChecksum) {
    KernelCopyOn restore;
    QTemporaryDir tmp;
    // No bytes, one byte, one byte short of 1 MiB, exactly 1 MiB, and 8.5 MiB plus 3 bytes
    // (8,912,899), which ends in an odd remainder.
    const std::size_t sizes[] = {0, 1, (std::size_t(1) << 20) - 1, std::size_t(1) << 20, (std::size_t(17) << 19) + 3};
    for (const bool kernel : {true, false}) {
        setKernelCopy(kernel);
        for (const std::size_t n : sizes) {
            SCOPED_TRACE(testing::Message() << (kernel ? "kernel" : "buffer") << ", " << n << " bytes");
            const QString from = tmp.filePath("from.dbf");
            touch(from, patterned(n));
            // Read from the source separately, so the checksum gathered during the copy is held
            // against an independent one.
            const QByteArray want = fileDigest(from);
            QString e;
            QByteArray digest;
            const QString to = tmp.filePath("to.dbf");
            // Longer than the 0 and 1 byte sources, so a copy that did not cut the old content off
            // would leave a visible tail.
            touch(to, "an older, longer content that the copy replaces whole");
            ASSERT_TRUE(copyFile(from, to, &e, &digest)) << e.toStdString();
            EXPECT_EQ(contentOf(to), contentOf(from));
            EXPECT_EQ(digest, want);
            const QString staged = tmp.filePath(".to.dbf.staged");
            // The staged name is taken too, so `copyStaged` has to replace what is there and not
            // just create a file.
            touch(staged, "left by a killed run, longer than some copies");
            // Cleared so that the checksum from `copyFile` cannot stand in for one that
            // `copyStaged` failed to give.
            digest.clear();
            ASSERT_TRUE(copyStaged(from, staged, &e, &digest)) << e.toStdString();
            EXPECT_EQ(contentOf(staged), contentOf(from));
            EXPECT_EQ(digest, want);
        }
    }
    // Across file systems for real, when this machine has a second one at hand.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tess-copy-XXXXXX"));
    // Without a usable /dev/shm this part is passed over and the test still counts as passed.
    if (shm.isValid()) {
        const QString from = shm.filePath("from.dbf");
        touch(from, patterned((std::size_t(3) << 20) + 5));
        QString e;
        QByteArray digest;
        ASSERT_TRUE(copyFile(from, tmp.filePath("across.dbf"), &e, &digest)) << e.toStdString();
        EXPECT_EQ(contentOf(tmp.filePath("across.dbf")), contentOf(from));
        EXPECT_EQ(digest, fileDigest(from));
    }
}

// However large the file, a copy holds no more than a few fixed buffers.
TEST(Copy, MemoryDoesNotGrowWithTheFile) {
    // A 96 MiB file is copied both ways in each mode, and the peak resident size is compared with
    // the size just before. Reading the peak counts buffers that were already freed when the
    // copies returned.
    KernelCopyOn restore;
    QTemporaryDir tmp;
    const QString from = tmp.filePath("big.dbf");
    {
        // The inner block closes the file at its end, which flushes the buffered rest before the
        // first copy reads it.
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One 1 MiB piece is written 96 times, so building the file does not itself need 96 MiB of
        // memory.
        const QByteArray piece = patterned(std::size_t(1) << 20);
        for (int i = 0; i < 96; ++i) ASSERT_EQ(f.write(piece), piece.size());
    }
    for (const bool kernel : {true, false}) {
        setKernelCopy(kernel);
        // Resets the process's peak resident size to what it holds now.
        QFile reset("/proc/self/clear_refs");
        // Systems without this file, or that refuse the write, cannot measure a fresh peak, so the
        // test is skipped there.
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) GTEST_SKIP() << "no clear_refs here";
        // QFile buffers the write, so closing is what hands the "5" to the kernel; the reset has
        // to happen before the measurement below.
        reset.close();
        // Takes the current size, the second value; after the copies the first value, the peak, is
        // read against it.
        const long before = residentKiB().second;
        QString e;
        QByteArray digest;
        ASSERT_TRUE(copyFile(from, tmp.filePath("a.dbf"), &e, &digest)) << e.toStdString();
        ASSERT_TRUE(copyStaged(from, tmp.filePath(".b.staged"), &e, &digest)) << e.toStdString();
        const long grown = residentKiB().first - before;
        // The limit is 32 MiB, a third of the file, which leaves room for buffers but not for
        // holding the whole content.
        EXPECT_LT(grown, 32 * 1024) << (kernel ? "kernel" : "buffer") << ": grew by " << grown << " KiB";
        // 96 << 20 is 100,663,296 bytes; the full size shows that the low memory use did not come
        // from a copy cut short.
        EXPECT_EQ(QFileInfo(tmp.filePath("a.dbf")).size(), 96 << 20);
    }
}

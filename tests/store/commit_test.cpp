// SPDX-License-Identifier: GPL-3.0-or-later
// Saves of several files as one step, the journal that finishes them after a kill, and
// the removal of what killed runs leave behind.

#include "store/commit.h"
#include "store/files.h"
#include "store/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tess;

namespace {

// A file that cannot be opened gives a marker instead of empty bytes. The recovery test expects
// one file to be truly empty, and a missing one must not pass for it.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The ASSERT needs a function returning void, and a failure leaves only this helper: the calling
// test is marked failed but runs on.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

Table rows(int n, const char* text) {
    Table t({{QStringLiteral("材料编号"), FieldType::Char, 20, 0}});
    for (int i = 0; i < n; ++i) t.setText(t.appendBlank(), 0, QString::fromUtf8(text), nullptr);
    return t;
}

// The bytes with one changed: a file of the same size and other content.
QByteArray otherOfSameSize(QByteArray bytes) {
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    return bytes;
}

// Runs `f` with files limited to 20,000 bytes, as a full disk stops a large write; its result.
template <class F>
bool underSmallFileLimit(F&& f) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = 20000;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    const bool ok = f();
    ::setrlimit(RLIMIT_FSIZE, &old);
    return ok;
}

// Every name in a folder, hidden ones included.
QStringList names(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives each test three one-row tables, two in the data folder and one in the application folder,
// so that a save has to span both. Their mixed letter case shows that replaced files keep the
// exact names they had.
class CommitFixture : public ::testing::Test {
public:
    void SetUp() override {
        app = AppDir(tmp.path());
        ASSERT_TRUE(QDir().mkpath(app.data()));
        a = QDir(app.data()).filePath("2005ye3.dbf");
        b = QDir(app.data()).filePath("2005MXKU.DBF");
        w = QDir(app.root()).filePath("wzmxzku.dbf");
        for (const QString& p : {a, b, w}) ASSERT_TRUE(rows(1, "旧").saveAs(p, nullptr));
    }
    QTemporaryDir tmp;
    AppDir app;
    QString a, b, w;
};

// The new tables have 3, 5 and 0 rows where every old one has 1, so a file not replaced, or
// replaced with another's content, shows in the counts.
TEST_F(CommitFixture, AllFilesAreReplacedAndNothingIsLeftBeside) {
    ::chmod(QFile::encodeName(a).constData(), 0640);
    const Table t1 = rows(3, "一"), t2 = rows(5, "二"), t3 = rows(0, "");
    commit::MultiSave save(app);
    save.add(t1, a);
    save.add(t2, b);
    save.add(t3, w);
    QString e;
    ASSERT_TRUE(save.commit(&e)) << e.toStdString();
    EXPECT_EQ(Table::open(a, OpenMode::ReadOnly, nullptr)->rowCount(), 3);
    EXPECT_EQ(Table::open(b, OpenMode::ReadOnly, nullptr)->rowCount(), 5);
    EXPECT_EQ(Table::open(w, OpenMode::ReadOnly, nullptr)->rowCount(), 0);
    struct stat st {};
    ::stat(QFile::encodeName(a).constData(), &st);
    // The mask drops the file type bits and leaves the permissions. A newly made temporary file
    // has a mode of its own, so 0640 survives the rename only if it is carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
    EXPECT_EQ(names(app.data()), QStringList({"2005MXKU.DBF", "2005ye3.dbf"}));
    EXPECT_EQ(names(app.root()), QStringList({"wzmxzku.dbf"}));
    EXPECT_FALSE(commit::pending(app));
}

TEST_F(CommitFixture, AWriteThatFailsLeavesEveryOldFileAndSaysWhich) {
    const QByteArray oldA = readAll(a), oldB = readAll(b);
    // A file-size limit stands in for a full disk: the second, large table cannot be written.
    const Table small = rows(2, "一"), large = rows(5000, "二");
    commit::MultiSave save(app);
    save.add(small, a);
    save.add(large, b);
    QString e;
    const bool ok = underSmallFileLimit([&] { return save.commit(&e); });
    ASSERT_FALSE(ok);
    EXPECT_TRUE(e.contains(b)) << e.toStdString();
    EXPECT_FALSE(e.contains(QStringLiteral(".XXXXXX"))) << e.toStdString();
    EXPECT_EQ(readAll(a), oldA);
    EXPECT_EQ(readAll(b), oldB);
    EXPECT_EQ(names(app.data()), QStringList({"2005MXKU.DBF", "2005ye3.dbf"})) << "no temporary file, no journal";
}

// Files removed in the same step as others are written: only when every write succeeded.
TEST_F(CommitFixture, RemovalsHappenWithTheWritesOrNotAtAll) {
    const Table t = rows(4, "一"), large = rows(5000, "二");
    {
        commit::MultiSave save(app);
        save.add(large, a);
        save.remove(b);
        save.remove(w);
        QString e;
        const bool ok = underSmallFileLimit([&] { return save.commit(&e); });
        ASSERT_FALSE(ok);
        EXPECT_TRUE(QFile::exists(b) && QFile::exists(w)) << "nothing removed when a write failed";
    }
    commit::MultiSave save(app);
    save.add(t, a);
    save.remove(b);
    save.remove(w);
    save.remove(QDir(app.data()).filePath("gone.dbf")); // already gone: fine
    QString e;
    ASSERT_TRUE(save.commit(&e)) << e.toStdString();
    EXPECT_EQ(Table::open(a, OpenMode::ReadOnly, nullptr)->rowCount(), 4);
    EXPECT_EQ(names(app.data()), QStringList({"2005ye3.dbf"}));
    EXPECT_EQ(names(app.root()), QStringList());
    EXPECT_FALSE(commit::pending(app));
}

// A table given as final is written at once, in the background, and put in place with the
// others at the commit, in several pieces and byte for byte what a save writes; a save never
// committed leaves every old file and nothing beside them.
TEST_F(CommitFixture, AFinalTableIsWrittenAheadAndOnlyPutInPlaceByTheCommit) {
    const QByteArray oldA = readAll(a), oldB = readAll(b);
    Table big({{QStringLiteral("名称"), FieldType::Char, 200, 0}, {QStringLiteral("数量"), FieldType::Numeric, 12, 2}});
    big.appendBlank(60000); // 12 MB of records
    for (int r = 0; r < big.rowCount(); r += 997) {
        big.setText(r, 0, QString::number(r), nullptr);
        big.setNumber(r, 1, Decimal::fromInt(r), nullptr);
    }
    const Table small = rows(2, "一");
    {
        commit::MultiSave dropped(app);
        dropped.add(small, a);
        dropped.addFinal(big, b);
    }
    EXPECT_EQ(readAll(a), oldA);
    EXPECT_EQ(readAll(b), oldB);
    EXPECT_EQ(names(app.data()), QStringList({"2005MXKU.DBF", "2005ye3.dbf"}));

    commit::MultiSave save(app);
    save.add(small, a);
    save.addFinal(big, b);
    QString e;
    ASSERT_TRUE(save.commit(&e)) << e.toStdString();
    EXPECT_EQ(Table::open(a, OpenMode::ReadOnly, nullptr)->rowCount(), 2);
    const QString copy = QDir(app.root()).filePath("copy.dbf");
    ASSERT_TRUE(big.saveAs(copy, &e));
    EXPECT_EQ(readAll(b), readAll(copy));
    EXPECT_EQ(names(app.data()), QStringList({"2005MXKU.DBF", "2005ye3.dbf"}));
    EXPECT_FALSE(commit::pending(app));
}

// Written ahead and failing (a file-size limit stands in for a full disk), the commit says
// which file and changes none.
TEST_F(CommitFixture, AFinalTableThatCannotBeWrittenLeavesEveryOldFile) {
    const QByteArray oldA = readAll(a), oldB = readAll(b);
    const Table small = rows(2, "一"), large = rows(5000, "二");
    QString e;
    const bool ok = underSmallFileLimit([&] {
        commit::MultiSave save(app);
        save.add(small, a);
        save.addFinal(large, b);
        return save.commit(&e);
    });
    ASSERT_FALSE(ok);
    EXPECT_TRUE(e.contains(b)) << e.toStdString();
    EXPECT_EQ(readAll(a), oldA);
    EXPECT_EQ(readAll(b), oldB);
    EXPECT_EQ(names(app.data()), QStringList({"2005MXKU.DBF", "2005ye3.dbf"})) << "no temporary file, no journal";
}

// The journal as a killed run leaves it: lines of size, checksum, temporary file and target,
// relative to the application folder; an earlier program's journal has no checksum and other
// temporary names. Older runs' journals must stay readable, so the layout is fixed.
class Interrupted : public CommitFixture {
public:
    QString stagedName(const QString& target) const {
        return QFileInfo(target).absolutePath() + "/." + QFileInfo(target).fileName() +
               (earlier ? ".Ab12Cd" : ".tess-Ab12Cd");
    }
    QString stage(const QString& target, const QByteArray& bytes) {
        const QString staged = stagedName(target);
        write(staged, bytes);
        const QByteArray sum =
            earlier ? QByteArray() : digestOf({std::string_view(bytes.constData(), std::size_t(bytes.size()))}) + '\t';
        journal += QByteArray::number(bytes.size()) + '\t' + sum + QDir(app.root()).relativeFilePath(staged).toUtf8() +
                   '\t' + QDir(app.root()).relativeFilePath(target).toUtf8() + '\n';
        return staged;
    }
    void leaveJournal() {
        write(commit::journalPath(app), (earlier ? "tessaline-commit 1\n" : "tessaline-commit 2\n") + journal);
    }
    QByteArray journal;
    bool earlier = false;
};

TEST_F(Interrupted, RecoveryFinishesTheRenamesEvenWhenSomeWereDone) {
    const QByteArray newA = "new balance", newB = "new ledger", newW = "";
    stage(a, newA);
    const QString sb = stage(b, newB);
    stage(w, newW);
    // The kill came after the first rename.
    ASSERT_TRUE(QFile::remove(a));
    ASSERT_TRUE(QFile::rename(stagedName(a), a));
    leaveJournal();
    EXPECT_TRUE(commit::inspect(app).isEmpty());
    QStringList notes;
    QString e;
    ASSERT_TRUE(commit::prepareFolder(app, &notes, &e)) << e.toStdString();
    EXPECT_EQ(readAll(a), newA);
    EXPECT_EQ(readAll(b), newB);
    EXPECT_EQ(readAll(w), newW);
    EXPECT_FALSE(QFile::exists(sb));
    EXPECT_FALSE(commit::pending(app));
    EXPECT_EQ(notes.size(), 2) << notes.join('|').toStdString();
}

TEST_F(Interrupted, RecoveryFinishesTheRemovalsAfterTheRenames) {
    stage(a, "new balance");
    journal += "unlink\t" + QDir(app.root()).relativeFilePath(b).toUtf8() + "\n";
    journal += "unlink\t" + QDir(app.root()).relativeFilePath(w).toUtf8() + "\n";
    // The kill came after the first removal.
    ASSERT_TRUE(QFile::remove(b));
    leaveJournal();
    EXPECT_TRUE(commit::inspect(app).isEmpty());
    QStringList notes;
    QString e;
    ASSERT_TRUE(commit::prepareFolder(app, &notes, &e)) << e.toStdString();
    EXPECT_EQ(readAll(a), "new balance");
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_FALSE(QFile::exists(w));
    EXPECT_FALSE(commit::pending(app));
    EXPECT_EQ(notes, (QStringList{QStringLiteral("上次中断的保存已完成：2005ye3.dbf"),
                                  QStringLiteral("上次中断的删除已完成：wzmxzku.dbf")}));
}

TEST_F(Interrupted, AJournalThatCannotBeCarriedOutChangesNothing) {
    const QByteArray oldA = readAll(a), oldB = readAll(b);
    const struct {
        const char* what;
        std::function<void(Interrupted&)> make;
    } cases[] = {
        {"a temporary file cut short",
         [](Interrupted& f) {
             const QString s = f.stage(f.a, "new balance");
             f.stage(f.b, "new ledger");
             write(s, "new");
         }},
        {"a temporary file gone and its target old",
         [](Interrupted& f) {
             f.stage(f.a, "new balance");
             QFile::remove(f.stage(f.b, "new ledger, longer"));
         }},
        // A balance rewritten with as many rows has the size of the old one: the size cannot
        // tell whether it was renamed.
        {"a temporary file gone and its target old, of the same size",
         [](Interrupted& f) {
             f.stage(f.a, "new balance");
             QFile::remove(f.stage(f.b, otherOfSameSize(readAll(f.b))));
         }},
        {"the same, in an earlier program's journal",
         [](Interrupted& f) {
             f.earlier = true;
             f.stage(f.a, "new balance");
             QFile::remove(f.stage(f.b, otherOfSameSize(readAll(f.b))));
         }},
        {"a whole-sized temporary file of other content",
         [](Interrupted& f) {
             f.stage(f.a, "new balance");
             write(f.stage(f.b, "new ledger"), "old ledger");
         }},
        {"a target outside the folders",
         [](Interrupted& f) {
             f.stage(f.a, "new balance");
             f.journal += "3\t0123\t../.x.dbf.tess-Ab12Cd\t../x.dbf\n";
         }},
        {"not a journal of ours", [](Interrupted& f) { f.journal = "rm -rf /\n"; }},
        {"a removal outside the folders",
         [](Interrupted& f) {
             f.stage(f.a, "new balance");
             f.journal += "unlink\t../x.dbf\n";
         }},
    };
    for (const auto& c : cases) {
        journal.clear();
        earlier = false;
        c.make(*this);
        leaveJournal();
        EXPECT_FALSE(commit::inspect(app).isEmpty()) << c.what;
        QString e;
        EXPECT_FALSE(commit::prepareFolder(app, nullptr, &e)) << c.what;
        EXPECT_TRUE(e.startsWith(QStringLiteral("无法完成上次中断的保存"))) << c.what << ": " << e.toStdString();
        EXPECT_EQ(readAll(a), oldA) << c.what;
        EXPECT_EQ(readAll(b), oldB) << c.what;
        EXPECT_TRUE(commit::pending(app)) << c.what << ": the journal stays for a person to look at";
        // A new save does not go over it either.
        const Table t = rows(1, "新");
        commit::MultiSave save(app);
        save.add(t, a);
        EXPECT_FALSE(save.commit(&e)) << c.what;
        EXPECT_EQ(readAll(a), oldA) << c.what;
        QFile::remove(commit::journalPath(app));
        for (const QString& n : names(app.data()))
            if (n.startsWith('.')) QFile::remove(QDir(app.data()).filePath(n));
    }
}

// The checksum a commit records while writing equals the one recovery reads from the file,
// however the content was cut into pieces, and one changed byte changes it.
TEST(Digest, WrittenPiecesAndTheFileAgree) {
    QTemporaryDir tmp;
    std::string big(std::size_t(5) << 19, 'x'); // 2.5 MiB, over several blocks
    for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = char(i);
    const std::vector<std::string_view> pieces{"header", big, "\x1a"};
    const QString path = tmp.filePath("t.dbf");
    TempFile file;
    QByteArray written;
    QString e;
    ASSERT_TRUE(file.write(path, pieces, &e, &written) && file.commit(&e)) << e.toStdString();
    EXPECT_EQ(fileDigest(path), written);
    EXPECT_EQ(digestOf({"head", "er" + big + "\x1a"}), written);
    big[big.size() - 7] ^= 1;
    EXPECT_NE(digestOf({"header", big, "\x1a"}), written);
    write(tmp.filePath("empty"), {});
    EXPECT_EQ(fileDigest(tmp.filePath("empty")), digestOf({}));
}

// Only names our own writes make go; a user's hidden files of a like shape stay, and so does a
// link of our shape (and what it points at).
TEST(Leftovers, OnlyOurTemporaryFilesGo) {
    QTemporaryDir tmp, outside;
    const QStringList ours = {".2005ye3.dbf.tess-Ab12Cd", ".hzku.cdx.tess-000000", ".tessaline.journal.tess-zZ9yX8",
                              "..wzku.dbf.tess-Ab12Cd.tess-Qw34Er"};
    const QStringList theirs = {
        ".bashrc",     ".config.backup",     "notes.txt.tess-Ab12Cd", ".2005ye3.dbf.tess-Ab12C", ".a.dbf.tess-Ab-2Cd",
        "2005ye3.dbf", ".kmdmku.dbf.backup", ".zcb.dbf.before",       ".notes.txt.202501",       ".2005ye3.dbf.Ab12Cd"};
    for (const QString& n : ours + theirs) write(QDir(tmp.path()).filePath(n), "x");
    const QString kept = QDir(outside.path()).filePath("kept.dbf");
    write(kept, "x");
    ASSERT_TRUE(QFile::link(kept, QDir(tmp.path()).filePath(".link.dbf.tess-Zz99Yy")));
    QStringList removed;
    removeTemporaryFiles(tmp.path(), &removed);
    removed.sort();
    QStringList expected = ours;
    expected.sort();
    EXPECT_EQ(removed, expected);
    QStringList left = theirs + QStringList{".link.dbf.tess-Zz99Yy"};
    left.sort();
    EXPECT_EQ(names(tmp.path()), left);
    EXPECT_TRUE(QFile::exists(kept));
}

} // namespace

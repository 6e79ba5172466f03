// SPDX-License-Identifier: GPL-3.0-or-later
// The headless subcommands, run as the real binary: init, dump, demo; and our table files
// against an independent dBase reader and writer (Debian's python3-dbf).

#include "store/catalogue.h"
#include "support/process.h"
#include "store/decimal.h"
#include "store/files.h"
#include "store/period.h"
#include "store/table.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace tess {
namespace {

using test::Outcome;
using test::tessaline;

// With -c, Python puts the arguments after the script into sys.argv from index 1 on, which is
// where the scripts below look for their path.
Outcome python(const QString& script, const QStringList& args) {
    return test::run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
}

// Bytes and modification time (to the nanosecond) of every file below a folder.
std::map<QString, std::pair<QByteArray, long long>> snapshot(const QString& root) {
    // Keyed by path in a sorted map, so two snapshots compare equal whatever order the folder is
    // walked in, and a file added or removed shows up as a differing key.
    std::map<QString, std::pair<QByteArray, long long>> s;
    // Hidden files are asked for by name because Qt leaves them out by default, and dot files
    // would then come and go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Zeroed first, so a stat that fails records time 0 and not whatever was on the stack.
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        // Seconds and nanoseconds make one number: 2 s and 5 ns give 2000000005. The time is kept
        // beside the bytes so that a file rewritten with the same content still counts as touched.
        s[path] = {f.readAll(), (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return s;
}

// Three runs of init on one folder: the first creates and reports every catalogue table, the
// second must change nothing, and the third must bring back just the one table removed in between.
// Snapshots taken around the later runs prove that nothing else was touched.
TEST(Init, CreatesEveryTableOnceAndNeverTouchesWhatExists) {
    QTemporaryDir d;
    const AppDir app(d.path());
    const Outcome first = tessaline({QStringLiteral("--app-dir"), d.path(), QStringLiteral("init")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    for (const TableDef& def : catalogue::tables()) {
        const QString path = catalogue::pathOf(app, def);
        EXPECT_TRUE(QFile::exists(path)) << def.name.toStdString();
        EXPECT_TRUE(first.out.contains(def.fileName())) << def.name.toStdString() << " not reported";
    }
    for (const QString& sub : {app.data(), app.help(), app.excel()})
        EXPECT_TRUE(QDir(sub).exists()) << sub.toStdString();
    // The manual comes with the folder, without a Qt warning or a complaint.
    EXPECT_TRUE(QFile::exists(QDir(app.help()).filePath(QStringLiteral("tessa.chm"))));
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();

    const auto before = snapshot(d.path());
    const Outcome again = tessaline({QStringLiteral("--app-dir"), d.path(), QStringLiteral("init")});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    // A table's file name appears in the output when it was created, so a run that creates none
    // must not print ".dbf" at all.
    EXPECT_FALSE(again.out.contains(QStringLiteral(".dbf"))) << again.out.toStdString();
    EXPECT_TRUE(before == snapshot(d.path())) << "a second init changed files";

    // A missing table comes back alone; one with rows is left as it is, whatever its case.
    QString error;
    // The path is taken before the rename below, so it keeps the catalogue's lower-case spelling
    // while the file itself becomes KMDMKU.DBF.
    const QString km = catalogue::pathOf(app, u"kmdmku");
    {
        // The inner block ends the exclusive opening before the file is renamed and init runs
        // again in another process.
        auto t = Table::open(km, OpenMode::Exclusive, &error);
        ASSERT_TRUE(t) << error.toStdString();
        const int r = t->appendBlank();
        ASSERT_TRUE(t->setText(r, u"材料编号", u"0101001", &error) && t->save(&error)) << error.toStdString();
    }
    // On a case-sensitive file system this is a different name from kmdmku.dbf. An init that
    // looked for the exact spelling would create a second, empty code table beside the one with a
    // row.
    ASSERT_TRUE(QFile::rename(km, app.data() + QStringLiteral("/KMDMKU.DBF")));
    const QString ye = catalogue::pathOf(app, u"yeku");
    ASSERT_TRUE(QFile::remove(ye));
    // Taken after the rename and the removal. The data folder must match it even once yeku.dbf is
    // back, because that table lies in the root folder; a new kmdmku.dbf in data would be an extra
    // key.
    const auto kept = snapshot(app.data());
    const Outcome third = tessaline({QStringLiteral("--app-dir"), d.path(), QStringLiteral("init")});
    EXPECT_EQ(third.code, 0) << third.err.toStdString();
    // One line of output means one table created; the next check makes sure it is yeku.
    EXPECT_EQ(third.out.trimmed().split(QLatin1Char('\n')).size(), 1) << third.out.toStdString();
    EXPECT_TRUE(third.out.contains(QStringLiteral("yeku.dbf"))) << third.out.toStdString();
    EXPECT_TRUE(QFile::exists(ye));
    EXPECT_TRUE(kept == snapshot(app.data())) << "init touched the data folder";
}

// check: one line per fault, exit 1 when there is one; an interrupted save is finished, and
// the temporary files of killed runs go, at the next run on the folder.
TEST(Check, ReportsDamagedTablesAndFinishesAnInterruptedSave) {
    // The steps build on each other in one folder: a sound folder, a save that can be finished,
    // one that cannot be decided, and last a journal that cannot be carried out together with a
    // cut table. Each later journal overwrites the one before, so their order matters.
    QTemporaryDir d;
    const AppDir app(d.path());
    const QStringList check{QStringLiteral("--app-dir"), d.path(), QStringLiteral("check")};
    ASSERT_EQ(tessaline({QStringLiteral("--app-dir"), d.path(), QStringLiteral("init")}).code, 0);
    Outcome r = tessaline(check);
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("检查完毕，未发现问题"));

    // A save killed after its journal: the new balance is put in place by the next run.
    const QString ye = catalogue::pathOf(app, u"yeku");
    // The staged file is a copy of wzku and not of yeku. Its different fields are what later show
    // that the staged file really took yeku's place.
    const QString staged = app.root() + QStringLiteral("/.yeku.dbf.Ab12Cd");
    ASSERT_TRUE(QFile::copy(catalogue::pathOf(app, u"wzku"), staged));
    QFile j(app.data() + QStringLiteral("/tessaline.journal"));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // The journal has a heading line, then for each file its size, the temporary name and the
    // target name, separated by tabs. The size is that of the real staged file, so this entry can
    // be carried out.
    j.write("tessaline-commit 1\n" + QByteArray::number(QFileInfo(staged).size()) + "\t.yeku.dbf.Ab12Cd\tyeku.dbf\n");
    j.close();
    // A killed run's temporary file, and a hidden file of the user's that is not ours.
    QFile(app.data() + QStringLiteral("/.2025ye3.dbf.tess-Zz99Yy")).open(QIODevice::WriteOnly);
    // Opening for writing is enough to create an empty file, and the unnamed QFile closes it at
    // the end of the statement. The name lacks the ".tess-" part that the file above has, so the
    // clean-up must leave it.
    QFile(app.data() + QStringLiteral("/.keep")).open(QIODevice::WriteOnly);
    r = tessaline(check);
    // Finishing an interrupted save is reported but does not count as a fault, so the exit code
    // stays 0.
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("上次中断的保存已完成：yeku.dbf"))) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(j.fileName()));
    EXPECT_FALSE(QFile::exists(app.data() + QStringLiteral("/.2025ye3.dbf.tess-Zz99Yy")));
    EXPECT_TRUE(QFile::exists(app.data() + QStringLiteral("/.keep")));
    // The target must now have as many fields as wzku, which proves the staged copy was moved into
    // place and the old balance was not just kept.
    EXPECT_EQ(Table::open(ye, OpenMode::ReadOnly, nullptr)->fieldDefs().size(),
              catalogue::find(u"wzku")->fields.size());

    // A save whose temporary file is gone while its target has the recorded size but not the
    // recorded content: whether it was renamed cannot be decided, and check says so.
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // Form 2 of the journal has a 64-character column for the content after the size. The size is
    // taken from yeku.dbf as it stands and so matches, the content column does not, and no file
    // has the temporary name: neither "done" nor "not done" can be concluded.
    j.write("tessaline-commit 2\n" + QByteArray::number(QFileInfo(ye).size()) + "\t" + QByteArray(64, 'a') +
            "\t.yeku.dbf.tess-Ab12Cd\tyeku.dbf\n");
    j.close();
    r = tessaline(check);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("无法判断"))) << r.out.toStdString();

    // A journal that cannot be carried out, and a table cut short: two lines, exit 1, and a
    // command that writes will not start on the folder meanwhile.
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // Opening with WriteOnly emptied the file, so this entry replaces the undecided one. The
    // recorded size is 99, while the target is cut to 40 bytes below, so it cannot pass for a save
    // already finished.
    j.write("tessaline-commit 1\n99\t.yeku.dbf.Ab12Cd\tyeku.dbf\n");
    j.close();
    // A dBase header starts with 32 bytes followed by 32 for each field, so 40 bytes end inside
    // the description of the first field and the table cannot be opened.
    ASSERT_TRUE(QFile::resize(ye, 40));
    r = tessaline(check);
    EXPECT_EQ(r.code, 1);
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // One line for the journal, one for the cut table and the closing count. This stops the test
    // when the number is wrong, since the next checks index into the list.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("未完成的保存："))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("yeku.dbf"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("检查完毕，发现 2 处问题"));
    // A command that writes has to finish the old save before its own work. It gives up here with
    // the reason on the error stream, whereas check lists the same trouble in its normal output.
    const Outcome post = tessaline(
        {QStringLiteral("--app-dir"), d.path(), QStringLiteral("post"), QStringLiteral("2025"), QStringLiteral("3")});
    EXPECT_EQ(post.code, 1);
    EXPECT_TRUE(post.err.startsWith(QStringLiteral("无法完成上次中断的保存"))) << post.err.toStdString();
}

// No export, print, picture or layout file is written over the folder's own files: each such
// run says so in Chinese, exits 1 and leaves every file as it was.
TEST(Outputs, NeverReplaceTheFoldersOwnFiles) {
    QTemporaryDir d;
    const QString a = d.path();
    ASSERT_EQ(tessaline({QStringLiteral("--app-dir"), a, QStringLiteral("demo")}).code, 0);
    // Posting January to March creates 2025ye3.dbf, the balance that the first refused export both
    // reads and aims at.
    ASSERT_EQ(tessaline({QStringLiteral("--app-dir"), a, QStringLiteral("post"), QStringLiteral("2025"),
                         QStringLiteral("1"), QStringLiteral("--through"), QStringLiteral("2025"), QStringLiteral("3")})
                  .code,
              0);
    const auto before = snapshot(a);
    // The targets cover both the root and the data folder, and reach them in ways a plain
    // comparison of names would miss: through "excel/..", and in upper case where the file on disk
    // is lower case. The layout store gdbl.json is guarded as well as the tables.
    const QStringList refused[] = {
        {QStringLiteral("export"), QStringLiteral("balance"), QStringLiteral("2025"), QStringLiteral("3"),
         a + QStringLiteral("/data/2025ye3.dbf")},
        {QStringLiteral("export-codes"), a + QStringLiteral("/data/kmdmku.dbf")},
        {QStringLiteral("export-codes"), a + QStringLiteral("/zcb.dbf")},
        {QStringLiteral("export"), QStringLiteral("codes"), a + QStringLiteral("/excel/../data/KMDMKU.DBF")},
        {QStringLiteral("print"), QStringLiteral("codes"), QStringLiteral("--pdf"), a + QStringLiteral("/ZCB.dbf")},
        {QStringLiteral("print"), QStringLiteral("layout"), QStringLiteral("dyld1"), a + QStringLiteral("/gdbl.json")},
        {QStringLiteral("chart"), QStringLiteral("receipts"), QStringLiteral("2025"), QStringLiteral("--png"),
         a + QStringLiteral("/data/2025WZ1.dbf")},
    };
    for (const QStringList& args : refused) {
        const Outcome o = tessaline(QStringList{QStringLiteral("--app-dir"), a} + args);
        EXPECT_EQ(o.code, 1) << args.join(' ').toStdString();
        // Both streams are searched together, because what matters here is that the user sees the
        // words and not which stream carries them.
        EXPECT_TRUE((o.out + o.err).contains(QStringLiteral("是本系统的数据文件，不能作为输出文件")))
            << args.join(' ').toStdString() << ": " << (o.out + o.err).toStdString();
    }
    // Compared once after all the runs. Since the snapshot holds modification times, even an
    // output that was written and then put back would be noticed.
    EXPECT_TRUE(before == snapshot(a)) << "an output replaced a file of the folder";
    // The counter-check: the same base name as a code table, but as a workbook in the excel
    // folder, is a proper target. Without it a program that refused every output would pass.
    const Outcome ok = tessaline(
        {QStringLiteral("--app-dir"), a, QStringLiteral("export-codes"), a + QStringLiteral("/excel/kmdmku.xlsx")});
    EXPECT_EQ(ok.code, 0) << ok.out.toStdString();
}

// A code table saved by a spreadsheet program that renames the Chinese field names: check, the
// code export, the balance export and dump all refuse it with the same words, naming the fields.
TEST(Check, ACodeTableWithRenamedFieldsIsRefusedAlikeEverywhere) {
    QTemporaryDir d;
    const AppDir app(d.path());
    ASSERT_EQ(tessaline({QStringLiteral("--app-dir"), d.path(), QStringLiteral("init")}).code, 0);
    // The four Chinese names are replaced, while JM is plain ASCII and keeps its name. That is why
    // the expected message lists four unknown fields and not five.
    Table renamed({{QStringLiteral("N____"), FieldType::Char, 7, 0},
                   {QStringLiteral("N____2"), FieldType::Char, 72, 0},
                   {QStringLiteral("N__"), FieldType::Char, 40, 0},
                   {QStringLiteral("N__2"), FieldType::Char, 10, 0},
                   {QStringLiteral("JM"), FieldType::Char, 10, 0}});
    renamed.setText(renamed.appendBlank(), 0, QStringLiteral("0101001"), nullptr);
    ASSERT_TRUE(renamed.saveAs(catalogue::pathOf(app, u"kmdmku"), nullptr));
    // An empty balance for March 2025 with the right fields, so the balance export has its month
    // file and the refusal has to come from the code table.
    Table balance(catalogue::find(u"yeku")->fields);
    ASSERT_TRUE(balance.saveAs(app.data() + QStringLiteral("/2025ye3.dbf"), nullptr));

    // The text stops before the closing bracket, so it is matched as a part of the message and
    // whatever follows the list of fields is left open.
    const QString says =
        QStringLiteral("缺少字段“材料编号”（表中的字段 “N____”、“N____2”、“N__”、“N__2” 不是本表的字段");
    const auto run = [&](const QStringList& args) {
        return tessaline(QStringList{QStringLiteral("--app-dir"), d.path()} + args);
    };
    const Outcome check = run({QStringLiteral("check")});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.out.contains(says)) << check.out.toStdString();
    const QString out = d.path() + QStringLiteral("/out.xlsx");
    for (const QStringList& args :
         {QStringList{"export", "codes", out}, QStringList{"export", "balance", "2025", "3", out},
          QStringList{"dump", catalogue::pathOf(app, u"kmdmku")}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        // These commands put the file name directly in front of the shared words; for check above
        // only the shared words are compared.
        EXPECT_TRUE((r.out + r.err).contains(QStringLiteral("文件 kmdmku.dbf ") + says))
            << args.join(' ').toStdString() << ": " << (r.out + r.err).toStdString();
    }
    // Both exports were given this path, so a refused export must not leave even an empty workbook
    // behind.
    EXPECT_FALSE(QFile::exists(out));
}

// Freshly created tables have no rows, so a dump is exactly one line of field names joined by
// tabs. Comparing the whole output catches a wrong order and any stray line. The dump takes the
// path of a table and needs no --app-dir.
TEST(Dump, ShowsEveryCatalogueTableWithItsFieldsInOrder) {
    QTemporaryDir d;
    ASSERT_EQ(tessaline({QStringLiteral("--app-dir"), d.path(), QStringLiteral("init")}).code, 0);
    for (const TableDef& def : catalogue::tables()) {
        QStringList names;
        for (const FieldDef& f : def.fields) names << f.name;
        const Outcome r = tessaline({QStringLiteral("dump"), catalogue::pathOf(AppDir(d.path()), def)});
        EXPECT_EQ(r.code, 0) << def.name.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, names.join(QLatin1Char('\t')) + QLatin1Char('\n')) << def.name.toStdString();
    }
}

// Exit code 2 means the command was called wrongly, 1 that the call was right but the file could
// not be read. In both cases the message goes to the error stream and normal output stays empty,
// so a pipe never receives half a result.
TEST(Dump, BadArgumentsAndBadFiles) {
    QTemporaryDir d;
    const QString junk = d.filePath(QStringLiteral("junk.dbf"));
    {
        // The file is closed at the end of this block, which flushes the text before another
        // process opens it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a table at all, only some text that is long enough to look like a header");
    }
    struct Case {
        QStringList args;
        int code;
    };
    const std::vector<Case> cases = {
        {{}, 2},
        {{QStringLiteral("a.dbf"), QStringLiteral("b.dbf")}, 2},
        {{d.filePath(QStringLiteral("missing.dbf"))}, 1},
        {{junk}, 1},
    };
    for (const Case& c : cases) {
        const Outcome r = tessaline(QStringList{QStringLiteral("dump")} + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << "no message for " << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A damaged file: dump says what opening it says, word for word; a file whose header is sound
// but which holds a damaged value shows the lines before it, then the same message, exit code 1.
TEST(Dump, DamagedFilesGetTheMessageOpeningGives) {
    // One sound table is saved and its bytes are kept. Each case damages a fresh copy and compares
    // three things: that Table::open refuses it, that dump prints the same reason, and that the
    // rows printed before it are those of the sound file.
    QTemporaryDir d;
    const QString source = d.filePath(QStringLiteral("source.dbf"));
    Table t({{QStringLiteral("摘要"), FieldType::Char, 10, 0},
             {QStringLiteral("JE"), FieldType::Numeric, 10, 2},
             {QStringLiteral("RQ"), FieldType::Date, 8, 0}});
    QString e;
    constexpr int kRows = 20000; // several pieces
    t.appendBlank(kRows);
    for (int r = 0; r < kRows; ++r) {
        // Every third row keeps an empty text, so blank fields are mixed in with the filled ones.
        ASSERT_TRUE(t.setText(r, 0, r % 3 ? QStringLiteral("钢材%1").arg(r) : QString(), &e));
        ASSERT_TRUE(t.setNumber(r, 1, Decimal(r * 7, 2), &e));
        // The remainder runs from 0 to 364, which keeps every date between 1 January and 31
        // December 2025.
        ASSERT_TRUE(t.setDate(r, 2, QDate(2025, 1, 1).addDays(r % 365), &e));
    }
    ASSERT_TRUE(t.saveAs(source, &e)) << e.toStdString();
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    // The header is 32 bytes, 32 for each of three fields and one end byte, 129 in all. A record
    // is the deletion mark plus 10 + 10 + 8 bytes, 29 in all.
    const int headerLength = 32 + 3 * 32 + 1, recordLength = 29;
    // Offsets within a record: 0 is the deletion mark, 1 the text, 11 the figure and 21 the date.
    // So at(3, 21) is 129 + 87 + 21 = 237, the date of the fourth row.
    const auto at = [&](int row, int offset) { return headerLength + row * recordLength + offset; };
    const QByteArray sound = tessaline({QStringLiteral("dump"), source}).out.toUtf8();
    // Element 0 is the line of field names, so row r of the table is element r + 1.
    const QList<QByteArray> lines = sound.split('\n');

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        int linesBefore; // -1: nothing printed
    };
    // The first four break the header or the file's length: byte 4 is the low byte of the row
    // count (20000 becomes 19998), byte 75 the type of the second field, byte 10 the low byte of
    // the record length (29 becomes 30). The last two leave the structure whole and put one bad
    // value, of the field's exact width, into a row; the number beside them is that row's index.
    const std::vector<Case> cases = {
        {"truncated", [](QByteArray& b) { b.chop(100); }, -1},
        {"rows past the declared count", [](QByteArray& b) { b[4] = char(b[4] - 2); }, -1},
        {"unknown field type", [](QByteArray& b) { b[32 + 32 + 11] = 'X'; }, -1},
        {"record length off", [](QByteArray& b) { b[10] = char(b[10] + 1); }, -1},
        {"letters in a figure", [&](QByteArray& b) { b.replace(at(15000, 11), 10, "    12,5x "); }, 15000},
        {"impossible date", [&](QByteArray& b) { b.replace(at(3, 21), 8, "20250230"); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file. Its Chinese name also has to come through the error
        // message unchanged, if the message names it.
        const QString path = d.filePath(QStringLiteral("年度明细.dbf"));
        QByteArray bytes = good;
        c.damage(bytes);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        QString why;
        // Opening in full refuses even the two files with a single bad value, and its reason
        // becomes the expected text for dump.
        ASSERT_FALSE(Table::open(path, OpenMode::ReadOnly, &why));
        const Outcome r = tessaline({QStringLiteral("dump"), path});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, why + QLatin1Char('\n'));
        // The extra one is the line of field names: for the bad date in row 3 these are the names
        // and rows 0 to 2, four lines. join puts line ends only between them, so the last one is
        // added by hand.
        const QByteArray expected =
            c.linesBefore < 0 ? QByteArray() : lines.mid(0, c.linesBefore + 1).join('\n') + '\n';
        // Compared as a truth value so that a failure prints a length and not thousands of rows.
        EXPECT_TRUE(r.out.toUtf8() == expected) << r.out.size() << " characters printed";
    }
}

// A file we write, read by python3-dbf: names, Chinese text, numbers, dates, logicals, a deleted row.
TEST(Interop, PythonDbfReadsOurTables) {
    QTemporaryDir d;
    const QString path = d.filePath(QStringLiteral("ours.dbf"));
    // The order of the fields matters: the setters below and the list v in the Python script both
    // address them by position.
    Table t({{QStringLiteral("材料名称"), FieldType::Char, 20, 0},
             {QStringLiteral("数量"), FieldType::Numeric, 12, 3},
             {QStringLiteral("金额"), FieldType::Numeric, 12, 2},
             {QStringLiteral("日期"), FieldType::Date, 8, 0},
             {QStringLiteral("OK"), FieldType::Logical, 1, 0},
             {QStringLiteral("JM"), FieldType::Char, 10, 0}});
    QString e;
    struct Row {
        const char* name;
        const char* qty;
        const char* amt;
        QDate date;
        bool ok;
        const char* jm;
        bool deleted;
    };
    // The second row has zero figures, no date and an empty JM and is marked deleted, so the blank
    // forms and the deletion mark are read back together.
    const std::vector<Row> rows = {
        {"螺纹钢 HRB400", "12.345", "-37.50", QDate(2025, 3, 7), true, "LWG20", false},
        {"水泥", "0", "0", QDate(), false, "", true},
        {"劳保用品·手套", "1000", "99999.99", QDate(2000, 1, 1), false, "ST", false},
    };
    for (const Row& r : rows) {
        const int i = t.appendBlank();
        ASSERT_TRUE(t.setText(i, 0, QString::fromUtf8(r.name), &e)) << e.toStdString();
        ASSERT_TRUE(t.setNumber(i, 1, *Decimal::parse(r.qty), &e)) << e.toStdString();
        ASSERT_TRUE(t.setNumber(i, 2, *Decimal::parse(r.amt), &e)) << e.toStdString();
        // Without a valid date the field stays as appendBlank left it, and the reader must report
        // no date.
        if (r.date.isValid()) {
            ASSERT_TRUE(t.setDate(i, 3, r.date, &e)) << e.toStdString();
        }
        ASSERT_TRUE(t.setLogical(i, 4, r.ok, &e)) << e.toStdString();
        ASSERT_TRUE(t.setText(i, 5, QString::fromUtf8(r.jm), &e)) << e.toStdString();
        t.setDeleted(i, r.deleted);
    }
    ASSERT_TRUE(t.saveAs(path, &e)) << e.toStdString();

    // No code page is passed: the file's own header must tell the reader it is GBK.
    const Outcome py = python(QStringLiteral(R"(
import dbf, json, sys
t = dbf.Table(sys.argv[1]); t.open()
out = {"codepage": t.codepage.name, "names": t.field_names, "rows": []}
for r in t:
    v = list(r)
    out["rows"].append({"deleted": dbf.is_deleted(r), "name": v[0].rstrip(), "qty": str(v[1]), "amt": str(v[2]),
                        "date": v[3].isoformat() if v[3] else None, "ok": bool(v[4]), "jm": v[5].rstrip()})
print(json.dumps(out, ensure_ascii=False))
)"),
                              {path});
    ASSERT_EQ(py.code, 0) << py.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(py.out.toUtf8()).object();
    // cp936 is Python's name for the Windows code page of GBK.
    EXPECT_EQ(o.value(QStringLiteral("codepage")).toString(), QStringLiteral("cp936"));
    QStringList names;
    for (const auto& v : o.value(QStringLiteral("names")).toArray()) names << v.toString();
    // Put into upper case first, so the case in which the reader hands out ASCII names does not
    // matter.
    EXPECT_EQ(names.join(QLatin1Char(',')).toUpper(), QStringLiteral("材料名称,数量,金额,日期,OK,JM"));
    const QJsonArray got = o.value(QStringLiteral("rows")).toArray();
    // The deleted row is counted too: deletion in dBase only marks a record, which stays in the
    // file.
    ASSERT_EQ(got.size(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const QJsonObject g = got[i].toObject();
        const Row& w = rows[std::size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(g.value(QStringLiteral("deleted")).toBool(), w.deleted);
        EXPECT_EQ(g.value(QStringLiteral("name")).toString(), QString::fromUtf8(w.name));
        // Both sides are parsed to Decimal, so the figures are compared as values and not by how
        // many decimals the reader happens to print.
        EXPECT_EQ(*Decimal::parse(g.value(QStringLiteral("qty")).toString().toStdString()), *Decimal::parse(w.qty));
        EXPECT_EQ(*Decimal::parse(g.value(QStringLiteral("amt")).toString().toStdString()), *Decimal::parse(w.amt));
        // A missing date arrives as JSON null, for which toString gives an empty string, the same
        // as expected for an invalid QDate.
        EXPECT_EQ(g.value(QStringLiteral("date")).toString(),
                  w.date.isValid() ? w.date.toString(Qt::ISODate) : QString());
        EXPECT_EQ(g.value(QStringLiteral("ok")).toBool(), w.ok);
        EXPECT_EQ(g.value(QStringLiteral("jm")).toString(), QString::fromUtf8(w.jm));
    }
}

// A file python3-dbf writes (GBK text, N, F, D and L fields, a deleted row), read by dump.
TEST(Interop, DumpReadsAFileWrittenByPythonDbf) {
    QTemporaryDir d;
    const QString path = d.filePath(QStringLiteral("theirs.dbf"));
    // The raw C++ string hands the backslashes on untouched and Python resolves them, so the
    // stored names contain a real tab, a real line end and a single backslash.
    const Outcome py = python(QStringLiteral(R"(
import dbf, datetime, sys
t = dbf.Table(sys.argv[1], "名称 C(20); 数量 N(10,3); 单价 F(10,2); 日期 D; 有效 L", codepage="cp936", dbf_type="db3")
t.open(dbf.READ_WRITE)
t.append(("钢筋\t甲", 1.5, 2.25, datetime.date(2025, 1, 3), True))
t.append(("水泥\n乙", -2, 0, None, False))
t.append(("砂石\\料", 123456.789, 99.5, datetime.date(2024, 12, 31), False))
dbf.delete(t[1])
t.close()
)"),
                              {path});
    ASSERT_EQ(py.code, 0) << py.err.toStdString();
    const Outcome r = tessaline({QStringLiteral("dump"), path});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Figures are shown with all the decimals of their field (1.5 as 1.500), a missing date leaves
    // nothing between two tabs, and a deleted row starts with an asterisk. Tab, line end and
    // backslash are escaped, which keeps one record on one line and its columns countable.
    EXPECT_EQ(r.out.toStdString(),
              "名称\t数量\t单价\t日期\t有效\n"
              "钢筋\\t甲\t1.500\t2.25\t2025-01-03\tT\n"
              "*水泥\\n乙\t-2.000\t0.00\t\tF\n"
              "砂石\\\\料\t123456.789\t99.50\t2024-12-31\tF\n");
}

// The dump formats bytes, not a QString per cell: its output must stay byte for byte what the
// QString way gives (display() of each field, escaped, as UTF-8), over every kind of field
// value and over more rows than one slice, so the slices must come out in order.
TEST(Dump, BytesAreThoseOfTheDisplayedValues) {
    QTemporaryDir d;
    const QString path = d.filePath(QStringLiteral("mixed.dbf"));
    // Stored bytes as other programs leave them, written by hand: GBK text, padding with blanks
    // or NULs, bytes that are not GBK, characters to escape, numbers with fewer decimals than
    // the field or none, blank and zero dates, every kind of logical byte.
    struct F {
        const char* name;
        char type;
        int width, decimals;
    };
    const F fields[] = {
        {"NAME", 'C', 12, 0}, {"QTY", 'N', 12, 3}, {"PRICE", 'F', 10, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    // The strings with NUL bytes are given their length, as otherwise they would end at the first
    // NUL: "x" in place of three bytes. The last one is 4 bytes of text, 3 blanks and 2 NULs, so
    // both kinds of padding follow each other.
    const std::string names[] = {"\xB8\xD6\xBD\xEE",
                                 "a\tb\\c",
                                 "\xB0\xA1\xFF",
                                 std::string("x\0y", 3),
                                 "",
                                 "\r\n",
                                 std::string("\xD4\xB2\xB8\xD6   \0\0", 9)};
    const char* numbers[] = {"1.5", "-2", "0.125", "", "-.5", "99999999.999"};
    const char* dates[] = {"20250103", "        ", "00000000", "20240229"};
    const char* logicals[] = {"T", "f", "Y", "n", " ", "?"};
    // The lists below are cycled with lengths 7, 6, 4 and 6 and the deletion mark with 11, so the
    // pattern repeats only every 924 rows. A slice put in the wrong place is then likely to show.
    constexpr int kRows = 30000;
    // The 1 is the deletion mark; with the five widths a record comes to 1 + 12 + 12 + 10 + 8 + 1
    // = 44 bytes.
    int recordLength = 1;
    for (const F& f : fields) recordLength += f.width;
    std::string file(32, '\0');
    // Type byte of a dBase III table without a memo file. Header bytes that are not set below stay
    // 0.
    file[0] = 0x03;
    // The header stores the year as years since 1900, so 125 is 2025; month and day follow.
    file[1] = char(125);
    file[2] = file[3] = 1;
    // dBase stores its counts with the low byte first: 30000 is 0x7530 and goes in as 30 75 00 00.
    const auto put = [&](std::size_t at, unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put(4, kRows, 4);
    // 32 bytes, five descriptions of 32 and the end byte give 193, the position at which the first
    // record starts.
    put(8, unsigned(32 + 32 * std::size(fields) + 1), 2);
    put(10, unsigned(recordLength), 2);
    for (const F& f : fields) {
        // A field's description is 32 bytes: the name from byte 0, filled up with NULs, the type
        // letter at 11, the width at 16 and the decimals at 17.
        std::string desc(32, '\0');
        std::memcpy(desc.data(), f.name, std::strlen(f.name));
        desc[11] = f.type;
        desc[16] = char(f.width);
        desc[17] = char(f.decimals);
        file += desc;
    }
    file += '\r';
    for (int i = 0; i < kRows; ++i) {
        file += i % 11 == 0 ? '*' : ' ';
        std::string name = names[i % 7];
        name.resize(12, ' ');
        file += name;
        // QTY takes the row's entry and PRICE the one after it, so row 0 holds 1.5 and -2. The two
        // never point to the same entry, which lets the next lines tell the fields apart by
        // comparing pointers.
        for (const char* n : {numbers[i % 6], numbers[(i + 1) % 6]}) {
            std::string v(n);
            const int width = n == numbers[i % 6] ? 12 : 10;
            // Only 99999999.999 is affected: its 12 characters fit QTY but not the 10 of PRICE.
            // Left as it is, the unsigned subtraction below would wrap round to a huge number of
            // blanks.
            if (int(v.size()) > width) v = "0";
            file += std::string(std::size_t(width) - v.size(), ' ') + v;
        }
        file += dates[i % 4];
        file += logicals[i % 6];
    }
    // The usual end-of-file byte of a dBase table.
    file += '\x1A';
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.data(), qint64(file.size()));
    }
    QString e;
    auto back = Table::open(path, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(back) << e.toStdString();

    // Works through the text one character at a time, so a backslash it has just added is never
    // escaped again. Replacing one kind after the other over the whole text would need the
    // backslash to come first.
    const auto escaped = [](const QString& v) {
        QString s;
        for (const QChar ch : v) {
            switch (ch.unicode()) {
            case '\\':
                s += QLatin1String("\\\\");
                break;
            case '\t':
                s += QLatin1String("\\t");
                break;
            case '\n':
                s += QLatin1String("\\n");
                break;
            case '\r':
                s += QLatin1String("\\r");
                break;
            default:
                s += ch;
            }
        }
        return s;
    };
    QByteArray expected;
    QStringList head;
    // The names are read back from the opened table and escaped like values, as the heading line
    // follows the same rules.
    for (const Field& f : back->fields()) head << escaped(f.name);
    expected += head.join(QLatin1Char('\t')).toUtf8() + '\n';
    for (int r = 0; r < back->rowCount(); ++r) {
        // The mark for a deleted row stands directly before the first value, without a tab, so the
        // columns stay in line.
        QString line = back->isDeleted(r) ? QStringLiteral("*") : QString();
        for (int f = 0; f < back->fieldCount(); ++f)
            line += (f ? QStringLiteral("\t") : QString()) + escaped(back->display(r, f));
        expected += line.toUtf8() + '\n';
    }
    // On every core, on three, so the pieces take rounds and the last round is short, and on one,
    // where nothing runs side by side.
    for (const QStringList& cmd : {QStringList{QStringLiteral(TESS_BINARY)},
                                   QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), QStringLiteral("0-2"),
                                               QStringLiteral(TESS_BINARY)},
                                   QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), QStringLiteral("1"),
                                               QStringLiteral(TESS_BINARY)}}) {
        SCOPED_TRACE(cmd.join(' ').toStdString());
        // Started directly and not through the helper, because the program may be taskset with the
        // binary as one of its arguments, and because the output is wanted as raw bytes and not as
        // a decoded QString.
        QProcess p;
        p.start(cmd.front(), cmd.mid(1) + QStringList{QStringLiteral("dump"), path});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(out.size(), expected.size());
        // The form of std::mismatch with both ends given stops at the shorter of the two, so a cut
        // output yields a position as well.
        EXPECT_TRUE(out == expected) << "first difference at byte "
                                     << std::mismatch(out.begin(), out.end(), expected.begin(), expected.end()).first -
                                            out.begin();
    }
}

// A missing value, zero, a word, a negative number written with "=", and an unknown option: each
// is refused before the folder is touched, which the last check confirms for all five runs.
TEST(Demo, BadScaleIsAUsageError) {
    QTemporaryDir d;
    for (const QStringList& extra :
         {QStringList{QStringLiteral("--scale")}, QStringList{QStringLiteral("--scale"), QStringLiteral("0")},
          QStringList{QStringLiteral("--scale"), QStringLiteral("x")}, QStringList{QStringLiteral("--scale=-3")},
          QStringList{QStringLiteral("--size")}}) {
        const Outcome r = tessaline(QStringList{QStringLiteral("--app-dir"), d.path(), QStringLiteral("demo")} + extra);
        EXPECT_EQ(r.code, 2) << extra.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_TRUE(QDir(d.path()).isEmpty()) << "a refused demo wrote files";
}

// Every slip line names a known material and a team, and its amount is price × quantity,
// except the price-difference lines (quantity 0, a typed amount).
TEST(Demo, ScaleOneGivesConsistentFiles) {
    QTemporaryDir d;
    const Outcome r = tessaline({QStringLiteral("--app-dir"), d.path(), QStringLiteral("demo"),
                                 QStringLiteral("--scale"), QStringLiteral("1")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("kmdmku"))) << r.out.toStdString();

    const AppDir app(d.path());
    QString e;
    auto km = Table::open(catalogue::pathOf(app, u"kmdmku"), OpenMode::ReadOnly, &e);
    auto dw = Table::open(catalogue::pathOf(app, u"sgdwku"), OpenMode::ReadOnly, &e);
    auto hy = Table::open(catalogue::pathOf(app, u"hysbmku"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(km && dw && hy) << e.toStdString();
    // Serves both as the set of known material codes and as the JM each slip line has to repeat.
    std::map<QString, QString> jmOf;
    for (int i = 0; i < km->rowCount(); ++i) jmOf[km->trimmed(i, u"材料编号")] = km->trimmed(i, u"JM");
    // Team numbers are kept as integers taken from the numeric field, so blanks used as padding in
    // the file play no part in the comparison.
    std::set<long long> teams;
    for (int i = 0; i < dw->rowCount(); ++i) teams.insert(dw->number(i, u"队伍编号").units());
    std::set<QString> suppliers;
    for (int i = 0; i < hy->rowCount(); ++i) suppliers.insert(hy->trimmed(i, u"hysbh"));
    EXPECT_GE(teams.size(), 20u);
    EXPECT_FALSE(suppliers.empty());

    // The demo must also bring the balance file that comes before January 2025.
    auto ye = Table::open(findFile(app.data(), Period{2025, 1}.previousBalanceFile()), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(ye) << e.toStdString();

    int lines = 0, adjustments = 0, issues = 0, receipts = 0;
    for (int m = 1; m <= 12; ++m) {
        // An empty path means the month has no slip file, so all twelve must be there.
        const QString file = findFile(app.data(), Period{2025, m}.slipFile());
        ASSERT_FALSE(file.isEmpty()) << m;
        auto wz = Table::open(file, OpenMode::ReadOnly, &e);
        ASSERT_TRUE(wz) << e.toStdString();
        // The number of decimals is read from the file's own field, so the expected amount is
        // rounded just as finely as the stored one can be.
        const int amtDec = wz->fields()[std::size_t(wz->fieldIndex(u"金额"))].decimals;
        for (int i = 0; i < wz->rowCount(); ++i) {
            SCOPED_TRACE(QStringLiteral("%1 line %2").arg(m).arg(i).toStdString());
            ++lines;
            const QString code = wz->trimmed(i, u"材料编号");
            // Stops the test here, since looking up an unknown code with [] further down would
            // quietly add it to the map.
            ASSERT_TRUE(jmOf.count(code)) << "unknown material " << code.toStdString();
            EXPECT_EQ(code.size(), 7);
            EXPECT_EQ(wz->trimmed(i, u"JM"), jmOf[code]);
            EXPECT_FALSE(wz->trimmed(i, u"料单编号").isEmpty());
            const long long team = wz->number(i, u"队伍编号").units();
            EXPECT_NE(team, 0);
            EXPECT_TRUE(teams.count(team)) << team;
            const QString dir = wz->trimmed(i, u"收支");
            // Once this holds, a line that is not 收 must be 支, which is what the count on the next
            // line relies on.
            ASSERT_TRUE(dir == QStringLiteral("收") || dir == QStringLiteral("支")) << dir.toStdString();
            (dir == QStringLiteral("收") ? receipts : issues)++;
            const QString sup = wz->trimmed(i, u"HYSBH");
            // A supplier is optional, but one that is given must exist in the supplier table.
            if (!sup.isEmpty()) {
                EXPECT_TRUE(suppliers.count(sup)) << sup.toStdString();
            }
            const Decimal price = wz->number(i, u"单价"), qty = wz->number(i, u"数量"), amt = wz->number(i, u"金额");
            EXPECT_FALSE(amt.isZero());
            if (qty.isZero()) {
                ++adjustments;
            } else {
                EXPECT_EQ(amt, *Decimal::mulRounded(price, qty, amtDec)) << price.toString() << " x " << qty.toString();
            }
        }
    }
    // Lower bounds and proportions in place of exact counts, so the demo's data can change without
    // breaking the test. With 10000 lines, for example, more than 1000 have to be receipts and
    // more than half issues.
    EXPECT_GE(lines, 10000);
    EXPECT_GE(adjustments, 12);
    EXPECT_GT(issues, receipts);
    EXPECT_GT(receipts, lines / 10);
}

// The audit of a demo year posted and summarised: it agrees, writes nothing (not even the lock
// file), names the months another dBase writer changed by hand, and reads that writer's own
// layout of an unchanged month alike.
TEST(Audit, ADemoYearAgreesAndHandChangesAreNamed) {
    // First a sound year is audited and must agree, then two files are changed and one is
    // rewritten with the same content. The order counts, as the first audit shows that what the
    // second one finds comes from those changes alone.
    QTemporaryDir d;
    const QString root = d.path();
    const auto run = [&](const QStringList& args) {
        return tessaline(QStringList{QStringLiteral("--app-dir"), root} + args);
    };
    ASSERT_EQ(run({QStringLiteral("demo")}).code, 0);
    ASSERT_EQ(run({QStringLiteral("post"), QStringLiteral("2025"), QStringLiteral("1"), QStringLiteral("--through"),
                   QStringLiteral("2025"), QStringLiteral("12")})
                  .code,
              0);
    for (int m = 1; m <= 12; ++m)
        ASSERT_EQ(run({QStringLiteral("summarise"), QStringLiteral("2025"), QString::number(m)}).code, 0);
    // The commands above may have left the lock file. With it gone before the snapshot, an audit
    // that created it again would show up as an additional file.
    QFile::remove(QDir(root).filePath(QStringLiteral("tessaline.lock")));

    const auto before = snapshot(root);
    const Outcome clean = run({QStringLiteral("audit")});
    EXPECT_EQ(clean.code, 0) << clean.out.toStdString() << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains(QStringLiteral("核对完毕：共核对 12 个月，存储的数字与按料单重新计算的一致")))
        << clean.out.toStdString();
    EXPECT_TRUE(snapshot(root) == before) << "the audit changed the folder";

    // March's balance of one material and a July summary figure changed by hand; May's balance
    // file rewritten unchanged in python3-dbf's layout: fields reversed, a deleted record first.
    const QString data = QDir(root).filePath(QStringLiteral("data"));
    // Changes the record at index 5 of the March balance and index 10 of the July summary, then
    // prints both material codes on one line for the checks below. May's first record is added
    // once and marked deleted, then all records are added again, so a reader that ignored the mark
    // would count that material twice and one that went by field position would read the wrong
    // columns.
    const Outcome py = python(QStringLiteral(R"(
import dbf, sys
data = sys.argv[1]
t = dbf.Table(data + "/2025ye3.dbf", codepage="cp936"); t.open(dbf.READ_WRITE)
r = t[5]
code = r["材料编号"].strip()
with r: r["byjzsl"] = r["byjzsl"] + 2
t.close()
t = dbf.Table(data + "/2025hz7.dbf", codepage="cp936"); t.open(dbf.READ_WRITE)
r = t[10]
with r: r["本年金额"] = r["本年金额"] + 10
hz = r["材料编号"].strip()
t.close()
old = dbf.Table(data + "/2025ye5.dbf", codepage="cp936"); old.open()
specs = list(reversed(old.structure()))
rows = [list(reversed(list(r))) for r in old]
old.close()
new = dbf.Table(data + "/theirs.dbf", "; ".join(specs), codepage="cp936", dbf_type="db3"); new.open(dbf.READ_WRITE)
new.append(tuple(rows[0]))
dbf.delete(new[0])
for v in rows: new.append(tuple(v))
new.close()
print(code, hz)
)"),
                              {data});
    ASSERT_EQ(py.code, 0) << py.err.toStdString();
    // QFile::rename does not replace an existing file, so the old balance has to go first.
    ASSERT_TRUE(QFile::remove(QDir(data).filePath(QStringLiteral("2025ye5.dbf"))));
    ASSERT_TRUE(QFile::rename(QDir(data).filePath(QStringLiteral("theirs.dbf")),
                              QDir(data).filePath(QStringLiteral("2025ye5.dbf"))));
    const QStringList codes = py.out.trimmed().split(' ');
    ASSERT_EQ(codes.size(), 2);

    const Outcome found = run({QStringLiteral("audit"), QStringLiteral("2025")});
    EXPECT_EQ(found.code, 1);
    const QStringList lines = found.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << found.out.toStdString();
    // Findings come in order of month. The second line must already be July's, so March's altered
    // balance must not be reported again for the months that follow it.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("2025年3月 2025ye3.dbf 材料 ") + codes[0]))
        << found.out.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("本月结存数量"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2025年7月 2025hz7.dbf 材料 ") + codes[1]))
        << found.out.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("本年金额"))) << lines[1].toStdString();
    // The rewritten May file differs in layout alone, so it must not be named.
    EXPECT_FALSE(found.out.contains(QStringLiteral("2025ye5"))) << found.out.toStdString();
    // The report also gives the command that repairs the balances, starting at the first month
    // that is wrong.
    EXPECT_TRUE(found.out.contains(QStringLiteral("tessaline post 2025 3 --through-last"))) << found.out.toStdString();

    // 99 is not accepted as a year, and audit takes no month after the year; both count as wrong
    // usage and not as a finding, hence 2 and not 1.
    EXPECT_EQ(run({QStringLiteral("audit"), QStringLiteral("99")}).code, 2);
    EXPECT_EQ(run({QStringLiteral("audit"), QStringLiteral("2025"), QStringLiteral("3")}).code, 2);
}

} // namespace
} // namespace tess

// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a desktop application: what `cmake --install` lays out, that the menu entry
// and the AppStream file pass their validators, and what the Debian package holds.

#include "support/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tess::test;

namespace {

// The build folder is taken to be the parent of the folder holding the program. The install, the
// packaging, the manual page and the dependency graph below are all found through it, so moving
// the program's output folder breaks them together. The ".." stays in the path unresolved.
QString buildDir() { return QFileInfo(QStringLiteral(TESS_BINARY)).absoluteDir().filePath(QStringLiteral("..")); }

TEST(Install, LaysOutTheProgramManualMenuEntryIconsAndMetainfo) {
    QTemporaryDir prefix;
    // --prefix overrides the configured install folder, so the test writes only into its temporary
    // folder and needs no special rights.
    const Outcome inst = run(QStringLiteral("cmake"),
                             {QStringLiteral("--install"), buildDir(), QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(inst.code, 0) << inst.err.toStdString() << inst.out.toStdString();
    const QDir p(prefix.path());
    for (const char* file :
         {"bin/tessaline", "share/tessaline/help/tessa.chm", "share/applications/tessaline.desktop",
          "share/man/man1/tessaline.1.gz", "share/doc/tessaline/copyright",
          "share/metainfo/io.github.tessaline.Tessaline.metainfo.xml",
          "share/icons/hicolor/scalable/apps/tessaline.svg", "share/icons/hicolor/16x16/apps/tessaline.png",
          "share/icons/hicolor/48x48/apps/tessaline.png", "share/icons/hicolor/256x256/apps/tessaline.png"})
        EXPECT_TRUE(QFileInfo(p.filePath(QString::fromUtf8(file))).isFile()) << file;
    EXPECT_TRUE(QFileInfo(p.filePath(QStringLiteral("bin/tessaline"))).isExecutable());

    // The installed program finds its installed manual: init puts it into a new folder.
    QTemporaryDir app;
    // Started from the prefix and not from the build folder, so the manual is looked for from the
    // place an installed program would have.
    const Outcome init = run(p.filePath(QStringLiteral("bin/tessaline")),
                             {QStringLiteral("--app-dir"), app.path(), QStringLiteral("init")});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    // Exit code 0 is not enough: a warning on standard error fails the test too.
    EXPECT_TRUE(init.err.isEmpty()) << init.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(app.path()).filePath(QStringLiteral("help/tessa.chm"))));

    // One name: every Name of the menu entry and every name of the metainfo is the program's.
    auto text = [&](const char* file) {
        // A file that can't be opened reads as empty text; the counts of names below then come to
        // 0 and fail.
        QFile f(p.filePath(QString::fromUtf8(file)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString desktop = text("share/applications/tessaline.desktop");
    // Matches "Name=" and a translated "Name[xx]=", with the value in the second capture. The
    // anchor keeps "GenericName=" out.
    const QRegularExpression nameKey(QStringLiteral("^Name(\\[[^]]*\\])?=(.*)$"), QRegularExpression::MultilineOption);
    int names = 0;
    // next() in the body moves the iterator on, which leaves the loop's step free to count the
    // matches.
    for (auto it = nameKey.globalMatch(desktop); it.hasNext(); ++names)
        EXPECT_EQ(it.next().captured(2), QStringLiteral("Tessaline"));
    // Exactly one, so a translated Name line fails even when its value is right.
    EXPECT_EQ(names, 1) << desktop.toStdString();
    const QString metainfo = text("share/metainfo/io.github.tessaline.Tessaline.metainfo.xml");
    const QRegularExpression nameTag(QStringLiteral("<name[^>]*>([^<]*)</name>"));
    names = 0;
    for (auto it = nameTag.globalMatch(metainfo); it.hasNext(); ++names)
        EXPECT_EQ(it.next().captured(1), QStringLiteral("Tessaline"));
    EXPECT_EQ(names, 1) << metainfo.toStdString();
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));

    // A missing validator is a failure, not a skip, so the check can't drop out unnoticed on a
    // machine without the tool.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        const Outcome v = run(QStringLiteral("desktop-file-validate"),
                              {p.filePath(QStringLiteral("share/applications/tessaline.desktop"))});
        EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
        // The validator can print warnings and still exit with 0, so its output must be empty as
        // well.
        EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.toStdString();
    } else {
        ADD_FAILURE() << "desktop-file-validate is missing (scripts/install-deps installs it)";
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty()) {
        // --no-net keeps the validator from testing the file's web links, so the result doesn't
        // depend on a connection.
        const Outcome v =
            run(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 p.filePath(QStringLiteral("share/metainfo/io.github.tessaline.Tessaline.metainfo.xml"))});
        EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
    } else {
        ADD_FAILURE() << "appstreamcli is missing (scripts/install-deps installs it)";
    }
}

TEST(Package, TheDebianPackageHoldsTheInstalledFilesAndItsDependencies) {
    QTemporaryDir out;
    // -B sends the package to the temporary folder instead of the build folder, so no package from
    // an earlier run can be picked up below.
    const Outcome pack =
        run(QStringLiteral("cpack"),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             QDir(buildDir()).filePath(QStringLiteral("CPackConfig.cmake")), QStringLiteral("-B"), out.path()});
    ASSERT_EQ(pack.code, 0) << pack.err.toStdString() << pack.out.toStdString();
    // The file name goes on with parts that vary, hence the wildcard; exactly one match is
    // required before first() is used.
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("tessaline_*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << pack.out.toStdString();
    const QString deb = QDir(out.path()).filePath(debs.first());

    // The listing shows paths as the archive stores them, with a leading "./" and under usr, where
    // the install test above has them directly under its prefix.
    const Outcome list = run(QStringLiteral("dpkg"), {QStringLiteral("-c"), deb});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    for (const char* file : {"./usr/bin/tessaline", "./usr/share/tessaline/help/tessa.chm",
                             "./usr/share/man/man1/tessaline.1.gz", "./usr/share/doc/tessaline/copyright",
                             "./usr/share/doc/tessaline/changelog.gz", "./usr/share/applications/tessaline.desktop",
                             "./usr/share/metainfo/io.github.tessaline.Tessaline.metainfo.xml",
                             "./usr/share/icons/hicolor/scalable/apps/tessaline.svg",
                             "./usr/share/icons/hicolor/128x128/apps/tessaline.png"})
        EXPECT_TRUE(list.out.contains(QString::fromUtf8(file))) << file;

    // Both fields come back in one text, so a package named below may stand in either. Names
    // without a version suffix also match a longer one: "libsodium" is found in "libsodium23".
    const Outcome info = run(QStringLiteral("dpkg-deb"),
                             {QStringLiteral("-f"), deb, QStringLiteral("Depends"), QStringLiteral("Recommends")});
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    for (const char* dep : {"libqt6widgets6", "libsodium", "zlib1g", "libchm", "fonts-noto-cjk",
                            "qt6-translations-l10n", "xdg-utils", "fcitx5-frontend-qt6"})
        EXPECT_TRUE(info.out.contains(QString::fromUtf8(dep))) << dep << "\n" << info.out.toStdString();

    // What a Debian maintainer checks before signing: no error and no warning at the pedantic level.
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty()) {
        ADD_FAILURE() << "lintian is missing (scripts/install-deps installs it)";
        // ADD_FAILURE records the failure but doesn't leave the test, so the return is what keeps
        // lintian from being started.
        return;
    }
    const Outcome lint =
        run(QStringLiteral("lintian"),
            {QStringLiteral("--pedantic"), QStringLiteral("--display-level"), QStringLiteral(">=pedantic"), deb});
    // The filter tries each line by itself, so ^ needs no multiline option here. Lines beginning
    // "E: " or "W: " are kept; lintian's "I: " and "P: " lines are printed but not counted as
    // faults.
    const QStringList faults =
        (lint.out + lint.err).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lint.code, 0) << lint.out.toStdString() << lint.err.toStdString();
}

// The manual page is written by the program from its subcommand list: every subcommand
// `tessaline --help` names has its entry, and man reads the page without a warning.
TEST(Package, TheManualPageNamesEverySubcommand) {
    // The page comes from the build folder, so it must have been built before this test runs.
    const QString page = QDir(buildDir()).filePath(QStringLiteral("packaging/tessaline.1.gz"));
    const Outcome text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), page});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    const Outcome help = run(QStringLiteral(TESS_BINARY), {QStringLiteral("--help")});
    ASSERT_EQ(help.code, 0);
    // The same pattern as in listedSubcommands of the command-line test; if the layout of the
    // usage lines changes, both must follow.
    const QRegularExpression usage(QStringLiteral("^  tessaline (?:\\[--app-dir DIR\\] )?([a-z][a-z-]*)"),
                                   QRegularExpression::MultilineOption);
    int names = 0;
    for (auto it = usage.globalMatch(help.out); it.hasNext(); ++names) {
        QString name = it.next().captured(1);
        // Looks for the name alone on a bold line, with its hyphens escaped as the page writes
        // them: "trial-balance" becomes ".B trial\-balance". The newlines on both sides keep
        // "export" from being satisfied by the entry of "export-codes".
        const QString entry =
            QStringLiteral("\n.B ") + name.replace(QLatin1Char('-'), QStringLiteral("\\-")) + QLatin1Char('\n');
        EXPECT_TRUE(text.out.contains(entry)) << name.toStdString();
    }
    // Guards against a pattern that matches nothing, which would let the loop above pass without
    // checking a name. It counts usage lines, so a subcommand with several forms counts several
    // times.
    EXPECT_GT(names, 20);
    EXPECT_TRUE(text.out.startsWith(QStringLiteral(".TH TESSALINE 1 ")));
    EXPECT_TRUE(text.out.contains(QStringLiteral(TESS_VERSION)));

    // -l reads the page as a local file, and -Z stops after formatting, before the output is
    // turned into terminal text.
    const Outcome man =
        run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                    QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"), page});
    EXPECT_EQ(man.code, 0) << man.err.toStdString();
    // man reports formatting warnings on standard error without failing, so that must be empty
    // too.
    EXPECT_TRUE(man.err.trimmed().isEmpty()) << man.err.toStdString();
}

// `make run` builds what its `program` target names and what they depend on: the program, its
// manual and its manual page, and no test or benchmark.
TEST(Build, MakeRunBuildsTheProgramAndItsManualOnly) {
    // Nothing is built here: the test reads the Makefile and the generated dependency graph and
    // works out what would be built.
    QFile makefile(QStringLiteral(TESS_SOURCE_DIR "/Makefile"));
    ASSERT_TRUE(makefile.open(QIODevice::ReadOnly));
    const QString make = QString::fromUtf8(makefile.readAll());
    // The whole line must be "run: program"; another prerequisite for run would fail here, since
    // the walk below starts only from the program target.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\nrun: program\\n")).match(make).hasMatch());
    // The command must stand directly under the program target's line. Everything after --target
    // up to the end of the line is taken as target names, so an option placed after them would be
    // read as a target.
    const auto recipe =
        QRegularExpression(QStringLiteral("\\nprogram:[^\\n]*\\n\\t[^\\n]*--target ([^\\n]+)\\n")).match(make);
    ASSERT_TRUE(recipe.hasMatch()) << "no program target with --target in the Makefile";
    const QStringList targets = recipe.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);

    // The build's own dependency graph, "a.dir/all: b.dir/all" per line.
    QFile graph(QDir(buildDir()).filePath(QStringLiteral("CMakeFiles/Makefile2")));
    ASSERT_TRUE(graph.open(QIODevice::ReadOnly));
    // A multimap, since a target has one line for each target it depends on.
    std::multimap<QString, QString> deps;
    // The folders before both names are dropped: "src/CMakeFiles/a.dir/all:
    // lib/CMakeFiles/b.dir/all" gives the pair a, b. Lines of any other shape don't match and are
    // passed over.
    const QRegularExpression edge(QStringLiteral("^(?:.*/)?([^/ ]+)\\.dir/all: (?:.*/)?([^/ ]+)\\.dir/all$"));
    for (const QByteArray& raw : graph.readAll().split('\n'))
        if (const auto m = edge.match(QString::fromUtf8(raw)); m.hasMatch()) deps.emplace(m.captured(1), m.captured(2));
    std::set<QString> built;
    QStringList todo = targets;
    while (!todo.isEmpty()) {
        const QString t = todo.takeLast();
        // The result doubles as the record of visited targets: one reached by a second path is not
        // expanded again, which also ends the walk. The order of visits doesn't matter.
        if (!built.insert(t).second) continue;
        for (auto [it, end] = deps.equal_range(t); it != end; ++it) todo << it->second;
    }
    for (const char* needed : {"tessaline", "manual", "manpage"})
        EXPECT_TRUE(built.count(QString::fromLatin1(needed))) << needed;
    for (const QString& t : built)
        EXPECT_FALSE(t.startsWith(QLatin1String("tests_")) || t.startsWith(QLatin1String("bench_")) ||
                     t.startsWith(QLatin1String("tess_test")))
            << t.toStdString() << " is built by make run";
    // If no line of the graph had matched, only the named targets would be in the set and the
    // check for tests would prove little; more than ten shows that dependencies were followed.
    EXPECT_GT(built.size(), 10u);
}

} // namespace

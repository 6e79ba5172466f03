// SPDX-License-Identifier: GPL-3.0-or-later
// `tessaline shot` renders every window without a display and survives every screen.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

// Runs the built program as a child process and judges its shot command from outside: by exit
// code, printed paths, the pictures written and the state of the folder it was pointed at. Exit
// code 0 means the pictures were made, 2 that the arguments were wrong, 1 that the output folder
// was refused. The tests share no state; those that take pictures work in temporary folders which
// vanish with their QTemporaryDir objects.
TEST(Shot, WritesAPictureOfEveryShellWindowAndEveryMenuScreen) {
    QTemporaryDir out;
    QTemporaryDir app; // no installation: the command stands in a fresh one
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the command chooses offscreen itself
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TESS_BINARY), {QStringLiteral("--app-dir"), app.path(), QStringLiteral("shot"), out.path()});
    // The exit code and output mean something only once the process has ended, so a run over two
    // minutes stops the test here.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The command prints one path per line, and each must equal the path built below from the
    // output folder.
    const QStringList listed = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const char* name :
         {"main-window", "main-window-ready", "menu-pad01", "menu-pad11", "login", "first-start", "about",
          "help-viewer", "shell.orgName", "shell.register", "shell.password", "shell.deregister"}) {
        const QString file = QDir(out.path()).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        EXPECT_TRUE(listed.contains(file)) << name;
        const QImage img(file);
        EXPECT_FALSE(img.isNull()) << name;
        // A picture may load and still be a sliver; more than 60 pixels of width rules that out.
        EXPECT_GT(img.width(), 60) << name;
    }
    EXPECT_TRUE(QDir(app.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()); // nothing written there
}

TEST(Shot, WithoutAnOutputFolderOrWithABadDesktopIsAUsageError) {
    // In turn: no folder, a size without its height, --desktop with no value after it, and a good
    // size but again no folder.
    for (const QStringList& args :
         {QStringList{"shot"}, QStringList{"shot", "--desktop", "1366", "out"}, QStringList{"shot", "out", "--desktop"},
          QStringList{"shot", "--desktop", "800x600"}}) {
        QProcess p;
        p.start(QStringLiteral(TESS_BINARY), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}

// Screens empty and fill working tables as they open: pictures of a folder leave it as it was.
TEST(Shot, TheFolderShotIsLeftAsItWas) {
    QTemporaryDir out, app;
    auto run = [](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TESS_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(180000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << p.readAllStandardError().toStdString();
    };
    // Fills the folder first, so the screens have tables to work on.
    run({QStringLiteral("--app-dir"), app.path(), QStringLiteral("demo")});
    // Every file's bytes and modification time, and every name.
    auto state = [&] {
        // Folders are entered with empty bytes but with their time, so a file made and deleted
        // again can still show in the time of the folder around it.
        std::map<QString, std::pair<QByteArray, long long>> s;
        QDirIterator it(app.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QByteArray bytes;
            // A digest stands in for the contents. Together with the time it also catches a file
            // rewritten with the same bytes.
            if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
                bytes = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
            s[path] = {bytes, it.fileInfo().lastModified().toMSecsSinceEpoch()};
        }
        return s;
    };
    const auto before = state();
    // Guards against an empty demo, for which the comparison below would pass without proving
    // anything.
    ASSERT_GT(before.size(), 10u);
    run({QStringLiteral("--app-dir"), app.path(), QStringLiteral("shot"), out.path()});
    EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath(QStringLiteral("plans.query.png"))));
    const auto after = state();
    // This direction finds files made or changed. A deleted one is absent from the loop, and the
    // equal counts afterwards catch it.
    for (const auto& [path, v] : after) {
        const auto it = before.find(path);
        EXPECT_TRUE(it != before.end()) << "made: " << path.toStdString();
        if (it != before.end()) EXPECT_TRUE(it->second == v) << "changed: " << path.toStdString();
    }
    EXPECT_EQ(after.size(), before.size());

    // Pictures put inside the folder itself are refused, and nothing is made there.
    for (const QString& inside : {QDir(app.path()).filePath("snapshots/pics"), QDir(app.path()).filePath("data")}) {
        QProcess p;
        p.start(QStringLiteral(TESS_BINARY), {QStringLiteral("--app-dir"), app.path(), QStringLiteral("shot"), inside});
        ASSERT_TRUE(p.waitForFinished(30000));
        // Not 2: the arguments are well formed, it is the place that is refused.
        EXPECT_EQ(p.exitCode(), 1) << inside.toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("图片不能放在本系统的文件夹")));
    }
    // Compared with the state before the refusals, so even an empty folder left behind would fail.
    EXPECT_TRUE(state() == after);
}

// The screens open within the desktop asked for, as on a clerk's smaller screen.
TEST(Shot, ScreensOpenWithinTheDesktopAskedFor) {
    QTemporaryDir out, app;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TESS_BINARY), {QStringLiteral("--app-dir"), app.path(), QStringLiteral("shot"),
                                          QStringLiteral("--desktop"), QStringLiteral("1024x700"), out.path()});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The main window fills the 1024 of the desktop and the picture adds 2 for the frame, giving
    // 1026.
    EXPECT_EQ(QImage(QDir(out.path()).filePath(QStringLiteral("main-window.png"))).width(), 1024 + 2)
        << "with its drawn frame";
    const QImage balance(QDir(out.path()).filePath(QStringLiteral("queries.balance.png")));
    // A picture that failed to load has width 0; stopping here tells that apart from a wrong
    // width.
    ASSERT_FALSE(balance.isNull());
    EXPECT_EQ(balance.width(), 1024) << "as wide as the desktop lets it be";
}

} // namespace

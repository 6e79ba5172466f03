// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline [--app-dir DIR] shot OUTDIR: renders the main window and the screens into PNG
// files, without a display. Screens registered as menu bars are shot by bar id; other
// windows come from the shot registry (shell/shots.h).

#include "app/args.h"
#include "app/commands.h"
#include "shell/consolemessages.h"
#include "shell/mainwindow.h"
#include "shell/menu.h"
#include "shell/shots.h"
#include "shell/startup.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "shell/session.h"
#include "ui/messageboxes.h"
#include "ui/screen.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace tess::app {
namespace {

constexpr int kTitleBar = 20;
const char* const kUsage = "[--app-dir DIR] shot [--desktop WIDTHxHEIGHT] OUTDIR";

// A top-level window has no frame without a window manager: draw a plain one with its
// caption, so the picture shows the title as the user sees it.
QImage withFrame(QWidget* w, const QPixmap& content) {
    if (!w->isWindow() || qobject_cast<QMenu*>(w) || w->windowTitle().isEmpty()) return content.toImage();
    const int bar = 30, border = 1;
    QImage img(content.width() + 2 * border, content.height() + bar + border, QImage::Format_ARGB32);
    img.fill(QColor(120, 120, 120));
    QPainter p(&img);
    p.fillRect(QRect(border, border, content.width(), bar - border), QColor(222, 228, 236));
    QFont f = w->font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRect(border + 10, border, content.width() - 20, bar - border), Qt::AlignVCenter | Qt::AlignLeft,
               w->windowTitle());
    p.drawPixmap(border, bar, content);
    return img;
}

QPixmap grabOf(QWidget* w) {
    if (auto* s = qobject_cast<ui::Screen*>(w); s && s->subWindow()) return s->subWindow()->grab();
    return w->grab();
}

void dispose(QWidget* w) {
    if (auto* s = qobject_cast<ui::Screen*>(w)) {
        if (!s->isClosing()) s->closeScreen();
        return;
    }
    w->close();
    w->deleteLater();
}

// Lets queued work run, and deletes what was closed, so a screen's tables are free for the next.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// Copies the plain files of a folder and its subfolders; links and the lock are left behind.
bool copyTree(const QString& from, const QString& to, QString* error) {
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir source(from), target(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) continue;
        const QString rel = source.relativeFilePath(path);
        const QString dest = target.filePath(rel);
        if (info.isDir()) {
            if (!QDir().mkpath(dest)) {
                if (error) *error = QStringLiteral("无法建立文件夹 %1").arg(dest);
                return false;
            }
            continue;
        }
        if (!info.isFile() || info.fileName() == QLatin1String("tessaline.lock")) continue;
        QDir().mkpath(QFileInfo(dest).absolutePath());
        if (!QFile::copy(path, dest)) {
            if (error) *error = QStringLiteral("无法复制 %1 到临时文件夹").arg(path);
            return false;
        }
        QFile::setPermissions(dest, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

int runShot(const Invocation& inv) {
    CommandArgs args(inv, kUsage);
    args.option(QStringLiteral("desktop"), QStringLiteral("WIDTHxHEIGHT"));
    if (!args.parse()) return kUsageError;
    // The desktop the screens are shown on: by default a 1280×800 main window.
    QSize desktop(1280, 800 + kTitleBar);
    if (args.isSet(QStringLiteral("desktop"))) {
        const auto m =
            QRegularExpression(QStringLiteral("^(\\d{3,5})x(\\d{3,5})$")).match(args.value(QStringLiteral("desktop")));
        if (!m.hasMatch()) return args.usage();
        desktop = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    if (args.size() != 1) return args.usage();
    const QString outDir = args[0];
    // The pictures never go into the folder they picture: its tables, snapshots and work log stay
    // as they are.
    {
        const QString root = QFileInfo(AppDir::locate(inv.appDirOption).root()).canonicalFilePath();
        QString into = QFileInfo(outDir).absoluteFilePath();
        for (QString up = into; !up.isEmpty() && up != QLatin1String("/"); up = QFileInfo(up).absolutePath())
            if (QFileInfo::exists(up)) {
                into = QFileInfo(up).canonicalFilePath() + into.mid(up.size());
                break;
            }
        if (!root.isEmpty() && (into == root || into.startsWith(root + QLatin1Char('/')))) {
            err(QStringLiteral("图片不能放在本系统的文件夹 %1 之中，请另选一个文件夹").arg(root));
            return 1;
        }
    }
    // Shots never need a display; the offscreen one is given the desktop's size, so windows
    // placed on the screen itself see the same room.
    QTemporaryDir config;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && config.isValid()) {
        QFile f(config.filePath(QStringLiteral("screen.json")));
        if (f.open(QIODevice::WriteOnly))
            f.write(
                QStringLiteral(
                    R"({"screens": [{"name": "shot", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96}]})")
                    .arg(desktop.width())
                    .arg(desktop.height())
                    .toUtf8());
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + f.fileName().toUtf8());
    } else if (platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "tessaline";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    shell::installChineseTranslation();
    static shell::ConsoleMessages console;
    ui::setMessages(&console);

    if (!QDir().mkpath(outDir)) {
        err(QStringLiteral("无法建立文件夹 %1").arg(outDir));
        return 1;
    }

    // Screens empty and fill working tables and save variables as they open: they are shown
    // over a copy of the folder, so nothing changes in it. A folder without an installation is
    // stood in for by a fresh one, so nothing is created where the user ran us.
    const AppDir given = inv.appDir();
    auto scratch = std::make_unique<QTemporaryDir>();
    if (!scratch->isValid()) {
        err(QStringLiteral("无法建立临时文件夹：%1").arg(scratch->errorString()));
        return 1;
    }
    const AppDir dir(scratch->path());
    if (fileExists(given.root(), QStringLiteral("zcb.dbf"))) {
        QString error;
        if (!copyTree(given.root(), dir.root(), &error)) {
            err(error);
            return 1;
        }
    } else {
        QString error;
        if (!catalogue::init(dir, nullptr, &error)) {
            err(error);
            return 1;
        }
    }
    shell::Session& g = shell::session();
    g.appDir = dir;
    g.restoreVars();

    shell::MainWindow main(dir);
    shell::registerShellBars(dir);
    shell::registerShellShots();
    // Maximised: the whole desktop less the window manager's title bar.
    main.resize(desktop.width(), desktop.height() - kTitleBar);
    main.show();
    settle();

    shell::ShotContext ctx{dir, &main};
    int written = 0, failed = 0;
    auto save = [&](const QString& shotName, QWidget* widget) {
        QPointer<QWidget> w(widget);
        settle();
        if (!w) {
            // It closed itself at once (it said why above).
            err(QStringLiteral("%1：窗口未能打开").arg(shotName));
            ++failed;
            return false;
        }
        if (w->layout()) w->layout()->activate();
        const QImage img = withFrame(w, grabOf(w));
        const QString file = QDir(outDir).filePath(shotName + QStringLiteral(".png"));
        if (img.isNull() || !img.save(file)) {
            err(QStringLiteral("无法写入 %1").arg(file));
            ++failed;
            return true;
        }
        out(file);
        std::fflush(stdout);
        ++written;
        return true;
    };

    for (const shell::Shot& s : shell::shots()) {
        QWidget* w = s.make(ctx);
        if (!w) {
            err(QStringLiteral("%1：没有可显示的窗口").arg(s.name));
            ++failed;
            continue;
        }
        QPointer<QWidget> alive(w);
        save(s.name, w);
        if (!s.keep && alive) dispose(alive);
        settle();
    }
    // Every screen the menu can open.
    for (const QString& id : shell::barIds()) {
        const auto factory = shell::screenFactory(id);
        if (!factory) continue;
        shell::session().lockForLogin();
        ui::Screen* screen = factory();
        if (!screen || screen->isClosing()) {
            err(QStringLiteral("%1：窗口未能打开").arg(id));
            ++failed;
            settle();
            continue;
        }
        screen->open();
        QPointer<ui::Screen> alive(screen);
        save(id, screen);
        if (alive) dispose(alive);
        settle();
    }
    main.hide();
    return failed || written == 0 ? 1 : 0;
}

const Registration reg{"shot", kUsage, runShot, Access::Reads};

} // namespace
} // namespace tess::app

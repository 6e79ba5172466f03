// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/help.h"
#include "ui/placement.h"

#include "platform/help/helpviewer.h"
#include "store/files.h"
#include "store/messages.h"
#include "ui/messageboxes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace tess::shell {

namespace {
// Finds the manual in the application folder, puts a copy there from the program's own
// installation when that is needed, and shows it in a single window. installHelpFile hands the
// path from bundledHelpFile to installHelpFileFrom, which decides whether to copy. showHelp reads
// the folder's copy alone, so a fresh folder has nothing to show until an install has run. The
// open viewer is kept in g_viewer between calls; as a QPointer it turns null when the window is
// destroyed.
const QString kHelpName = QStringLiteral("tessa.chm");
QPointer<help::HelpViewer> g_viewer;
} // namespace

QString helpFile(const AppDir& dir) { return findFile(dir.help(), kHelpName); }

namespace {
// The program's own folder, also when no Qt application exists yet (the subcommands).
QString programDir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // On Linux this link leads to the running binary. Where it cannot be read the result is empty,
    // and bundledHelpFile then reports no manual.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}
} // namespace

QString bundledHelpFile() {
    const QString dir = programDir();
    if (dir.isEmpty()) return {};
    // Installed: <prefix>/bin/tessaline with <prefix>/share/tessaline/help/; in the build
    // folder: app/tessaline with help/ beside app/.
    for (const QString& rel : {QStringLiteral("../share/tessaline/help/"), QStringLiteral("../help/")}) {
        const QString p = QDir(dir).filePath(rel + kHelpName);
        if (QFileInfo::exists(p)) return QFileInfo(p).canonicalFilePath();
    }
    return {};
}

bool installHelpFile(const AppDir& dir, QString* error) { return installHelpFileFrom(dir, bundledHelpFile(), error); }

bool installHelpFileFrom(const AppDir& dir, const QString& from, QString* error) {
    const QString present = helpFile(dir);
    const bool shipped = !from.isEmpty() && QFileInfo::exists(from);
    if (!present.isEmpty()) {
        // A folder's copy is refreshed when the program ships a newer manual.
        if (!shipped || QFileInfo(from).lastModified() <= QFileInfo(present).lastModified()) return true;
        // The copy goes to the path that was found, so the refreshed manual takes the place of the
        // old one.
        return copyFile(from, present, error);
    }
    if (!shipped) {
        if (error) *error = QStringLiteral("帮助文件不存在");
        return false;
    }
    if (!QDir().mkpath(dir.help())) {
        if (error) *error = QStringLiteral("无法建立文件夹 %1").arg(dir.help());
        return false;
    }
    return copyFile(from, QDir(dir.help()).filePath(kHelpName), error);
}

help::HelpViewer* showHelp(const AppDir& dir, QWidget* parent) {
    const QString path = helpFile(dir);
    if (path.isEmpty()) {
        ui::say(QStringLiteral("帮助文件不存在"));
        return nullptr;
    }
    if (g_viewer && g_viewer->file().path() == path) {
        g_viewer->showNormal();
        g_viewer->raise();
        g_viewer->activateWindow();
        return g_viewer;
    }
    QString error;
    // The new file is opened before the old viewer is closed, so a manual that fails to open
    // leaves the current window alone.
    auto file = help::ChmFile::open(path, &error);
    if (!file) {
        ui::say(error);
        return nullptr;
    }
    if (g_viewer) g_viewer->close();
    auto* v = new help::HelpViewer(std::move(file), parent);
    // Without this flag a viewer with a parent would be embedded in it instead of getting its own
    // window.
    v->setWindowFlag(Qt::Window);
    g_viewer = v;
    ui::centreOverParent(v);
    v->show();
    v->raise();
    v->activateWindow();
    return v;
}

} // namespace tess::shell

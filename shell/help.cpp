#include "shell/help.h"
#include "ui/placement.h"

#include "platform/help/helpviewer.h"
#include "store/files.h"
#include "store/messages.h"
#include "ui/messageboxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace tess::shell {

namespace {
const QString kHelpName = QStringLiteral("tessa.chm");
QPointer<help::HelpViewer> g_viewer;
}

QString helpFile(const AppDir& dir) { return findFile(dir.help(), kHelpName); }

QString bundledHelpFile() {
    const QString p = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../help/") + kHelpName);
    return QFileInfo::exists(p) ? QFileInfo(p).canonicalFilePath() : QString();
}

bool installHelpFile(const AppDir& dir, QString* error) { return installHelpFileFrom(dir, bundledHelpFile(), error); }

bool installHelpFileFrom(const AppDir& dir, const QString& from, QString* error) {
    if (!helpFile(dir).isEmpty()) return true;
    if (from.isEmpty() || !QFileInfo::exists(from)) {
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
    auto file = help::ChmFile::open(path, &error);
    if (!file) {
        ui::say(error);
        return nullptr;
    }
    if (g_viewer) g_viewer->close();
    auto* v = new help::HelpViewer(std::move(file), parent);
    v->setWindowFlag(Qt::Window);
    g_viewer = v;
    ui::centreOverParent(v);
    v->show();
    v->raise();
    v->activateWindow();
    return v;
}

} // namespace tess::shell

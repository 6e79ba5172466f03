// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/appdir.h"

#include "store/files.h"
#include "store/ownfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tess {

// Decides which folder the application works in and builds the paths below it. AppDir::locate
// takes the first match of the command line, the environment, the current directory and the user's
// data location, then registers the folder for protection before returning it. The root is made
// absolute, so a later change of the current directory does not move it.
AppDir::AppDir(QString root) : root_(QDir(root).absolutePath()) {}

namespace {

AppDir located(const QString& commandLineDir) {
    if (!commandLineDir.isEmpty()) return AppDir(commandLineDir);
    const QString env = qEnvironmentVariable("TESSALINE_HOME");
    if (!env.isEmpty()) return AppDir(env);
    const QString cwd = QDir::currentPath();
    // The current directory counts only when it holds zcb.dbf; a folder named explicitly above is
    // taken without that test.
    if (fileExists(cwd, QStringLiteral("zcb.dbf"))) return AppDir(cwd);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".local/share"));
    return AppDir(QDir(base).filePath(QStringLiteral("tessaline")));
}

} // namespace

AppDir AppDir::locate(const QString& commandLineDir) {
    AppDir dir = located(commandLineDir);
    // No export or print of this run may write over the folder's own files.
    protectOwnFiles(dir);
    return dir;
}

QString AppDir::data() const { return QDir(root_).filePath(QStringLiteral("data")); }
QString AppDir::help() const { return QDir(root_).filePath(QStringLiteral("help")); }
QString AppDir::excel() const { return QDir(root_).filePath(QStringLiteral("excel")); }
QString AppDir::appFile(const QString& name) const { return resolveFile(root_, name); }
QString AppDir::dataFile(const QString& name) const { return resolveFile(data(), name); }

} // namespace tess

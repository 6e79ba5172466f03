// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/savefolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace tess::ui {

namespace {

// The user's settings file (~/.config/Tessaline/Tessaline.conf), found afresh each time.
QSettings settings() {
    // The file is named by its path, so the place does not depend on the organisation and
    // application names set in Qt.
    return QSettings(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                         .filePath(QStringLiteral("Tessaline/Tessaline.conf")),
                     QSettings::IniFormat);
}
const QString kFolderKey = QStringLiteral("export/folder");

} // namespace

QString saveFolder() {
    const QString chosen = settings().value(kFolderKey).toString();
    // An empty stored value counts as no choice.
    if (!chosen.isEmpty()) return chosen;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Tessaline导出"));
}

void setSaveFolder(const QString& folder) {
    QSettings s = settings();
    // Removing the key brings back the default of saveFolder(). Other folders are stored as
    // absolute paths, because a relative one would change its meaning with the working directory
    // of the next run.
    if (folder.isEmpty())
        s.remove(kFolderKey);
    else
        s.setValue(kFolderKey, QDir(folder).absolutePath());
    s.sync();
}

// The 7 applies only when the key is absent: text that is not a number reads as 0, and -3 is
// raised to 0.
int backupReminderDays() { return std::max(0, settings().value(QStringLiteral("backup/reminderDays"), 7).toInt()); }

QString savePath(const QString& folder, const QString& stem, const QString& extension) {
    QString name = stem;
    // A caption never holds a folder separator, but a file name must not either.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name += QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString dot = QLatin1Char('.') + extension;
    QString path = QDir(folder).filePath(name + dot);
    // The time stamp stops at seconds, so a second file with the same stem in one second gets "-2"
    // before its extension and a third "-3".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2").arg(name).arg(n) + dot);
    return path;
}

} // namespace tess::ui

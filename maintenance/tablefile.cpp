// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/tablefile.h"

#include "store/snapshots.h"

#include <QDir>
#include <QFileInfo>

namespace tess::maintenance {

// Turns a table's path into its name relative to the application folder and uses that name to
// snapshot the file before an action changes it; a table that has no such name is refused with a
// message.
QString relativeToApp(const AppDir& dir, const QString& path) {
    const QFileInfo fi(path);
    const QString folder = QDir::cleanPath(fi.absolutePath());
    // Only the file's immediate folder is compared: x.dbf directly in the data folder gives
    // data/x.dbf, while one in a deeper folder gives an empty name.
    if (folder == QDir::cleanPath(dir.data())) return QStringLiteral("data/") + fi.fileName();
    if (folder == QDir::cleanPath(dir.root())) return fi.fileName();
    return {};
}

bool snapshotTable(const AppDir& dir, const Table& table, const QString& action, const QString& title,
                   Messages& messages) {
    const QString rel = relativeToApp(dir, table.path());
    if (rel.isEmpty()) {
        messages.show(QStringLiteral("快照保存失败，操作已停止：") + table.path() + QStringLiteral(" 不在应用目录中"),
                      BoxKind::Notice);
        return false;
    }
    return snapshots::takeOrStop(dir, action, title, {rel}, messages);
}

} // namespace tess::maintenance

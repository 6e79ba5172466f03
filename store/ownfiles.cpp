// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ownfiles.h"

#include "store/files.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <vector>

namespace tess {

namespace {

// Decides whether an output path would hit one of the program's own files. Roots are registered
// once under a lock, and the one-argument check tries the path against each of them until one
// refuses. Both path and root are resolved before comparing, and what remains below the root then
// selects the rule that applies.
std::mutex registryLock;
std::vector<QString>& registry() {
    static std::vector<QString> roots;
    return roots;
}

// The real path of `path`, links and ".." resolved, for a file that may not exist yet: the
// nearest existing folder above it resolved, the rest as written.
QString realPath(const QString& path) {
    QFileInfo fi(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (fi.exists()) return fi.canonicalFilePath();
    QStringList rest{fi.fileName()};
    QString up = fi.absolutePath();
    // Climbs to the nearest existing folder, collecting the missing names in order: for
    // /a/link/new/x.dbf with only /a/link present, `rest` becomes new, x.dbf and `up` becomes
    // /a/link. The break ends the climb at the top, where a folder is its own parent.
    while (!QFileInfo::exists(up)) {
        const QFileInfo ui(up);
        if (ui.absolutePath() == up) break;
        rest.prepend(ui.fileName());
        up = ui.absolutePath();
    }
    const QString base = QFileInfo(up).canonicalFilePath();
    return QDir::cleanPath((base.isEmpty() ? up : base) + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isTableName(const QString& name) { return name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive); }

} // namespace

void protectOwnFiles(const AppDir& dir) {
    if (dir.root().isEmpty()) return;
    std::lock_guard lock(registryLock);
    for (const QString& r : registry())
        if (r == dir.root()) return;
    registry().push_back(dir.root());
}

QString ownFileRefusal(const QString& path) {
    std::vector<QString> roots;
    {
        std::lock_guard lock(registryLock);
        // Copied so that the file system lookups below run without holding the lock.
        roots = registry();
    }
    for (const QString& r : roots)
        if (QString why = ownFileRefusal(AppDir(r), path); !why.isEmpty()) return why;
    return {};
}

QString ownFileRefusal(const AppDir& dir, const QString& path) {
    if (path.isEmpty() || dir.root().isEmpty()) return {};
    const QString target = realPath(path);
    const QString root = realPath(dir.root());
    // The added slash keeps a sibling such as /srv/app2 from matching the root /srv/app.
    if (!target.startsWith(root + QLatin1Char('/'))) return {};
    const QStringList parts = target.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    const QString refusal = QStringLiteral("%1 是本系统的数据文件，不能作为输出文件，请另选文件名或文件夹")
                                .arg(QDir::toNativeSeparators(path));
    const QString& top = parts.front();
    // Only the first folder counts here, so these two are refused at any depth.
    if (top == QLatin1String("snapshots") || top == QLatin1String("worklog")) {
        return QStringLiteral("%1 在本系统的%2文件夹中，不能作为输出文件，请另选文件夹")
            .arg(QDir::toNativeSeparators(path),
                 top == QLatin1String("snapshots") ? QStringLiteral("快照") : QStringLiteral("录入记录"));
    }
    if (parts.size() == 1) {
        // The application folder's own: its tables, the lock and the saved variables.
        if (isTableName(top) || sameName(top, QStringLiteral("tessaline.lock")) ||
            sameName(top, QStringLiteral("gdbl.json")))
            return refusal;
        return {};
    }
    if (parts.size() == 2 && top == QLatin1String("data")) {
        // The data folder holds nothing but tables, the journal and their temporary files.
        const QString& name = parts[1];
        // The findFile test also refuses a name already present in the data folder, whatever its
        // extension.
        if (isTableName(name) || sameName(name, QStringLiteral("tessaline.journal")) || isTemporaryName(name) ||
            !findFile(dir.data(), name).isEmpty())
            return refusal;
    }
    return {};
}

} // namespace tess

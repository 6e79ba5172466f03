/*
 * Copies one month's files to another folder and deletes a whole year's files, choosing them by
 * name patterns built from the period. Both operations first check that month slip files exist and
 * report through the message object. The backup then checks the target folder before copying. The
 * deletion asks the user, takes a snapshot of the listed files and only then removes them. Either
 * one stops at the first file that fails, without undoing the files before it.
 */
#include "maintenance/datafiles.h"

#include "store/files.h"
#include "store/snapshots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace tess::maintenance {

namespace {

// Qt gives an empty canonical path for something that does not exist, so the absolute path stands
// in.
QString canonical(const QString& path) {
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return QDir::cleanPath(c.isEmpty() ? fi.absoluteFilePath() : c);
}

} // namespace

std::optional<int> yearOf(const QString& yearText) {
    const QString y = yearText.trimmed();
    if (y.size() != 4) return std::nullopt;
    for (const QChar c : y) {
        // Compared with ASCII digits on purpose: full-width digits are refused. " 2024 " passes
        // after trimming, "1999" fails the limit below.
        if (c.unicode() < '0' || c.unicode() > '9') return std::nullopt;
    }
    const int year = y.toInt();
    if (year < 2000) return std::nullopt;
    return year;
}

QStringList backupFiles(const QString& dataDir, const Period& p) {
    const QString dot = QStringLiteral(".");
    // The dot directly after the month keeps months apart: for month 1, a name with 11 before the
    // dot has one character too many to match.
    QStringList out =
        filesMatching(dataDir, NamePattern().text(p.yearText()).one().one().text(p.monthText()).text(dot).any());
    if (fileExists(dataDir, p.detailFile()))
        out << filesMatching(dataDir, NamePattern().text(p.yearText()).text(QStringLiteral("MXKU")).text(dot).any());
    out.removeDuplicates();
    return out;
}

QStringList yearFiles(const QString& dataDir, int year) {
    return filesMatching(
        dataDir, NamePattern().text(QString::number(year)).one().one().one().one().text(QStringLiteral(".")).any());
}

bool isDataFolder(const AppDir& dir, const QString& folder) {
    // Resolving both sides recognises the data folder through a link, a relative path or a
    // trailing slash. Names differing only in letter case count as the same folder.
    return canonical(folder).compare(canonical(dir.data()), Qt::CaseInsensitive) == 0;
}

bool hasBackupData(const AppDir& dir, const Period& p, Messages& messages) {
    if (fileExists(dir.data(), p.slipFile())) return true;
    messages.show(QStringLiteral("要备份的数据不存在！！！"), BoxKind::Notice);
    return false;
}

BackupResult backupMonth(const AppDir& dir, const Period& p, const QString& target, Messages& messages) {
    const QString data = dir.data();
    if (!hasBackupData(dir, p, messages)) return BackupResult::NoData;
    // Copying into the data folder would make each file its own target.
    if (isDataFolder(dir, target)) {
        messages.show(QStringLiteral("要备份的数据，已在") + target + QStringLiteral("子目录下，请选择其它目录！！！"),
                      BoxKind::Notice);
        return BackupResult::DataFolder;
    }
    if (!QFileInfo(target).isDir()) {
        messages.show(QStringLiteral("备份目录") + target + QStringLiteral("不存在！"), BoxKind::Notice);
        return BackupResult::Failed;
    }
    for (const QString& name : backupFiles(data, p)) {
        // A file of the other letter case in the folder is replaced, not doubled.
        const QString existing = findFile(target, name);
        const QString to = existing.isEmpty() ? QDir(target).filePath(name) : existing;
        QString e;
        // Files copied before a failure stay in the target folder.
        if (!copyFile(QDir(data).filePath(name), to, &e)) {
            messages.show(e, BoxKind::Notice);
            return BackupResult::Failed;
        }
    }
    messages.show(QStringLiteral("数据备份成功！"), BoxKind::Notice);
    return BackupResult::Done;
}

DeleteYearResult deleteYear(const AppDir& dir, int year, Messages& messages) {
    const QString data = dir.data();
    bool any = false;
    // One month slip file is enough. A year that has only other files counts as having no data.
    for (int m = 1; m <= 12 && !any; ++m) any = fileExists(data, Period{year, m}.slipFile());
    if (!any) {
        messages.show(QString::number(year) + QStringLiteral("年数据不存在！"), BoxKind::Notice);
        return DeleteYearResult::NoData;
    }
    if (messages.show(QStringLiteral("删除后数据不能恢复,确认吗!"), kOkCancel) != Answer::Ok)
        return DeleteYearResult::Cancelled;
    // Listed once and used for both the snapshot and the deletion, so no file is removed that the
    // snapshot was not asked to hold.
    const QStringList files = yearFiles(data, year);
    QStringList rel;
    // Snapshot names are given with the data/ prefix, while the deletion below joins the bare
    // names to the data folder.
    for (const QString& f : files) rel << QStringLiteral("data/") + f;
    if (!snapshots::takeOrStop(dir, QStringLiteral("delete-year"), QStringLiteral("删除%1年数据").arg(year), rel,
                               messages))
        return DeleteYearResult::Failed;
    for (const QString& name : files) {
        const QString path = QDir(data).filePath(name);
        // On a failure the files before this one are already gone and the rest remain; the
        // snapshot was taken of the whole list.
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            messages.show(QStringLiteral("无法删除文件 %1：%2").arg(path, systemErrorText(errno)), BoxKind::Notice);
            return DeleteYearResult::Failed;
        }
    }
    messages.show(QStringLiteral("数据删除成功！！！"), BoxKind::Notice);
    return DeleteYearResult::Deleted;
}

} // namespace tess::maintenance

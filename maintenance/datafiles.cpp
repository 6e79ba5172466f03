// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/datafiles.h"

#include "store/commit.h"
#include "store/files.h"
#include "store/snapshots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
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

namespace {

// The files named `base` with any extension, or with none.
QStringList withAnyExtension(const QString& dataDir, const NamePattern& base) {
    QStringList out = filesMatching(dataDir, NamePattern(base).text(QStringLiteral(".")).any());
    out << filesMatching(dataDir, base);
    out.removeDuplicates();
    out.sort();
    return out;
}

// The backup in the target folder is one step too: every file is first written beside its
// target as "." + name + kStaged, then a journal in the target names them, then they are
// renamed over the old copies and the journal goes. A disk that fills leaves the old copies as
// they were; a run killed during the renames is finished by the next backup into the folder.
const QString kStaged = QStringLiteral(".tessaline-staged");
const QString kJournal = QStringLiteral(".tessaline-backup");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

void syncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// `bytes` into a new file at `path` (replacing one left by a killed run), flushed.
bool writeFlushed(const QString& path, const QByteArray& bytes, QString* error) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    bool ok = fd >= 0 && writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && ::fdatasync(fd) == 0;
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        *error = QStringLiteral("写入文件 %1 失败：%2").arg(path, systemErrorText(saved));
        ::unlink(native(path).constData());
    }
    return ok;
}

// The renames a journal of an earlier backup names, carried out; then every staged file of
// ours the folder still holds removed.
bool finishEarlierBackup(const QString& target, QString* error) {
    const QDir t(target);
    QByteArray journal;
    QString e;
    if (QFileInfo(t.filePath(kJournal)).isFile() && readWholeFile(t.filePath(kJournal), &journal, &e)) {
        for (const QByteArray& line : journal.split('\n')) {
            const QList<QByteArray> cells = line.split('\t');
            if (cells.size() != 2) continue;
            const QString staged = QString::fromUtf8(cells[0]), name = QString::fromUtf8(cells[1]);
            if (staged.contains(QLatin1Char('/')) || name.contains(QLatin1Char('/')) || !staged.endsWith(kStaged))
                continue;
            if (QFileInfo(t.filePath(staged)).isFile() &&
                ::rename(native(t.filePath(staged)).constData(), native(t.filePath(name)).constData()) != 0) {
                *error = QStringLiteral("无法完成上次中断的备份：%1").arg(systemErrorText(errno));
                return false;
            }
        }
        syncFolder(target);
    }
    ::unlink(native(t.filePath(kJournal)).constData());
    ::unlink(native(t.filePath(kJournal + kStaged)).constData());
    for (const QString& name : t.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(QLatin1Char('.')) && name.endsWith(kStaged)) ::unlink(native(t.filePath(name)).constData());
    }
    return true;
}

// Copies `names` of `from` into `target` as one step; false with a message, the old copies
// then as they were.
bool copySet(const QString& from, const QStringList& names, const QString& target, QString* error) {
    if (!finishEarlierBackup(target, error)) return false;
    const QDir t(target);
    QByteArray journal;
    QStringList staged;
    auto discard = [&] {
        for (const QString& s : staged) ::unlink(native(t.filePath(s)).constData());
        return false;
    };
    for (const QString& name : names) {
        // A file of the other letter case in the folder is replaced, not doubled.
        const QString existing = findFile(target, name);
        const QString to = existing.isEmpty() ? name : QFileInfo(existing).fileName();
        const QString s = QLatin1Char('.') + to + kStaged;
        staged << s;
        if (!copyStaged(QDir(from).filePath(name), t.filePath(s), error)) {
            error->replace(t.filePath(s), t.filePath(to));
            return discard();
        }
        journal += s.toUtf8() + '\t' + to.toUtf8() + '\n';
    }
    // The copies reach the disk together, each already on its way.
    QStringList paths;
    for (const QString& s : staged) paths << t.filePath(s);
    if (!flushFiles(paths, error)) {
        for (const QString& s : staged) error->replace(t.filePath(s), t.filePath(s.mid(1).chopped(kStaged.size())));
        return discard();
    }
    // The journal decides the backup: from here on the next backup completes it.
    const QString pending = t.filePath(kJournal + kStaged);
    if (!writeFlushed(pending, journal, error)) return discard();
    if (::rename(native(pending).constData(), native(t.filePath(kJournal)).constData()) != 0) {
        *error = QStringLiteral("写入文件 %1 失败：%2").arg(t.filePath(kJournal), systemErrorText(errno));
        ::unlink(native(pending).constData());
        return discard();
    }
    syncFolder(target);
    return finishEarlierBackup(target, error);
}

} // namespace

QStringList backupFiles(const QString& dataDir, const Period& p) {
    QStringList out = withAnyExtension(dataDir, NamePattern().text(p.yearText()).one().one().text(p.monthText()));
    if (fileExists(dataDir, p.detailFile()))
        out << withAnyExtension(dataDir, NamePattern().text(p.yearText()).text(QStringLiteral("MXKU")));
    out.removeDuplicates();
    return out;
}

QStringList yearFiles(const QString& dataDir, int year) {
    return withAnyExtension(dataDir, NamePattern().text(QString::number(year)).one().one().one().one());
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
    if (isDataFolder(dir, target)) {
        messages.show(QStringLiteral("要备份的数据，已在") + target + QStringLiteral("子目录下，请选择其它目录！！！"),
                      BoxKind::Notice);
        return BackupResult::DataFolder;
    }
    if (!QFileInfo(target).isDir()) {
        messages.show(QStringLiteral("备份目录") + target + QStringLiteral("不存在！"), BoxKind::Notice);
        return BackupResult::Failed;
    }
    const QStringList files = backupFiles(data, p);
    QString e;
    if (!copySet(data, files, target, &e)) {
        messages.show(e, BoxKind::Notice);
        return BackupResult::Failed;
    }
    messages.show(QStringLiteral("数据备份成功！已备份到 %1（%2 个文件）").arg(canonical(target)).arg(files.size()),
                  BoxKind::Notice);
    return BackupResult::Done;
}

DeleteYearResult deleteYear(const AppDir& dir, int year, Messages& messages) {
    const QString data = dir.data();
    bool any = false;
    for (int m = 1; m <= 12 && !any; ++m) any = fileExists(data, Period{year, m}.slipFile());
    if (!any) {
        messages.show(QString::number(year) + QStringLiteral("年数据不存在！"), BoxKind::Notice);
        return DeleteYearResult::NoData;
    }
    if (messages.show(QStringLiteral("删除后数据不能恢复,确认吗!"), kOkCancel) != Answer::Ok)
        return DeleteYearResult::Cancelled;
    const QStringList files = yearFiles(data, year);
    QStringList rel;
    for (const QString& f : files) rel << QStringLiteral("data/") + f;
    if (!snapshots::takeOrStop(dir, QStringLiteral("delete-year"), QStringLiteral("删除%1年数据").arg(year), rel,
                               messages))
        return DeleteYearResult::Failed;
    // All of the year's files go in one step: a run cut short is finished by the next one.
    commit::MultiSave save(dir);
    for (const QString& name : files) save.remove(QDir(data).filePath(name));
    QString e;
    if (!save.commit(&e)) {
        messages.show(e, BoxKind::Notice);
        return DeleteYearResult::Failed;
    }
    messages.show(QStringLiteral("数据删除成功！！！"), BoxKind::Notice);
    return DeleteYearResult::Deleted;
}

} // namespace tess::maintenance

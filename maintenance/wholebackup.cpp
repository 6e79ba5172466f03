// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/wholebackup.h"

#include "store/commit.h"
#include "store/files.h"
#include "store/ownfiles.h"
#include "store/snapshots.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace tess::maintenance {

namespace {

// Packs the files lying directly in the application folder and its data folder into one zip with a
// checksum manifest, checks such archives, and puts their files back. A backup hashes the files
// for the manifest first and lets libzip read them again as it closes the archive, so the folder
// must not change in between. Checking and restoring share manifestOf, nameFaults and
// checkedMember; a restore unpacks into a scratch folder and replaces files only once each copy
// has matched its manifest line. A one-line note in the application folder records the last backup
// and feeds the reminder.
constexpr const char* kKind = "tessaline-whole-backup 1";
// The note of the last whole backup: about backups, not part of one, so a restore never sets
// it back.
const QString kLastBackup = QStringLiteral("lastbackup.txt");
// 1 << 20 = 1,048,576 bytes for each read, so the memory readMember takes does not grow with the
// member.
constexpr qint64 kPiece = qint64(1) << 20;

// What belongs to the backup: the plain files of the application folder and its data folder,
// by their names relative to the application folder. Hidden files (staged writes, journals),
// the lock and the folders below (snapshots, work log, help) are not the office's data.
QStringList members(const AppDir& dir) {
    // restoreAll calls this too, after its commit, to find the files the archive did not hold; a
    // change to what is listed here changes that report as well.
    QStringList out;
    for (const auto& [folder, prefix] :
         {std::pair{dir.root(), QString()}, std::pair{dir.data(), QStringLiteral("data/")}}) {
        const QDir d(folder);
        // Without QDir::Hidden the listing leaves out names that begin with a dot, and QDir::Files
        // leaves out subfolders. Sorting by name keeps the manifest in a steady order.
        for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            // The empty prefix marks the application folder, so the note is skipped only there.
            // Symbolic links are left out, which keeps the archive to files that really lie in the
            // two folders.
            if (f.isSymLink() || f.fileName() == QLatin1String("tessaline.lock") ||
                (prefix.isEmpty() && f.fileName() == kLastBackup))
                continue;
            out << prefix + f.fileName();
        }
    }
    return out;
}

// A member name the restore may write: a plain name, or data/ and a plain name.
bool safeMember(const QString& name) {
    // "data/kmdmku.dbf" passes. "../x" fails because its first part is not data, "/x" because that
    // part is empty, "data/" because the base name is empty, and "a/b/c" because it has three
    // parts.
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() > 2 || (parts.size() == 2 && parts[0] != QLatin1String("data"))) return false;
    const QString& base = parts.last();
    return !base.isEmpty() && !base.startsWith(QLatin1Char('.')) && !base.contains(QLatin1Char('\\')) &&
           base != QLatin1String("tessaline.lock");
}

// Streams the file through the digest, so its size does not matter for memory. The outputs are set
// only on success; the sum is 64 hex characters, the length parseManifest insists on.
bool hashFile(const QString& path, QByteArray* sum, qint64* size, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取 %1：%2").arg(path, f.errorString());
        return false;
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) {
        if (error) *error = QStringLiteral("无法读取 %1：%2").arg(path, f.errorString());
        return false;
    }
    *sum = h.result().toHex();
    *size = f.size();
    return true;
}

// Owns the archive handle, so each early return gives it up. zip_discard drops pending additions
// without writing them, which is what a failed backup needs.
struct Zip {
    zip_t* z = nullptr;
    ~Zip() {
        if (z) zip_discard(z);
    }
    QString error() const { return QString::fromLocal8Bit(zip_strerror(z)); }
};

// When zip_open fails there is no handle to ask for a message, only the code; the text is built
// from that and copied out before zip_error_fini frees it.
QString zipOpenError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// A read-only descriptor is enough for fsync. On a folder it makes a rename inside it last through
// a power loss; O_DIRECTORY makes the open fail when the path is no folder.
bool syncPath(const QString& path, bool directory) {
    const int fd = ::open(QFile::encodeName(path).constData(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The entries keep the order of the manifest's lines; restoreAll names its scratch files by their
// index.
struct Manifest {
    QDateTime taken;
    struct Entry {
        QString name;
        qint64 size;
        QByteArray sum;
    };
    std::vector<Entry> entries;
};

// The first line is the kind, a tab and the time; each later line is checksum, tab, size, tab,
// name. One malformed line rejects the whole manifest, since a list with gaps could not vouch for
// the archive.
std::optional<Manifest> parseManifest(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty()) return std::nullopt;
    const QList<QByteArray> head = lines[0].split('\t');
    if (head.size() < 2 || head[0] != kKind) return std::nullopt;
    Manifest m;
    m.taken = QDateTime::fromString(QString::fromUtf8(head[1]), Qt::ISODate);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The manifest ends with a newline, so the split leaves an empty last piece.
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> f = lines[i].split('\t');
        bool ok = false;
        const qint64 size = f.size() == 3 ? f[1].toLongLong(&ok) : 0;
        // ok stays false unless the line has exactly three parts, so f[2] below is read only when
        // it exists. A SHA-256 digest is 64 hex characters long.
        if (!ok || f[0].size() != 64) return std::nullopt;
        m.entries.push_back({QString::fromUtf8(f[2]), size, f[0]});
    }
    return m;
}

// A member read whole in pieces: its checksum, and its bytes into `copy` when given.
bool readMember(zip_t* z, const QString& name, QByteArray* sum, qint64* size, QFile* copy, QString* error) {
    // The sum and size are set even when a read breaks off, so they count only if the result is
    // true.
    zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (!f) {
        if (error) *error = QStringLiteral("备份中缺少 %1").arg(name);
        return false;
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    std::unique_ptr<char[]> buf(new char[std::size_t(kPiece)]);
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf.get(), zip_uint64_t(kPiece));
        // libzip also reports a CRC mismatch this way, when the last of the data has been read;
        // the member must therefore be read until 0 comes back.
        if (n < 0) {
            if (error) *error = QStringLiteral("备份中的 %1 已损坏，无法读出").arg(name);
            ok = false;
            break;
        }
        if (n == 0) break;
        h.addData(QByteArrayView(buf.get(), qsizetype(n)));
        total += n;
        // A short write, as on a full disk, ends the copy here.
        if (copy && copy->write(buf.get(), n) != n) {
            if (error) *error = QStringLiteral("无法写入 %1：%2").arg(copy->fileName(), copy->errorString());
            ok = false;
            break;
        }
    }
    zip_fclose(f);
    *sum = h.result().toHex();
    *size = total;
    return ok;
}

// The manifest of an open archive, or the reason it has none that can be read.
std::optional<Manifest> manifestOf(zip_t* z, QString* why) {
    zip_file_t* f = zip_fopen(z, kManifestName.toUtf8().constData(), 0);
    if (!f) {
        *why = QStringLiteral("不是本系统的全部数据备份（没有 %1）").arg(kManifestName);
        return std::nullopt;
    }
    QByteArray bytes;
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) bytes.append(buf, qsizetype(n));
    zip_fclose(f);
    // n is 0 at the member's end and negative after a read error; what was read before an error is
    // not parsed.
    auto m = n < 0 ? std::nullopt : parseManifest(bytes);
    if (!m) *why = QStringLiteral("备份的清单 %1 无法识别").arg(kManifestName);
    return m;
}

// A member read whole and checked against its manifest line (copied into `copy` when given):
// the fault, or empty when it is whole.
QString checkedMember(zip_t* z, const Manifest::Entry& e, QFile* copy) {
    // The size is compared before the checksum, so a shortened or lengthened member is reported
    // with both sizes instead of merely as damaged.
    QByteArray sum;
    qint64 size = 0;
    QString bad;
    if (!readMember(z, e.name, &sum, &size, copy, &bad)) return bad;
    if (size != e.size) return QStringLiteral("%1 的大小 %2 与清单中的 %3 不符").arg(e.name).arg(size).arg(e.size);
    if (sum != e.sum) return QStringLiteral("%1 的校验和与清单不符，文件已损坏").arg(e.name);
    return {};
}

// Names the manifest lists that no restore may write, and members it does not list.
QStringList nameFaults(zip_t* z, const Manifest& m) {
    // The names are compared from both sides here, except that a listed name the archive lacks is
    // found later, when readMember cannot open it.
    QStringList faults;
    QHash<QString, bool> listed;
    for (const Manifest::Entry& e : m.entries) {
        listed.insert(e.name, true);
        if (!safeMember(e.name)) faults << QStringLiteral("备份清单中的名字 %1 不是本系统的文件").arg(e.name);
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // The manifest cannot list itself, so its own name is exempt from the test below.
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        if (name != kManifestName && !listed.contains(name))
            faults << QStringLiteral("备份中的 %1 不在清单中").arg(name);
    }
    return faults;
}

} // namespace

// Goes in stages: refuse a bad target, hash the files, build the zip under a temporary name, sync
// it, rename it, then write the note. A failure before the rename leaves an earlier archive of the
// same name as it was. done is filled only on success.
bool backupAll(const AppDir& dir, const QString& archive, WholeBackup* done, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo target(archive);
    if (archive.trimmed().isEmpty()) return fail(QStringLiteral("请给出备份文件的名字"));
    if (target.isDir()) return fail(QStringLiteral("%1 是一个文件夹，请给出备份文件的名字").arg(archive));
    if (!target.absoluteDir().exists()) return fail(QStringLiteral("文件夹 %1 不存在").arg(target.absolutePath()));
    // A backup inside the folder would be taken into the next one, and lost with the folder.
    const QString root = QFileInfo(dir.root()).canonicalFilePath();
    // Canonical paths resolve links, so a target folder that reaches the application folder
    // through a link is recognised too.
    const QString into = target.absoluteDir().canonicalPath();
    // The added slash keeps siblings apart: with the root /srv/tess, /srv/tess/old is refused
    // while /srv/tess2 is allowed.
    if (!root.isEmpty() && (into == root || into.startsWith(root + QLatin1Char('/'))))
        return fail(
            QStringLiteral("备份文件不能放在本系统的文件夹 %1 之中，请另选一个文件夹（最好是另一个磁盘）").arg(root));
    if (const QString own = ownFileRefusal(dir, archive); !own.isEmpty()) return fail(own);

    WholeBackup b;
    b.archive = target.absoluteFilePath();
    b.taken = QDateTime::currentDateTime();
    QByteArray manifest = QByteArray(kKind) + '\t' + b.taken.toString(Qt::ISODate).toUtf8() + '\n';
    const QStringList names = members(dir);
    for (const QString& name : names) {
        QByteArray sum;
        qint64 size = 0;
        QString e;
        // Hashing comes before anything is created, so an unreadable file ends the backup without
        // a partial archive to clear away.
        if (!hashFile(QDir(dir.root()).filePath(name), &sum, &size, &e)) return fail(e);
        manifest += sum + '\t' + QByteArray::number(size) + '\t' + name.toUtf8() + '\n';
        b.bytes += size;
        ++b.files;
    }

    // Written under a name of its own beside the target, then put in place whole.
    const QString partial =
        target.absoluteDir().filePath(QStringLiteral(".%1.partial-%2").arg(target.fileName()).arg(::getpid()));
    // The name carries the process id, so this drops what an earlier run with the same id may have
    // left. Lying in the target's own folder keeps the later rename within one file system.
    QFile::remove(partial);
    // The reason is built before this runs, so errno and the archive's error text are read before
    // the removal can change them.
    auto cleanup = [&](const QString& why) {
        QFile::remove(partial);
        return fail(why);
    };
    int code = 0;
    Zip zip;
    zip.z = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip.z) return cleanup(QStringLiteral("无法建立备份文件 %1：%2").arg(archive, zipOpenError(code)));
    for (const QString& name : names) {
        // libzip reads the contents only in zip_close; start 0 and length -1 take the whole file.
        zip_source_t* src =
            zip_source_file(zip.z, QFile::encodeName(QDir(dir.root()).filePath(name)).constData(), 0, -1);
        const zip_int64_t at = src ? zip_file_add(zip.z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure the source
            // is still ours to free.
            if (src) zip_source_free(src);
            return cleanup(QStringLiteral("无法把 %1 放入备份：%2").arg(name, zip.error()));
        }
        zip_set_file_compression(zip.z, zip_uint64_t(at), ZIP_CM_DEFLATE, 6);
    }
    // The last argument 0 leaves the bytes with manifest, which must therefore stay alive and
    // unchanged until zip_close has written them.
    zip_source_t* list = zip_source_buffer(zip.z, manifest.constData(), zip_uint64_t(manifest.size()), 0);
    if (!list || zip_file_add(zip.z, kManifestName.toUtf8().constData(), list, ZIP_FL_ENC_UTF_8) < 0) {
        if (list) zip_source_free(list);
        return cleanup(QStringLiteral("无法写入备份清单：%1").arg(zip.error()));
    }
    // The compressing and writing happen here, so a full disk or a file that has become unreadable
    // shows up now. After a failure the handle still exists and the Zip destructor discards it.
    if (zip_close(zip.z) != 0) {
        const QString why = zip.error();
        return cleanup(QStringLiteral("无法写入备份文件 %1：%2").arg(archive, why));
    }
    // zip_close has freed the handle; without this the destructor would discard it a second time.
    zip.z = nullptr;
    // The contents go to disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (!syncPath(partial, false))
        return cleanup(QStringLiteral("无法写入备份文件 %1：%2").arg(archive, systemErrorText(errno)));
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(b.archive).constData()) != 0)
        return cleanup(QStringLiteral("无法写入备份文件 %1：%2").arg(archive, systemErrorText(errno)));
    // The archive already stands under its name, so the result of this sync does not decide the
    // outcome.
    syncPath(target.absolutePath(), true);

    // Remembered in the folder, for the reminder at exit.
    const QByteArray note = b.taken.toString(Qt::ISODate).toUtf8() + '\t' + QByteArray::number(b.files) + '\t' +
                            QByteArray::number(b.bytes) + '\t' + b.archive.toUtf8() + '\n';
    QString e;
    // A note that cannot be written does not undo a finished backup, so e is not passed on; the
    // reminder then goes by the older note, or by none.
    writeFileAtomic(QDir(dir.root()).filePath(kLastBackup),
                    std::string_view(note.constData(), std::size_t(note.size())), &e);
    if (done) *done = b;
    return true;
}

// Collects the faults instead of stopping at the first, so one run names each damaged member.
// ZIP_CHECKCONS makes libzip compare its directory with the members' headers on opening. about is
// filled even when faults were found, but not when the archive or its manifest cannot be read.
QStringList verifyBackup(const QString& archive, WholeBackup* about) {
    int code = 0;
    Zip zip;
    zip.z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip.z) return {QStringLiteral("无法打开备份文件 %1：%2").arg(archive, zipOpenError(code))};
    QString why;
    const auto manifest = manifestOf(zip.z, &why);
    if (!manifest) return {why};
    QStringList faults = nameFaults(zip.z, *manifest);
    qint64 bytes = 0;
    for (const Manifest::Entry& e : manifest->entries) {
        bytes += e.size;
        // nameFaults has already reported this name; its size still counts in the total.
        if (!safeMember(e.name)) continue;
        if (const QString bad = checkedMember(zip.z, e, nullptr); !bad.isEmpty()) faults << bad;
    }
    if (about) *about = {archive, int(manifest->entries.size()), bytes, manifest->taken};
    return faults;
}

// Unlike verifyBackup this stops at the first damaged member. The order matters: read and check,
// make the data folder, snapshot what will be replaced, commit, and only then list the files left
// alone.
bool restoreAll(const AppDir& dir, const QString& archive, WholeRestore* done, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString damaged = QStringLiteral("备份文件不完好，没有恢复：");
    int code = 0;
    Zip zip;
    zip.z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip.z) return fail(QStringLiteral("无法打开备份文件 %1：%2").arg(archive, zipOpenError(code)));
    QString why;
    const auto manifest = manifestOf(zip.z, &why);
    if (!manifest) return fail(why);
    if (const QStringList faults = nameFaults(zip.z, *manifest); !faults.isEmpty())
        return fail(damaged + faults.join(QStringLiteral("；")));

    // Each member read out once into a scratch folder away from the data and checked as it is
    // read; only when every one is whole are the files replaced, in one step.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return fail(QStringLiteral("无法建立临时文件夹：%1").arg(scratch.errorString()));
    // Declared after scratch, so it is destroyed first and the scratch files are still there when
    // the commit runs.
    commit::MultiSave save(dir);
    QStringList replaced;
    QHash<QString, bool> held;
    for (std::size_t i = 0; i < manifest->entries.size(); ++i) {
        const Manifest::Entry& e = manifest->entries[i];
        if (e.name == kLastBackup) continue;
        // The scratch file is named by the entry's index, so no name from the archive forms a path
        // here.
        QFile copy(scratch.filePath(QString::number(i)));
        if (!copy.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("无法写入临时文件：%1").arg(copy.errorString()));
        if (const QString bad = checkedMember(zip.z, e, &copy); !bad.isEmpty()) return fail(damaged + bad);
        // Closing writes out what Qt still buffers before the copy is handed over.
        copy.close();
        const QString target = QDir(dir.root()).filePath(e.name);
        // Lower case on both sides, so KMDMKU.DBF in the folder and kmdmku.dbf in the archive
        // count as one file when the untouched ones are listed.
        held.insert(e.name.toLower(), true);
        // Only files that exist now are listed for the snapshot; with none of them the snapshot is
        // left out and its id stays empty.
        if (QFileInfo::exists(target)) replaced << e.name;
        save.addCopy(copy.fileName(), target);
    }
    if (!QDir().mkpath(dir.data())) return fail(QStringLiteral("无法建立文件夹 %1").arg(dir.data()));
    WholeRestore r;
    if (!replaced.isEmpty()) {
        const auto id = snapshots::take(dir, QStringLiteral("restore"),
                                        QStringLiteral("从全部数据备份 %1 恢复").arg(QFileInfo(archive).fileName()),
                                        replaced, &why);
        if (!id) return fail(why);
        r.snapshot = *id;
    }
    if (!save.commit(&why)) return fail(why);
    r.files = int(manifest->entries.size());
    for (const QString& name : members(dir))
        if (!held.contains(name.toLower())) r.untouched << name;
    if (done) *done = r;
    return true;
}

// The note's parts are time, file count, bytes and archive path. A note that is missing, has
// another number of parts or an unreadable time counts as no backup, and backupReminder then asks
// as if none had been made.
std::optional<WholeBackup> lastWholeBackup(const AppDir& dir) {
    QByteArray bytes;
    if (!readWholeFile(QDir(dir.root()).filePath(kLastBackup), &bytes, nullptr)) return std::nullopt;
    const QList<QByteArray> f = bytes.trimmed().split('\t');
    if (f.size() != 4) return std::nullopt;
    WholeBackup b{QString::fromUtf8(f[3]), f[1].toInt(), f[2].toLongLong(),
                  QDateTime::fromString(QString::fromUtf8(f[0]), Qt::ISODate)};
    if (!b.taken.isValid()) return std::nullopt;
    return b;
}

QString backupReminder(const AppDir& dir, int days, const QDateTime& now) {
    if (days <= 0) return {};
    const auto last = lastWholeBackup(dir);
    if (!last) return QStringLiteral("本系统的数据还没有做过全部数据备份，现在备份吗？");
    // daysTo counts the midnights passed, not spans of 24 hours. With days 7 and a backup on 1
    // March, 7 March gives 6 and no message, 8 March gives 7 and the question. A backup dated in
    // the future gives a negative age and no message.
    const qint64 age = last->taken.daysTo(now);
    if (age < days) return {};
    return QStringLiteral("上次全部数据备份是 %1 天前（%2），现在备份吗？")
        .arg(age)
        .arg(last->taken.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace tess::maintenance

// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/commit.h"

#include "store/files.h"
#include "store/snapshots.h"
#include "store/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tess::commit {

namespace {

// Version 2 records each file's checksum; version 1 journals (size only) of an earlier program
// are still carried out where the size alone decides.
constexpr char kMagic[] = "tessaline-commit 2";
constexpr char kMagic1[] = "tessaline-commit 1";

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A rename or deletion changes the folder, so it is sure to survive a power cut only once the
// folder itself is flushed. A folder that cannot be opened is passed over without an error.
void syncDir(const QString& dir) {
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Temporary names of the earlier program, only in a version 1 journal.
bool isEarlierTemporaryName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.[^/]+\\.[A-Za-z0-9]{1,8}\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// A fresh temporary name beside `target`, as our temporary files are named.
QString reserveTemporary(const QString& target, QString* error) {
    QByteArray tmpl = temporaryTemplate(target);
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("无法在 %1 写入临时文件：%2")
                         .arg(QFileInfo(target).absolutePath(), systemErrorText(errno));
        return {};
    }
    ::close(fd);
    return QFile::decodeName(tmpl);
}

struct Entry {
    qint64 size = -1;
    QByteArray digest;      // fileDigest() of the staged file; empty in a version 1 journal
    QString staged, target; // absolute
    bool remove = false;    // the target removed, nothing staged
};

// A removal's line in the journal.
constexpr char kRemove[] = "unlink";

// Resolves links so that two spellings of one folder compare equal. A folder that does not exist
// has no canonical path; its cleaned absolute path is used instead.
QString canonicalDir(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// Reads the journal; false with the faults when it is not one of ours or names a file outside
// the application and data folders, or a temporary file not beside its target.
bool readJournal(const AppDir& dir, std::vector<Entry>* entries, QStringList* faults) {
    const QString path = journalPath(dir);
    QByteArray bytes;
    QString e;
    struct stat st {};
    if (::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        *faults << QStringLiteral("保存日志 %1 是一个链接，不能使用").arg(path);
        return false;
    }
    if (!readWholeFile(path, &bytes, &e)) {
        *faults << e;
        return false;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    const bool earlier = !lines.isEmpty() && lines.front() == kMagic1;
    if (lines.isEmpty() || (lines.front() != kMagic && !earlier)) {
        *faults << QStringLiteral("保存日志 %1 无法识别").arg(path);
        return false;
    }
    const QDir root(dir.root());
    const QString rootDir = canonicalDir(dir.root()), dataDir = canonicalDir(dir.data());
    bool sound = true;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> cells = lines[i].split('\t');
        if (cells.size() == 2 && cells[0] == kRemove) {
            Entry en;
            en.remove = true;
            en.target = QDir::cleanPath(root.filePath(QString::fromUtf8(cells[1])));
            const QFileInfo t(en.target);
            const QString folder = canonicalDir(t.absolutePath());
            if ((folder != rootDir && folder != dataDir) || t.fileName().isEmpty()) {
                *faults << QStringLiteral("保存日志 %1 第 %2 行无法识别").arg(path).arg(i + 1);
                sound = false;
                continue;
            }
            entries->push_back(en);
            continue;
        }
        const int names = earlier ? 1 : 2; // where the file names begin
        bool ok = cells.size() == names + 2;
        Entry en;
        if (ok) en.size = cells[0].toLongLong(&ok);
        if (ok && !earlier) {
            en.digest = cells[1];
            ok = !en.digest.isEmpty();
        }
        if (ok) {
            en.staged = QDir::cleanPath(root.filePath(QString::fromUtf8(cells[names])));
            en.target = QDir::cleanPath(root.filePath(QString::fromUtf8(cells[names + 1])));
            const QFileInfo s(en.staged), t(en.target);
            const QString folder = canonicalDir(t.absolutePath());
            const bool temporary = earlier ? isEarlierTemporaryName(s.fileName()) : isTemporaryName(s.fileName());
            ok = en.size >= 0 && temporary && s.absolutePath() == t.absolutePath() &&
                 (folder == rootDir || folder == dataDir) && !t.fileName().isEmpty();
        }
        if (!ok) {
            *faults << QStringLiteral("保存日志 %1 第 %2 行无法识别").arg(path).arg(i + 1);
            sound = false;
            continue;
        }
        entries->push_back(en);
    }
    return sound;
}

// lstat() looks at the entry itself, so a link gives -1, as do a folder and a missing file.
// Journal sizes are never negative, so -1 cannot match one.
qint64 sizeOf(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return qint64(st.st_size);
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// What each entry still needs: its temporary file renamed (true) or nothing (false). A whole
// temporary file is renamed; one that is gone was renamed already only when the target holds
// exactly its content (by checksum: a file rewritten with as many rows has the same size).
// Anything else cannot be decided, and is a fault.
bool plan(const std::vector<Entry>& entries, const QString& journal, std::vector<char>* rename, QStringList* faults) {
    bool sound = true;
    for (const Entry& en : entries) {
        if (en.remove) {
            rename->push_back(2);
            continue;
        }
        const qint64 staged = sizeOf(en.staged);
        const bool whole = staged == en.size && (en.digest.isEmpty() || fileDigest(en.staged) == en.digest);
        rename->push_back(whole ? 1 : 0);
        if (whole) continue;
        if (staged < 0 && !exists(en.staged) && !en.digest.isEmpty() && sizeOf(en.target) == en.size &&
            fileDigest(en.target) == en.digest)
            continue; // renamed before the run ended
        sound = false;
        if (staged >= 0)
            *faults << QStringLiteral("未完成的保存：临时文件 %1 不完整，无法替换 %2").arg(en.staged, en.target);
        else
            *faults << QStringLiteral(
                           "未完成的保存：临时文件 %1 已不存在，无法判断 %2 是否已是这次保存的内容；"
                           "请核对该文件（必要时从快照或备份恢复）后删除保存日志 %3")
                           .arg(en.staged, en.target, QDir::toNativeSeparators(journal));
    }
    return sound;
}

bool renameAll(const std::vector<Entry>& entries, const std::vector<char>& which, QStringList* done, QString* error) {
    std::set<QString> dirs;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (which[i] != 1) continue;
        const Entry& en = entries[i];
        if (::rename(native(en.staged).constData(), native(en.target).constData()) != 0) {
            if (error)
                *error = QStringLiteral("无法把 %1 改名为 %2：%3").arg(en.staged, en.target, systemErrorText(errno));
            return false;
        }
        dirs.insert(QFileInfo(en.target).absolutePath());
        if (done) *done << en.target;
    }
    // Removals come after every new file is in place.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (which[i] != 2) continue;
        const Entry& en = entries[i];
        if (::unlink(native(en.target).constData()) != 0) {
            if (errno == ENOENT) continue;
            if (error) *error = QStringLiteral("无法删除文件 %1：%2").arg(en.target, systemErrorText(errno));
            return false;
        }
        dirs.insert(QFileInfo(en.target).absolutePath());
        if (done) *done << en.target;
    }
    for (const QString& d : dirs) syncDir(d);
    return true;
}

bool dropJournal(const AppDir& dir, QString* error) {
    // A journal that is already gone counts as dropped.
    if (::unlink(native(journalPath(dir)).constData()) != 0 && errno != ENOENT) {
        if (error) *error = QStringLiteral("无法删除保存日志 %1：%2").arg(journalPath(dir), systemErrorText(errno));
        return false;
    }
    syncDir(dir.data());
    return true;
}

} // namespace

QString journalPath(const AppDir& dir) { return QDir(dir.data()).filePath(QStringLiteral("tessaline.journal")); }

bool pending(const AppDir& dir) {
    struct stat st {};
    // Whatever stands under the journal's name counts, even a link that leads nowhere.
    return ::lstat(native(journalPath(dir)).constData(), &st) == 0;
}

void MultiSave::add(const Table& table, const QString& path) { items_.push_back({&table, {}, path, false, nullptr}); }

void MultiSave::addFinal(const Table& table, const QString& path) {
    // Not owned: the caller keeps the table alive until commit().
    addFinal(std::shared_ptr<const Table>(&table, [](const Table*) {}), path);
}

void MultiSave::addFinal(std::shared_ptr<const Table> table, const QString& path) {
    Item item{table.get(), {}, path, false, nullptr};
    // Only into the two folders commit() accepts; any other is refused there, unwritten.
    const QString folder = canonicalDir(QFileInfo(path).absolutePath());
    if (folder == canonicalDir(dir_.root()) || folder == canonicalDir(dir_.data())) {
        const QString target = QFileInfo(path).absoluteFilePath();
        item.table = nullptr;
        item.ahead = std::make_shared<std::future<Staged>>(std::async(std::launch::async, [table, target]() mutable {
            Staged s;
            s.path = reserveTemporary(target, &s.error);
            if (!s.path.isEmpty()) s.ok = table->saveAs(s.path, &s.error, &s.digest);
            table.reset();
            return s;
        }));
    }
    items_.push_back(std::move(item));
}

void MultiSave::addWritten(const QString& path, Writer write) {
    const QString target = QFileInfo(path).absoluteFilePath();
    Item item{nullptr, {}, path, false, nullptr};
    item.ahead = std::make_shared<std::future<Staged>>(
        std::async(std::launch::async, [write = std::move(write), target]() mutable {
            Staged s;
            s.path = reserveTemporary(target, &s.error);
            if (!s.path.isEmpty()) s.ok = write(s.path, &s.error, &s.digest);
            write = nullptr; // what the writer holds is let go as soon as it is done
            return s;
        }));
    items_.push_back(std::move(item));
}

MultiSave::~MultiSave() {
    for (Item& item : items_) {
        if (!item.ahead) continue;
        const Staged s = item.ahead->get();
        if (!s.path.isEmpty()) ::unlink(native(s.path).constData());
    }
}

void MultiSave::addCopy(const QString& from, const QString& to) {
    items_.push_back({nullptr, from, to, false, nullptr});
}

void MultiSave::remove(const QString& path) { items_.push_back({nullptr, {}, path, true, nullptr}); }

void MultiSave::addCompanions(const QString& fromDir, const QString& baseName, const QString& toDir,
                              const QString& newBaseName, const QString& except) {
    const NamePattern pattern = NamePattern().text(baseName).text(QStringLiteral(".")).any();
    for (const QString& name : filesMatching(fromDir, pattern)) {
        // Keeps the dot: "wzku.cdx" with base name "wzku" gives ".cdx", so `except` has to be
        // passed with its dot as well.
        const QString ext = name.mid(baseName.size());
        if (!except.isEmpty() && ext.compare(except, Qt::CaseInsensitive) == 0) continue;
        if (isTemporaryName(name)) continue;
        addCopy(QDir(fromDir).filePath(name), resolveFile(toDir, newBaseName + ext));
    }
}

bool MultiSave::commit(QString* error) {
    if (items_.empty()) return true;
    // A journal left by an interrupted save comes first: ours must not be mixed with it.
    QStringList ignored;
    if (pending(dir_) && !recover(dir_, &ignored, error)) return false;

    // The journal names only files of these two folders (recovery refuses any other).
    const QString rootDir = canonicalDir(dir_.root()), dataDir = canonicalDir(dir_.data());
    for (const Item& item : items_) {
        const QString folder = canonicalDir(QFileInfo(item.target).absolutePath());
        if (folder != rootDir && folder != dataDir) {
            if (error) *error = QStringLiteral("文件 %1 不在应用文件夹或数据文件夹中，不能这样保存").arg(item.target);
            return false;
        }
    }
    std::vector<Entry> entries;
    auto discard = [&] {
        for (const Entry& en : entries)
            if (!en.remove) ::unlink(native(en.staged).constData());
    };
    // 1. Every file whole beside its target. Copies reach the disk together, after the last.
    std::vector<std::size_t> unflushed;
    for (Item& item : items_) {
        Entry en;
        en.target = QFileInfo(item.target).absoluteFilePath();
        if (item.remove) {
            en.remove = true;
            entries.push_back(en);
            continue;
        }
        std::optional<Staged> ahead;
        QByteArray digest;
        if (item.ahead) {
            ahead = item.ahead->get(); // written already, or being written
            item.ahead.reset();
            en.staged = ahead->path;
            if (en.staged.isEmpty() && error) *error = ahead->error;
        } else {
            en.staged = reserveTemporary(en.target, error);
        }
        if (en.staged.isEmpty()) {
            discard();
            return false;
        }
        entries.push_back(en);
        const mode_t mode = mode_t(modeForFile(en.target));
        bool written = false;
        if (ahead) {
            written = ahead->ok;
            digest = ahead->digest;
            if (!written && error) *error = ahead->error;
        } else {
            // A copy's checksum is taken below, while the copies go to the disk.
            written =
                item.table ? item.table->saveAs(en.staged, error, &digest) : copyStaged(item.from, en.staged, error);
            if (written && !item.table) unflushed.push_back(entries.size() - 1);
        }
        if (!written) {
            // The message names the temporary file; the user knows the file being saved.
            if (error) error->replace(en.staged, en.target);
            discard();
            return false;
        }
        ::chmod(native(en.staged).constData(), mode);
        entries.back().size = sizeOf(en.staged);
        entries.back().digest = digest;
    }
    // The copies are summed from the page cache while the disk takes them: the disk's wait and
    // the sums overlap instead of following each other.
    QStringList toFlush;
    for (const std::size_t i : unflushed) toFlush << entries[i].staged;
    QString flushError;
    auto flushed = std::async(std::launch::async, [&] { return flushFiles(toFlush, &flushError); });
    QString sumError;
    for (const std::size_t i : unflushed) {
        entries[i].digest = fileDigest(entries[i].staged);
        if (entries[i].digest.isEmpty() && sumError.isEmpty())
            sumError = QStringLiteral("写入文件 %1 失败：%2").arg(entries[i].target, systemErrorText(EIO));
    }
    if (!flushed.get() || !sumError.isEmpty()) {
        if (error) {
            *error = flushError.isEmpty() ? sumError : flushError;
            for (const std::size_t i : unflushed) error->replace(entries[i].staged, entries[i].target);
        }
        discard();
        return false;
    }
    // 2. The journal: from here on the save is decided and a later run completes it.
    QByteArray journal = kMagic;
    journal += '\n';
    const QDir root(dir_.root());
    for (const Entry& en : entries) {
        if (en.remove) {
            journal += QByteArray(kRemove) + '\t' + root.relativeFilePath(en.target).toUtf8() + '\n';
            continue;
        }
        journal += QByteArray::number(en.size) + '\t' + en.digest + '\t' + root.relativeFilePath(en.staged).toUtf8() +
                   '\t' + root.relativeFilePath(en.target).toUtf8() + '\n';
    }
    QDir().mkpath(dir_.data());
    if (!writeFileAtomic(journalPath(dir_), std::string_view(journal.constData(), std::size_t(journal.size())),
                         error)) {
        discard();
        return false;
    }
    // 3. The renames, then the journal goes.
    std::vector<char> all;
    for (const Entry& en : entries) all.push_back(en.remove ? 2 : 1);
    QString e;
    if (!renameAll(entries, all, nullptr, &e)) {
        // Finish from the journal at once; if even that fails the next run will.
        QStringList done;
        if (!recover(dir_, &done, nullptr)) {
            if (error) *error = e + QStringLiteral("；下次启动时将完成这次保存");
            return false;
        }
        return true;
    }
    return dropJournal(dir_, error);
}

bool recover(const AppDir& dir, QStringList* done, QString* error) {
    if (!pending(dir)) return true;
    std::vector<Entry> entries;
    QStringList faults;
    std::vector<char> which;
    if (!readJournal(dir, &entries, &faults) || !plan(entries, journalPath(dir), &which, &faults)) {
        if (error) *error = QStringLiteral("无法完成上次中断的保存：") + faults.join(QStringLiteral("；"));
        return false;
    }
    return renameAll(entries, which, done, error) && dropJournal(dir, error);
}

QStringList inspect(const AppDir& dir) {
    QStringList faults;
    if (!pending(dir)) return faults;
    std::vector<Entry> entries;
    std::vector<char> which;
    if (readJournal(dir, &entries, &faults)) plan(entries, journalPath(dir), &which, &faults);
    return faults;
}

bool prepareFolder(const AppDir& dir, QStringList* notes, QString* error) {
    QStringList done;
    if (!recover(dir, &done, error)) return false;
    for (const QString& f : done) {
        // A file the journal removed is gone now; one it saved is in place.
        if (notes)
            *notes << (QFileInfo::exists(f) ? QStringLiteral("上次中断的保存已完成：%1")
                                            : QStringLiteral("上次中断的删除已完成：%1"))
                          .arg(QFileInfo(f).fileName());
    }
    removeTemporaryFiles(dir.root());
    removeTemporaryFiles(dir.data());
    snapshots::removePartial(dir);
    return true;
}

bool needsPreparing(const AppDir& dir) {
    if (pending(dir)) return true;
    for (const QString& folder : {dir.root(), dir.data()}) {
        // Temporary names begin with a dot, so hidden files have to be listed.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (isTemporaryName(name)) return true;
    }
    return false;
}

} // namespace tess::commit

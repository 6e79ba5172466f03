// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/files.h"

#include "store/parallel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

// Finds, reads, copies, replaces and deletes files through POSIX calls. writeFileAtomic() and
// copyFile() fill a hidden temporary file beside the target, give it its permissions, flush it and
// only then rename it, so the target is either the old file or the whole new one. TempFile carries
// this through open(), finish() and commit(), and drop() deletes whatever was not committed.
// Copies share openSource() and copyContent(), and checksums are joined from separately summed
// blocks. The reason of a failure travels in errno until its message is made, so it is saved
// around calls that may change it.
QString sysError() { return systemErrorText(errno); }

// At most this much per write(): one transfer of a whole year file stalls a machine short of
// memory far more than the same bytes in pieces.
constexpr std::size_t kWritePiece = std::size_t(4) << 20;

// What marks a temporary file as ours.
constexpr char kTemporaryTag[] = ".tess-";

// Only names that stay inside their folder: no separators, no "." or "..".
bool plainName(const QString& name) {
    // A null character is refused too, because a system call would take the name as ending there.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Sorted, so a search that stops at the first hit gives the same answer each time. Hidden files
// are included, so dot names can match as well.
QStringList plainFiles(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        // write() may take fewer bytes than asked; the loop goes on after the last byte taken. An
        // interrupted call is repeated, and after another error errno is left for the caller's
        // message.
        const ssize_t w = ::write(fd, p, std::min(n, kWritePiece));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

bool readAllAt(int fd, void* buf, std::size_t n, std::uint64_t at) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        // pread() does not move the file's position, so several threads can read through one
        // descriptor at different places.
        const ssize_t r = ::pread(fd, p + done, n - done, off_t(at + done));
        if (r < 0 && errno == EINTR) continue;
        // A file that ends before n bytes is a failure too, not a short success.
        if (r <= 0) return false;
        done += std::size_t(r);
    }
    return true;
}

QString systemErrorText(int e) {
    switch (e) {
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EACCES:
        return QStringLiteral("没有访问权限");
    case EPERM:
        return QStringLiteral("不允许的操作");
    case EROFS:
        return QStringLiteral("磁盘只读，不能写入");
    case EISDIR:
        return QStringLiteral("这是一个文件夹，不是文件");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ELOOP:
        return QStringLiteral("符号链接层数太多");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EBUSY:
        return QStringLiteral("文件正被使用");
    case ETXTBSY:
        return QStringLiteral("文件正被使用");
    case EFBIG:
        return QStringLiteral("文件太大");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EXDEV:
        return QStringLiteral("不能跨磁盘改名");
    case EINVAL:
        return QStringLiteral("无效的参数");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在");
    case EAGAIN:
        return QStringLiteral("资源暂时不可用");
    // With errno 0 the system's own text would speak of success, which makes no sense in a failure
    // message.
    case 0:
        return QStringLiteral("未知原因");
    default:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(e));
}

unsigned processUmask() {
    // Read, not set and set back: that would race with files made meanwhile on other threads.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            // The value is octal: from "Umask:" followed by a tab and 0022, mid(6) and trimmed()
            // leave "0022", which is read as 022.
            const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return m;
        }
    }
    // The last resort when /proc gave no usable line: umask() tells the old mask only by setting a
    // new one, so it is put back at once.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

bool isPrivateFileName(const QString& name) {
    static const QString kOperators = QStringLiteral("zcb.dbf");
    if (name.compare(kOperators, Qt::CaseInsensitive) == 0) return true;
    // A temporary copy holds the same content, so it counts as well: ".zcb.dbf.tess-Ab12Cd"
    // without its first dot begins with "zcb.dbf.".
    return isTemporaryName(name) && name.mid(1).startsWith(kOperators + QLatin1Char('.'), Qt::CaseInsensitive);
}

unsigned modeForFile(const QString& target) {
    const QFileInfo info(target);
    if (isPrivateFileName(info.fileName())) {
        struct stat dir {};
        const bool shared =
            ::stat(QFile::encodeName(info.absolutePath()).constData(), &dir) == 0 && (dir.st_mode & S_IWGRP);
        // The mode the file has now is not looked at: other users get nothing, and the group gets
        // access only where the folder itself is writable for the group.
        return shared ? 0660 : 0600;
    }
    struct stat st {};
    // lstat() keeps a link from lending the mode of the file it points to; a link or a missing
    // file gets the default below.
    if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    // With a umask of 022 this gives 0644.
    return 0666 & ~processUmask();
}

bool ownFolder(const QString& path, QString* error) {
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // lstat() looks at the last part of the path itself, so a link to a folder is seen as a link
    // and refused below.
    if (::lstat(p.constData(), &st) != 0) {
        // Only a missing folder is made, with its parents, and it is looked at again before it is
        // accepted.
        if (errno == ENOENT && QDir().mkpath(path) && ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        if (error) *error = QStringLiteral("无法建立文件夹 %1：%2").arg(path, sysError());
        return false;
    }
    if (S_ISDIR(st.st_mode)) return true;
    if (error)
        *error = S_ISLNK(st.st_mode)
                     ? QStringLiteral("%1 是一个链接，本系统不通过链接读写，请把它换成真正的文件夹").arg(path)
                     : QStringLiteral("%1 不是文件夹").arg(path);
    return false;
}

// The temporary file stands in the target's own folder because rename() cannot cross file systems.
// For /data/a.dbf this gives /data/.a.dbf.tess-XXXXXX, and mkstemp() fills in the six X.
// isTemporaryName() must accept the same shape, or files left by killed runs would not be found
// again.
QByteArray temporaryTemplate(const QString& target) {
    const QFileInfo info(target);
    return QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + kTemporaryTag +
           "XXXXXX";
}

bool isTemporaryName(const QString& name) {
    // "." + the target's name + the tag + mkstemp's six letters and digits: no name a person
    // gives a file (".kmdmku.dbf.backup", ".notes.txt.202501") has this shape.
    static const QRegularExpression pattern(QStringLiteral("^\\.[^/]+\\.tess-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

void removeTemporaryFiles(const QString& dir, QStringList* removed) {
    const QByteArray folder = QFile::encodeName(dir);
    // Both the check and the removal work relative to this open folder, so they stay in the same
    // one even if its path changes meanwhile.
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        if (!isTemporaryName(name)) continue;
        // Only plain files of our own: never a link, nor what stands there now instead.
        const QByteArray n = QFile::encodeName(name);
        struct stat st {};
        if (::fstatat(dfd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A file that cannot be removed is passed over and left out of `removed`.
        if (::unlinkat(dfd, n.constData(), 0) == 0 && removed) *removed << name;
    }
    ::close(dfd);
}

QString findFile(const QString& dir, const QString& name) {
    if (!plainName(name)) return {};
    const QDir d(dir);
    const QString exact = d.filePath(name);
    // The exact spelling wins; only without it does the first name in sorted order that differs
    // just in letter case count.
    if (QFileInfo(exact).isFile()) return exact;
    for (const QString& entry : plainFiles(dir)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return d.filePath(entry);
    }
    return {};
}

QString resolveFile(const QString& dir, const QString& name) {
    const QString found = findFile(dir, name);
    // An existing file keeps its spelling: asked for "a.dbf" where "A.DBF" stands, this gives the
    // path of "A.DBF", so writing there makes no second file.
    return found.isEmpty() ? QDir(dir).filePath(name) : found;
}

bool fileExists(const QString& dir, const QString& name) { return !findFile(dir, name).isEmpty(); }

bool writeFileAtomic(const QString& path, std::string_view bytes, QString* error) {
    return writeFileAtomic(path, std::vector<std::string_view>{bytes}, error);
}

TempFile::~TempFile() { drop(); }

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), dir_(std::move(other.dir_)),
      temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)) {
    // drop() deletes whatever temp_ names, so the source must be left without a name, or its
    // destructor would delete the file that now belongs here.
    other.temp_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // What this object still held uncommitted is closed and deleted before it takes over the
        // other file.
        drop();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        dir_ = std::move(other.dir_);
        temp_ = std::move(other.temp_);
        other.temp_.clear();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Brings the object back to empty and may be called repeatedly. After a commit() temp_ is empty,
// so the file put in place is not touched.
void TempFile::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
}

bool TempFile::begin(const QString& path, QString* error) {
    // Here the descriptor stays in fd_ for append() and writeAt() until end(); write() and copy()
    // keep theirs local and finish in one call.
    fd_ = open(path, error);
    return fd_ >= 0;
}

bool TempFile::failed(QString* error) {
    // The message comes before drop(), whose close() and unlink() may change errno.
    if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(path_, sysError());
    drop();
    return false;
}

bool TempFile::append(std::string_view bytes, QString* error) {
    if (fd_ < 0) {
        // No file is open, so no system call has set errno; EBADF gives the message a reason.
        errno = EBADF;
        return failed(error);
    }
    return writeAll(fd_, bytes.data(), bytes.size()) || failed(error);
}

bool TempFile::writeAt(std::uint64_t at, std::string_view bytes, QString* error) {
    if (fd_ < 0) {
        errno = EBADF;
        return failed(error);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite() leaves the file's position alone, so a later append() still goes on after the
        // last appended byte.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(error);
        done += std::size_t(n);
    }
    return true;
}

bool TempFile::end(QString* error) {
    if (fd_ < 0) {
        errno = EBADF;
        return failed(error);
    }
    // fd_ is given up before finish() closes the descriptor: drop() then cannot close the same
    // number twice, and commit() sees that the file is no longer open.
    const int fd = std::exchange(fd_, -1);
    return finish(fd, true, error);
}

int TempFile::open(const QString& path, QString* error) {
    // One object holds one file at a time; an earlier one not yet committed is deleted here.
    drop();
    const QFileInfo info(path);
    path_ = path;
    // Made absolute now, so that a change of the working directory before commit() cannot send the
    // rename elsewhere.
    target_ = QFile::encodeName(info.absoluteFilePath());
    dir_ = QFile::encodeName(info.absolutePath());
    QByteArray tmpl = temporaryTemplate(path);
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error) *error = QStringLiteral("无法在 %1 写入临时文件：%2").arg(info.absolutePath(), sysError());
        return -1;
    }
    // Set only once the file exists, so drop() has nothing to delete after a failed mkstemp().
    temp_ = tmpl;
    return fd;
}

bool TempFile::finish(int fd, bool ok, QString* error) {
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    if (ok) ::fchmod(fd, mode_t(modeForFile(path_)));
    // The content must be on the disk before commit() renames it; otherwise a power cut could
    // leave the target's name on a file with part of its data missing.
    if (ok && ::fdatasync(fd) != 0) ok = false;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        errno = errno ? errno : savedErrno;
        if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(path_, sysError());
        drop();
        return false;
    }
    return true;
}

bool TempFile::write(const QString& path, const std::vector<std::string_view>& pieces, QString* error,
                     QByteArray* digest) {
    // Summed from the bytes in memory, not read back, so it is what fileDigest() must give for the
    // file when it reached the disk whole. It is set even if the writing then fails.
    if (digest) *digest = digestOf(pieces);
    const int fd = open(path, error);
    if (fd < 0) return false;
    bool ok = true;
    for (const auto& p : pieces) {
        if (!writeAll(fd, p.data(), p.size())) {
            ok = false;
            break;
        }
    }
    return finish(fd, ok, error);
}

bool TempFile::copy(const QString& from, const QString& path, QString* error, QByteArray* digest) {
    std::uint64_t size = 0;
    const int in = openSource(from, &size, error);
    if (in < 0) return false;
    const int fd = open(path, error);
    if (fd < 0) {
        ::close(in);
        return false;
    }
    const CopyFault fault = copyContent(in, fd, size, digest);
    // Kept at once, because the close() that follows may change errno.
    const int e = errno;
    ::close(in);
    // A reading fault names the source file; finish() would blame the target.
    if (fault == CopyFault::Reading) {
        if (error) *error = QStringLiteral("无法读取文件 %1：%2").arg(from, systemErrorText(e));
        ::close(fd);
        drop();
        return false;
    }
    // finish() makes its message from errno, so the copy's reason is put back first.
    errno = e;
    return finish(fd, fault == CopyFault::None, error);
}

bool TempFile::commit(QString* error) {
    // Only a file that was written and closed may be renamed: end(), write() or copy() must have
    // succeeded before.
    if (temp_.isEmpty() || fd_ >= 0) {
        if (error) *error = QStringLiteral("写入文件 %1 失败：没有写好的内容").arg(path_);
        return false;
    }
    if (::rename(temp_.constData(), target_.constData()) != 0) {
        if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(path_, sysError());
        drop();
        return false;
    }
    // The temporary name no longer exists; forgetting it keeps drop() from trying to delete it.
    temp_.clear();
    // The rename itself must reach the disk too.
    const int dfd = ::open(dir_.constData(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened or flushed is not reported, as the new file already stands in
    // its place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool writeFileAtomic(const QString& path, const std::vector<std::string_view>& pieces, QString* error) {
    TempFile file;
    // When either step fails, nothing is renamed and the temporary file is deleted.
    return file.write(path, pieces, error) && file.commit(error);
}

// A file's checksum is that of its 1 MiB blocks' checksums, so large files are summed on all
// cores: a commit sums every file it writes.
constexpr std::size_t kDigestBlock = std::size_t(1) << 20;

// The order of the blocks matters: their raw 32-byte sums are hashed in file order, and the result
// is written as 64 hex digits.
QByteArray joinDigests(const std::vector<QByteArray>& blocks) {
    QCryptographicHash h(QCryptographicHash::Blake2b_256);
    for (const QByteArray& b : blocks) h.addData(b);
    return h.result().toHex();
}

QByteArray digestOf(const std::vector<std::string_view>& pieces) {
    std::vector<std::size_t> starts;
    std::size_t total = 0;
    for (const auto& p : pieces) {
        starts.push_back(total);
        total += p.size();
    }
    // Rounded up and at least one: empty content has one block, the sum of nothing, and 1 MiB plus
    // one byte has two.
    std::vector<QByteArray> blocks(std::max<std::size_t>(1, (total + kDigestBlock - 1) / kDigestBlock));
    parallelFor(blocks.size(), kJobs, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const std::size_t a = k * kDigestBlock, b = std::min(total, a + kDigestBlock);
            QCryptographicHash h(QCryptographicHash::Blake2b_256);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const std::size_t s = starts[i], e = s + pieces[i].size();
                // Blocks are cut by position in the whole content, not by piece, so the sum does
                // not depend on how the bytes are split. With pieces of 100 and 2000000 bytes,
                // block 0 takes the 100 bytes and then the first 1048476 of the second piece.
                if (e <= a || s >= b) continue;
                const std::size_t lo = std::max(a, s), hi = std::min(b, e);
                h.addData(QByteArrayView(pieces[i].data() + (lo - s), qsizetype(hi - lo)));
            }
            // Each block has its own slot, so the threads need no lock.
            blocks[k] = h.result();
        }
    });
    return joinDigests(blocks);
}

namespace {

// The checksum of the first `total` bytes of an open file, read in 1 MiB blocks on a few cores.
QByteArray digestOfOpenFile(int fd, std::size_t total, bool* ok) {
    // The same division as in digestOf(); if the two differed, a file and the bytes it was written
    // from would get different checksums.
    std::vector<QByteArray> blocks(std::max<std::size_t>(1, (total + kDigestBlock - 1) / kDigestBlock));
    std::atomic<bool> whole{true};
    parallelFor(blocks.size(), kJobs, [&](std::size_t from, std::size_t to) {
        // A block is read in small pieces: they stay in the processor's cache for the sum, and a
        // few threads hold little memory.
        constexpr std::size_t kPiece = std::size_t(64) << 10;
        const std::unique_ptr<char[]> buf(new char[kPiece]);
        for (std::size_t k = from; k < to; ++k) {
            const std::size_t a = k * kDigestBlock, end = std::min(total, a + kDigestBlock);
            QCryptographicHash h(QCryptographicHash::Blake2b_256);
            for (std::size_t at = a; at < end; at += kPiece) {
                const std::size_t n = std::min(kPiece, end - at);
                if (!readAllAt(fd, buf.get(), n, at)) {
                    // One unreadable piece spoils the whole sum. This range stops here, while
                    // ranges on other threads may still run on.
                    whole = false;
                    return;
                }
                h.addData(QByteArrayView(buf.get(), qsizetype(n)));
            }
            blocks[k] = h.result();
        }
    });
    *ok = whole;
    // An empty result stands for failure, so a partly read file cannot pass for a summed one.
    return whole ? joinDigests(blocks) : QByteArray();
}

// At most this much per copy_file_range(): the kernel copies page by page anyway, and a kill
// or a full disk meets the copy between calls.
constexpr std::size_t kKernelPiece = std::size_t(8) << 20;
// The fixed buffer of a copy the kernel will not make (another file system, an old kernel).
constexpr std::size_t kCopyBuffer = std::size_t(1) << 20;

// Whether copy_file_range() refused the pair of files, not failed on them: then the buffer does it.
bool kernelRefused(int e) { return e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF; }

// Shared by all threads, and read once at the start of each copy, so a change counts for copies
// begun later.
std::atomic<bool> g_kernelCopy{true};

} // namespace

void setKernelCopy(bool on) { g_kernelCopy = on; }

int openSource(const QString& path, std::uint64_t* size, QString* error) {
    auto fail = [&] {
        if (error) *error = QStringLiteral("无法读取文件 %1：%2").arg(path, sysError());
        return -1;
    };
    // Only a plain file: a FIFO or a device would hang the read or never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail();
    struct stat st {};
    // The type is checked on the open descriptor rather than the path, so what was checked is what
    // gets read. O_NONBLOCK keeps open() itself from waiting on a FIFO until then.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool dir = S_ISDIR(st.st_mode);
        ::close(fd);
        // Set after close(), which may change errno; a folder gets the wording of EISDIR.
        errno = dir ? EISDIR : EINVAL;
        if (!dir && error) {
            *error = QStringLiteral("无法读取文件 %1：不是普通文件").arg(path);
            return -1;
        }
        return fail();
    }
    *size = std::uint64_t(st.st_size);
    // The descriptor now belongs to the caller, who must close it.
    return fd;
}

// Both files are copied from their current positions, and the checksum covers `out` from its
// start, so `out` must be empty and at position 0. Neither descriptor is closed here.
CopyFault copyContent(int in, int out, std::uint64_t size, QByteArray* digest) {
    std::uint64_t done = 0;
    bool kernel = g_kernelCopy;
    while (kernel) {
        // The null offsets make the kernel use and move both files' own positions; that is why
        // read() and write() below can take over in the middle of a copy.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kKernelPiece, 0);
        if (n > 0) {
            done += std::uint64_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && !kernelRefused(errno)) return CopyFault::Writing;
        // The end, a refusal, or a file system that copies nothing (its files report no size):
        // the buffer goes on from where the kernel stopped and finds the end itself.
        if (n == 0 && done >= size) break;
        kernel = false;
    }
    if (!kernel) {
        std::vector<char> buf(kCopyBuffer);
        for (;;) {
            const ssize_t r = ::read(in, buf.data(), buf.size());
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return CopyFault::Reading;
            if (r == 0) break;
            if (!writeAll(out, buf.data(), std::size_t(r))) return CopyFault::Writing;
            // The checksum goes by the bytes really copied, not by the size found at opening, as
            // the source may have changed in between.
            done += std::uint64_t(r);
        }
    }
    // The disk starts on the copy at once: meanwhile its checksum is taken, the next file copied.
    ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!digest) return CopyFault::None;
    // The sum is read back from the copy, so `out` must be open for reading too, and a failure
    // here is counted against the target.
    bool ok = false;
    *digest = digestOfOpenFile(out, std::size_t(done), &ok);
    return ok ? CopyFault::None : CopyFault::Writing;
}

QByteArray fileDigest(const QString& path) {
    // A link as the last part of the path is not followed and gives an empty result, as does
    // anything else that is not a readable plain file. An empty file still gets a checksum, so the
    // two cannot be confused.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    QByteArray out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bool ok = false;
        out = digestOfOpenFile(fd, std::size_t(st.st_size), &ok);
    }
    ::close(fd);
    return out;
}

bool copyFile(const QString& from, const QString& to, QString* error, QByteArray* digest) {
    TempFile file;
    return file.copy(from, to, error, digest) && file.commit(error);
}

// Writes straight into `to`, without a temporary name or a rename. An existing file there is
// emptied at once, and a failed copy is deleted, so `to` should be a name whose old content is no
// longer needed.
bool copyStaged(const QString& from, const QString& to, QString* error, QByteArray* digest) {
    std::uint64_t size = 0;
    const int in = openSource(from, &size, error);
    if (in < 0) return false;
    const QByteArray target = QFile::encodeName(to);
    // A new file gets the permissions it would get in its place (the operator table's are private).
    const int fd =
        ::open(target.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode_t(modeForFile(to)));
    if (fd < 0) {
        const int e = errno;
        ::close(in);
        if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(to, systemErrorText(e));
        return false;
    }
    const CopyFault fault = copyContent(in, fd, size, digest);
    const int e = errno;
    ::close(in);
    ::close(fd);
    // Nothing was flushed yet; flushFile() or flushFiles() must follow before the copy can be
    // counted on after a power cut.
    if (fault == CopyFault::None) return true;
    ::unlink(target.constData());
    if (error)
        *error = fault == CopyFault::Reading ? QStringLiteral("无法读取文件 %1：%2").arg(from, systemErrorText(e))
                                             : QStringLiteral("写入文件 %1 失败：%2").arg(to, systemErrorText(e));
    return false;
}

bool flushFile(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A descriptor opened for reading is enough: fdatasync() flushes the file's data no matter
    // through which descriptor it was written.
    const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!ok && error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(path, systemErrorText(e));
    return ok;
}

bool flushFiles(const QStringList& paths, QString* error) {
    // Side by side: the file system then commits them together rather than one disk flush each.
    constexpr int kMostAtOnce = 16;
    const int threads = int(std::min<qsizetype>(paths.size(), kMostAtOnce));
    std::vector<QString> errors(std::size_t(paths.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        // fetch_add() gives each index to one thread, which writes only its own error slot, so no
        // lock is needed. A failure does not stop the others.
        for (qsizetype i; (i = next.fetch_add(1)) < paths.size();) flushFile(paths[i], &errors[std::size_t(i)]);
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: five files start four threads, and an
    // empty list starts none.
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    // The first error in the order of the list is reported, whichever came first in time.
    for (const QString& e : errors) {
        if (e.isEmpty()) continue;
        if (error) *error = e;
        return false;
    }
    return true;
}

bool readWholeFile(const QString& path, QByteArray* bytes, QString* error) {
    std::uint64_t size = 0;
    const int fd = openSource(path, &size, error);
    if (fd < 0) return false;
    auto fail = [&] {
        if (error) *error = QStringLiteral("无法读取文件 %1：%2").arg(path, sysError());
        return false;
    };
    bytes->clear();
    // The size only saves reallocations; the loop reads to the real end, so a file that grew or
    // shrank since is taken as it now is.
    bytes->reserve(qsizetype(size));
    char buf[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close() may change errno, and fail() makes its message from it.
            const int e = errno;
            ::close(fd);
            errno = e;
            return fail();
        }
        if (n == 0) break;
        bytes->append(buf, qsizetype(n));
    }
    ::close(fd);
    return true;
}

NamePattern& NamePattern::text(const QString& literal) {
    // An empty text adds no part, so the part after a "?" is the one that really decides whether a
    // dot follows. A "*" or "?" inside the literal stays a plain character.
    if (!literal.isEmpty()) parts_.push_back({Kind::Text, literal});
    return *this;
}

NamePattern& NamePattern::one() {
    parts_.push_back({Kind::One, {}});
    return *this;
}

NamePattern& NamePattern::any() {
    parts_.push_back({Kind::Any, {}});
    return *this;
}

NamePattern NamePattern::glob(const QString& pattern) {
    NamePattern p;
    QString run;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('?') || c == QLatin1Char('*')) {
            p.text(run);
            run.clear();
            if (c == QLatin1Char('?'))
                p.one();
            else
                p.any();
        } else {
            run += c;
        }
    }
    // The characters after the last wildcard still have to be added.
    p.text(run);
    return p;
}

bool NamePattern::matches(const QString& fileName) const { return matchFrom(0, fileName, 0); }

// Tells whether the parts from `part` on match the name from `pos` to its very end. Where a part
// leaves a choice, one way is tried and, if the rest fails, the next.
bool NamePattern::matchFrom(std::size_t part, const QString& name, int pos) const {
    if (part == parts_.size()) return pos == name.size();
    const Part& p = parts_[part];
    switch (p.kind) {
    case Kind::Text:
        if (name.size() - pos < p.text.size()) return false;
        if (QStringView(name).mid(pos, p.text.size()).compare(p.text, Qt::CaseInsensitive) != 0) return false;
        return matchFrom(part + 1, name, pos + int(p.text.size()));
    case Kind::One: {
        // Taking a character is tried first; standing for nothing comes only after that has
        // failed.
        if (pos < name.size() && matchFrom(part + 1, name, pos + 1)) return true;
        // Just before a dot or at the end, "?" may stand for nothing.
        const bool beforeDot = part + 1 < parts_.size() && parts_[part + 1].kind == Kind::Text &&
                               parts_[part + 1].text.startsWith(QLatin1Char('.'));
        const bool atEnd = part + 1 == parts_.size();
        if (beforeDot || atEnd) return matchFrom(part + 1, name, pos);
        // A run of "?" before the dot may also shrink from its end.
        if (parts_[part + 1].kind == Kind::One) {
            std::size_t k = part + 1;
            while (k < parts_.size() && parts_[k].kind == Kind::One) ++k;
            const bool runBeforeDot =
                k == parts_.size() || (parts_[k].kind == Kind::Text && parts_[k].text.startsWith(QLatin1Char('.')));
            if (runBeforeDot) return matchFrom(part + 1, name, pos);
        }
        return false;
    }
    case Kind::Any:
        // Starting at k = pos lets "*" stand for nothing; going up to the name's size lets it take
        // all the rest.
        for (int k = pos; k <= name.size(); ++k) {
            if (matchFrom(part + 1, name, k)) return true;
        }
        return false;
    }
    return false;
}

QString NamePattern::toString() const {
    QString s;
    for (const Part& p : parts_) {
        switch (p.kind) {
        case Kind::Text:
            s += p.text;
            break;
        case Kind::One:
            s += QLatin1Char('?');
            break;
        case Kind::Any:
            s += QLatin1Char('*');
            break;
        }
    }
    return s;
}

QStringList filesMatching(const QString& dir, const NamePattern& pattern) {
    QStringList out;
    // The list is complete before a caller copies or deletes anything, so files that appear during
    // that work do not join it.
    for (const QString& entry : plainFiles(dir)) {
        if (pattern.matches(entry)) out << entry;
    }
    return out;
}

bool copyMatching(const QString& fromDir, const NamePattern& pattern, const QString& toDir, QStringList* copied,
                  QString* error) {
    for (const QString& name : filesMatching(fromDir, pattern)) {
        // Stops at the first failure; files copied before it stay and are listed in `copied`.
        if (!copyFile(QDir(fromDir).filePath(name), QDir(toDir).filePath(name), error)) return false;
        if (copied) *copied << name;
    }
    return true;
}

bool copyCompanions(const QString& fromDir, const QString& baseName, const QString& toDir, const QString& newBaseName,
                    QStringList* copied, QString* error, const QString& except) {
    // Built from text() rather than glob(), so a wildcard character in baseName is taken
    // literally. The dot keeps "ab2.dbf" out when baseName is "ab".
    const NamePattern pattern = NamePattern().text(baseName).text(QStringLiteral(".")).any();
    for (const QString& name : filesMatching(fromDir, pattern)) {
        const QString ext = name.mid(baseName.size()); // ".dbf", ".cdx" …, with the case it has
        // `except` is compared with its dot and with all that follows the base name: ".dbf" leaves
        // out "ab.DBF" but not "ab.dbf.bak".
        if (!except.isEmpty() && ext.compare(except, Qt::CaseInsensitive) == 0) continue;
        const QString target = newBaseName + ext;
        // An existing file of the other letter case is replaced, not doubled.
        const QString existing = findFile(toDir, target);
        const QString to = existing.isEmpty() ? QDir(toDir).filePath(target) : existing;
        if (!copyFile(QDir(fromDir).filePath(name), to, error)) return false;
        // The name listed is the one on the disk, which may differ from `target` in letter case.
        if (copied) *copied << QFileInfo(to).fileName();
    }
    return true;
}

bool deleteMatching(const QString& dir, const NamePattern& pattern, QStringList* deleted, QString* error) {
    for (const QString& name : filesMatching(dir, pattern)) {
        const QString path = QDir(dir).filePath(name);
        // unlink() removes a link itself, not the file it points to. The first failure ends the
        // run; what was deleted before stays deleted and is listed.
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            if (error) *error = QStringLiteral("无法删除文件 %1：%2").arg(path, sysError());
            return false;
        }
        if (deleted) *deleted << name;
    }
    return true;
}

} // namespace tess

// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/tablewriter.h"

#include "store/files.h"
#include "store/tableheader.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <future>
#include <fcntl.h>
#include <unistd.h>

namespace tess {

namespace {

// Large writes, but not so large that a kill or a full disk waits long for one to end.
constexpr std::size_t kWriteAtOnce = std::size_t(8) << 20;
// Written bytes are handed to the disk in pieces of this size.
constexpr std::uint64_t kStartWriting = std::uint64_t(8) << 20;

bool writeAllAt(int fd, const char* p, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, std::min(n, kWriteAtOnce), off_t(at));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
        at += std::uint64_t(w);
    }
    return true;
}

} // namespace

TableWriter::~TableWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool TableWriter::fail(QString* error) {
    if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(path_, systemErrorText(errno));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
}

bool TableWriter::open(const QString& path, int fieldCount, QString* error) {
    path_ = path;
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return fail(error);
    at_ = std::uint64_t(tableheader::kHeaderSize + fieldCount * tableheader::kDescriptorSize + 1);
    rows_ = 0;
    started_ = at_;
    return true;
}

bool TableWriter::write(const char* records, std::size_t bytes, std::size_t rows, QString* error) {
    if (fd_ < 0) return fail(error);
    if (!writeAllAt(fd_, records, bytes, at_)) return fail(error);
    at_ += bytes;
    rows_ += rows;
    // The disk starts on what is written while the rest is made, so the flush at the end has
    // little left to wait for.
    if (at_ - started_ >= kStartWriting) {
        ::sync_file_range(fd_, off_t(started_), off_t(at_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = at_;
    }
    return true;
}

bool TableWriter::finish(const std::vector<Field>& fields, int recordLength, QString* error, QByteArray* digest) {
    if (fd_ < 0) return fail(error);
    if (rows_ > UINT32_MAX) {
        errno = EFBIG;
        return fail(error);
    }
    const std::string header = tableheader::write(fields, recordLength, std::uint32_t(rows_));
    static const char end = tableheader::kFileEnd;
    if (std::uint64_t(header.size()) + std::uint64_t(rows_) * std::uint64_t(recordLength) != at_ ||
        !writeAllAt(fd_, &end, 1, at_) || !writeAllAt(fd_, header.data(), header.size(), 0))
        return fail(error);
    // The digest is read back from the cache while the disk takes the file.
    std::future<QByteArray> summed;
    if (digest) summed = std::async(std::launch::async, [path = path_] { return fileDigest(path); });
    const bool flushed = ::fdatasync(fd_) == 0;
    if (summed.valid()) *digest = summed.get();
    if (!flushed) return fail(error);
    if (::close(fd_) != 0) {
        fd_ = -1;
        return fail(error);
    }
    fd_ = -1;
    return true;
}

} // namespace tess

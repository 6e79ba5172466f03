// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/tablestream.h"

#include "store/catalogue.h"
#include "store/files.h"
#include "store/tablecheck.h"
#include "store/tableheader.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

// Serves a table file's records by position through one descriptor that stays open for the
// object's life. open() takes only a regular file whose header parses and whose fields pass the
// catalogue's check against the file name, and it keeps the record layout. read() turns a record
// range into a byte range with that layout, readChecked() tests the values on top of it, and
// release() is for ranges already used.
std::optional<TableStream> TableStream::open(const QString& path) {
    TableStream s;
    s.path_ = path;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the S_ISREG test could
    // turn it down.
    s.fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (s.fd_ < 0) return std::nullopt;
    struct stat st {};
    // From here on an early return leaves the closing to the destructor of s.
    if (::fstat(s.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    const int fd = s.fd_;
    auto header = tableheader::read(
        [fd](void* buf, std::size_t n, std::uint64_t at) { return readAllAt(fd, buf, n, at); }, fileSize, nullptr);
    if (!header || !catalogue::keyFault(QFileInfo(path).fileName(), header->fields).isEmpty()) return std::nullopt;
    s.fields_ = std::move(header->fields);
    s.headerLength_ = header->headerLength;
    s.recordLength_ = header->recordLength;
    s.rows_ = header->rows;
    ::posix_fadvise(s.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::optional<TableStream>(std::move(s));
}

TableStream::TableStream(TableStream&& o) noexcept
    : path_(std::move(o.path_)), fd_(o.fd_), fields_(std::move(o.fields_)), headerLength_(o.headerLength_),
      recordLength_(o.recordLength_), rows_(o.rows_) {
    // Otherwise both destructors would close the same number, the second perhaps after it was
    // given to another file.
    o.fd_ = -1;
}

TableStream::~TableStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool TableStream::read(std::size_t first, std::size_t count, char* into) const {
    // Subtracting avoids a wrap in first + count: of 10 rows, first 8 with count 3 fails because 3
    // > 2.
    if (first > rows_ || count > rows_ - first) return false;
    const std::size_t rl = std::size_t(recordLength_);
    return readAllAt(fd_, into, count * rl, std::uint64_t(headerLength_) + std::uint64_t(first) * rl);
}

void TableStream::release(std::size_t first, std::size_t count) const {
    const std::size_t rl = std::size_t(recordLength_);
    ::posix_fadvise(fd_, off_t(std::uint64_t(headerLength_) + std::uint64_t(first) * rl), off_t(count * rl),
                    POSIX_FADV_DONTNEED);
}

bool TableStream::readChecked(std::size_t first, std::size_t count, char* into, QString* error) const {
    const QString label = QFileInfo(path_).fileName();
    if (!read(first, count, into)) {
        if (error) *error = QStringLiteral("文件 %1：无法读取记录：%2").arg(label, systemErrorText(errno));
        return false;
    }
    const std::size_t rl = std::size_t(recordLength_);
    std::vector<const Field*> checked;
    for (const Field& f : fields_)
        if (tablecheck::checked(f)) checked.push_back(&f);
    for (std::size_t i = 0; i < count && !checked.empty(); ++i) {
        const char* row = into + i * rl;
        for (const Field* f : checked) {
            const char* p = row + f->offset;
            if (tablecheck::readable(*f, p)) continue;
            // The fault is placed by its row in the whole file, not in this batch.
            if (error) *error = QStringLiteral("文件 %1：%2").arg(label, tablecheck::valueFault(first + i, *f, p));
            return false;
        }
    }
    return true;
}

} // namespace tess

// SPDX-License-Identifier: GPL-3.0-or-later
// The dBase table file: reading a file into a Table and writing a Table back.
//
// A table file is a header, then the records, then an end-of-file byte:
//
//   offset            size  contents
//   0                 32    the table header (below)
//   32                32×n  one field descriptor per field (below), in record order
//   32 + 32×n         1     0x0D, the end of the field descriptors
//   header length     L×r   r records of L bytes each, in table order
//   … + L×r           1     0x1A, the end of the file (optional when reading)
//
// The table header, 32 bytes; numbers are little-endian:
//
//   offset  size  meaning
//   0       1     version: 0x03 for a table without memo fields (written; any value is read)
//   1       3     date of the last write: year − 1900, month, day (written; not read)
//   4       4     r, the number of records
//   8       2     the header length: 32 + 32×n + 1, where the records start
//   10      2     L, the record length: 1 for the delete mark + the sum of the field widths
//   12      17    reserved (written as 0; not read)
//   29      1     language driver: 0x7A for code page 936 (GBK), the code page of every text
//   30      2     reserved (written as 0; not read)
//
// A field descriptor, 32 bytes:
//
//   offset  size  meaning
//   0       11    the field name, GBK, padded with NULs (at most 10 bytes and a NUL)
//   11      1     type: C text, N number, F number (float), D date yyyyMMdd, L logical T/F/Y/N/?
//   12      4     reserved (a field's offset in some writers; written as 0; not read)
//   16      1     width in bytes (C: the low byte of the width)
//   17      1     decimals (N, F); for C the high byte of the width, so text can be wider than 255
//   18      14    reserved (written as 0; not read)
//
// A record: one delete mark (' ' live, '*' deleted), then each field's bytes at its width, in
// field order: text left-aligned and padded with blanks, numbers right-aligned in ASCII
// ("  -12.50"), dates as 8 digits or blank, logicals one byte. Nothing is between records.

#include "store/table.h"

#include "store/catalogue.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/mappedfile.h"
#include "store/parallel.h"
#include "store/tablebytes.h"
#include "store/tablecheck.h"
#include "store/tableheader.h"
#include "store/tablestream.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

using namespace tablebytes;
using namespace tableheader;

// Reads and writes the dBase file layout.
class TableCodec {
public:
    enum class Rows { Copied, InPlace, None };
    static std::optional<Table> read(const QString& path, OpenMode mode, Rows rows, QString* error);
    static std::string header(const Table& t, std::size_t rows);
};

// ---------------------------------------------------------------- reading files

std::optional<Table> Table::open(const QString& path, OpenMode mode, QString* error) {
    return TableCodec::read(path, mode, TableCodec::Rows::Copied, error);
}

std::optional<Table> Table::openInPlace(const QString& path, QString* error) {
    return TableCodec::read(path, OpenMode::ReadOnly, TableCodec::Rows::InPlace, error);
}

std::optional<Table> Table::openInPlace(const QString& path, OpenMode mode, QString* error) {
    return TableCodec::read(path, mode, TableCodec::Rows::InPlace, error);
}

std::optional<Table> Table::openEmptied(const QString& path, QString* error) {
    return TableCodec::read(path, OpenMode::Exclusive, TableCodec::Rows::None, error);
}

std::optional<Table> TableCodec::read(const QString& path, OpenMode mode, Rows which, QString* error) {
    const bool inPlace = which == Rows::InPlace;
    const QString label = QFileInfo(path).fileName();
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("文件 %1：%2").arg(label, why);
        return std::optional<Table>();
    };
    const QByteArray encoded = QFile::encodeName(path);
    // Not blocking: a pipe or device in place of a table would otherwise hold the open (and
    // every read) until something writes to it; such a file is refused below.
    // Never through a link: a table of the folder is a file of the folder, not what a link planted
    // in its place points at.
    // A file read in place is opened read-only whatever the mode (a read lease needs that); its
    // lock is what keeps others out.
    const int flags = (mode == OpenMode::ReadOnly || inPlace ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(encoded.constData(), flags | O_NONBLOCK);
    // A lease holder (this program reading the file in place, or another) is giving the file
    // up: wait for it, as the kernel bounds.
    if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) fd = ::open(encoded.constData(), flags);
    if (fd < 0) {
        if (errno == ENOENT) return fail(QStringLiteral("文件不存在"));
        if (errno == ELOOP) return fail(QStringLiteral("是一个链接，不能作为表打开"));
        return fail(QStringLiteral("无法打开：%1").arg(sysError()));
    }
    struct Closer {
        int fd;
        bool keep = false;
        ~Closer() {
            if (!keep) ::close(fd);
        }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(QStringLiteral("无法读取：%1").arg(sysError()));
    if (!S_ISREG(st.st_mode)) return fail(QStringLiteral("不是普通文件，不能作为表打开"));

    if (mode != OpenMode::ReadOnly) {
        const int how = (mode == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (::flock(fd, how) != 0) {
            return fail(mode == OpenMode::Exclusive ? QStringLiteral("正在被使用，无法独占打开")
                                                    : QStringLiteral("正被独占使用，无法打开"));
        }
    }

    // Read in place where that is safe (store/mappedfile.h); the mapping then holds the descriptor.
    std::unique_ptr<MappedFile> mapped;
    if (inPlace) mapped = MappedFile::map(fd);
    if (mapped) closer.keep = true;
    const std::uint64_t fileSize = mapped ? mapped->size() : std::uint64_t(st.st_size);

    auto readAt = [&](void* buf, std::size_t n, std::uint64_t at) {
        if (mapped) {
            if (at > fileSize || n > fileSize - at) return false;
            std::memcpy(buf, mapped->data() + at, n);
            return true;
        }
        return readAllAt(fd, buf, n, at);
    };

    QString why;
    auto parsed = tableheader::read(readAt, fileSize, &why);
    if (!parsed) return fail(why);
    // A table without the field its rows are found by serves no reader: say so at once, the same
    // for every one of them.
    if (QString key = catalogue::keyFault(label, parsed->fields); !key.isEmpty()) {
        if (error) *error = std::move(key);
        return std::nullopt;
    }
    // Rows about to be emptied are never read: the table holds none.
    const std::uint32_t declaredRows = which == Rows::None ? 0 : parsed->rows;
    const int headerLength = parsed->headerLength;
    const int recordLength = parsed->recordLength;
    Table t;
    t.path_ = path;
    t.mode_ = mode;
    t.fields_ = std::move(parsed->fields);
    t.recordLength_ = recordLength;
    // Read in place: the rows are there already (if the lease breaks meanwhile, copied over
    // them, the same bytes at the same address).
    const bool mappedRows = bool(mapped);
    if (mapped) {
        t.data_ = Table::Storage(std::move(mapped), std::size_t(headerLength));
        t.capacityRows_ = declaredRows;
    } else {
        t.reserveRows(declaredRows);
    }
    t.rows_ = int(declaredRows);
    const Table& rows = t; // reading only: the mapped rows stay the file's

    // Every figure and date must read back as what it is; refuse the file rather than
    // show a damaged value as 0. Large files are read and checked in slices side by side.
    std::vector<const Field*> checked;
    for (const Field& f : t.fields_) {
        if (tablecheck::checked(f)) checked.push_back(&f);
    }
    // Rows are read and checked in pieces side by side; the first fault by row is the one reported.
    FirstFailure failure;
    const std::size_t rl = std::size_t(recordLength);
    const Spread spread{kFileReadSpreadBytes / rl + 1, 1, 1};
    parallelFor(std::size_t(t.rows_), spread, [&](std::size_t first, std::size_t end) {
        const std::size_t from = first * rl;
        if (!mappedRows && !readAt(t.data_.get() + from, (end - first) * rl, std::uint64_t(headerLength) + from)) {
            failure.offer(long(first), QStringLiteral("无法读取记录：%1").arg(sysError()));
            return;
        }
        for (std::size_t r = first; r < end && !checked.empty(); ++r) {
            const char* row = rows.rec(int(r));
            for (const Field* f : checked) {
                const char* p = row + f->offset;
                if (!tablecheck::readable(*f, p)) {
                    failure.offer(long(r), tablecheck::valueFault(r, *f, p));
                    return;
                }
            }
        }
    });
    if (failure.failed()) return fail(failure.message());
    if (mode != OpenMode::ReadOnly) {
        // A mapping owns its descriptor; the lock is held through a second one on the same open file.
        t.lockFd_ = mappedRows ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : fd;
        if (t.lockFd_ < 0) return fail(QStringLiteral("无法打开：%1").arg(sysError()));
        closer.keep = true;
    }
    return t;
}

// ---------------------------------------------------------------- writing files

std::string TableCodec::header(const Table& t, std::size_t rows) {
    return tableheader::write(t.fields_, t.recordLength_, std::uint32_t(rows));
}

bool Table::writeBeside(const QString& path, TempFile* file, QString* error, QByteArray* digest) const {
    const std::string h = TableCodec::header(*this, std::size_t(rows_));
    const std::string_view records(data_.get(), std::size_t(rows_) * std::size_t(recordLength_));
    static const char end = kFileEnd;
    return file->write(path, {h, records, std::string_view(&end, 1)}, error, digest);
}

bool Table::saveRecordsAs(const QString& path, const std::vector<std::string_view>& records, QString* error) const {
    std::size_t bytes = 0;
    for (const std::string_view r : records) bytes += r.size();
    if (bytes % std::size_t(recordLength_) != 0 || bytes / std::size_t(recordLength_) > 0xFFFFFFFFu) {
        if (error) *error = QStringLiteral("文件 %1：记录长度不符，无法保存").arg(fileLabel(path));
        return false;
    }
    const std::string h = TableCodec::header(*this, bytes / std::size_t(recordLength_));
    static const char end = kFileEnd;
    std::vector<std::string_view> pieces{h};
    pieces.insert(pieces.end(), records.begin(), records.end());
    pieces.push_back(std::string_view(&end, 1));
    TempFile file;
    return file.write(path, pieces, error) && file.commit(error);
}

bool TableFileWriter::begin(const Table& shape, const QString& path, QString* error) {
    header_ = tableheader::write(shape.fields(), shape.recordLength(), 0);
    recordLength_ = shape.recordLength();
    rows_ = 0;
    return file_.begin(path, error) && file_.append(header_, error);
}

bool TableFileWriter::append(const Table& rows, QString* error) {
    if (rows.recordLength() != recordLength_) {
        if (error) *error = QStringLiteral("写入的行与表的结构不符");
        return false;
    }
    const std::size_t n = std::size_t(rows.rowCount());
    if (rows_ + n > std::numeric_limits<std::uint32_t>::max()) {
        if (error) *error = QStringLiteral("表的行数超过上限");
        return false;
    }
    if (n == 0) return true;
    if (!file_.append(std::string_view(rows.record(0).data(), n * std::size_t(recordLength_)), error)) return false;
    rows_ += n;
    return true;
}

bool TableFileWriter::finish(QString* error) {
    // The count in the header (bytes 4 to 7, little-endian).
    char count[4];
    for (int i = 0; i < 4; ++i) count[i] = char((std::uint32_t(rows_) >> (8 * i)) & 0xFF);
    static const char end = kFileEnd;
    return file_.append(std::string_view(&end, 1), error) && file_.writeAt(4, std::string_view(count, 4), error) &&
           file_.end(error);
}

bool Table::saveAs(const QString& path, QString* error, QByteArray* digest) const {
    TempFile file;
    return writeBeside(path, &file, error, digest) && file.commit(error);
}

bool Table::save(QString* error) {
    if (path_.isEmpty()) {
        if (error) *error = QStringLiteral("内存表没有对应的文件，无法保存");
        return false;
    }
    if (mode_ == OpenMode::ReadOnly) {
        if (error) *error = QStringLiteral("文件 %1 以只读方式打开，不能保存").arg(fileLabel(path_));
        return false;
    }
    if (!saveAs(path_, error)) return false;
    modified_ = false;
    // The new file replaced the locked one: hold the lock on what is there now.
    if (lockFd_ >= 0) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            releaseLock();
            ::flock(fd, (mode_ == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
            lockFd_ = fd;
        }
    }
    return true;
}

bool Table::create(const QString& path, const std::vector<FieldDef>& fields, QString* error) {
    const QString why = checkFields(fields);
    if (!why.isEmpty()) {
        if (error) *error = QStringLiteral("文件 %1：%2").arg(QFileInfo(path).fileName(), why);
        return false;
    }
    return Table(fields).saveAs(path, error);
}
} // namespace tess

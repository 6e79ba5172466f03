/*
 * Holds a dBase table in memory as one block of fixed-length records, and loads, edits, searches,
 * combines and rewrites it. Opening checks the header, the column layout and the stored figures
 * and dates before a table is handed out; saving writes header, records and end byte as one new
 * file. The cell setters check and encode a value, then pass it to writeBytes, which sets the
 * modified flag and keeps the key lookups in step. Those lookups are built on first use, hold row
 * numbers, and are dropped when rows move. Growing the block can move it, so a record pointer must
 * not be held across an append.
 */
#include "store/table.h"

#include "store/cores.h"
#include "store/files.h"
#include "store/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

// Fixed part of the header. One descriptor per column follows, then a single kFieldEnd byte, so
// three columns give 32 + 3 * 32 + 1 = 129 bytes before the first record.
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kFieldEnd = 0x0D;
constexpr char kFileEnd = 0x1A;
constexpr unsigned char kCodePage936 = 0x7A;  // language driver byte for GBK

// Assembled byte by byte, so the result does not depend on the byte order of the machine or on the
// alignment of p.
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more shifted by 24
    // as a plain int would run into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
// Low byte first, the reverse of le16: 300 is 0x012C and is stored as 2C 01. Higher bits of v are
// dropped, so the caller must pass a value below 65536.
void put16(char* p, std::uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void put32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

// Zero bytes count as blank beside spaces, so a column padded either way is treated as empty. A
// length of 0 is blank too.
bool isBlank(const char* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0') return false;
    }
    return true;
}

// Turns eight stored digits into a date. False means damaged bytes, while true with a null date
// means an empty cell, so callers must look at both. The check made during a load, dateBytesValid,
// has to accept the same bytes.
bool parseDateBytes(const char* p, QDate* out) {
    if (isBlank(p, 8)) {
        *out = QDate();
        return true;
    }
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v[i] = p[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    // Eight zeros are taken as an empty date, not as an error.
    if (y == 0 && m == 0 && d == 0) {
        *out = QDate();
        return true;
    }
    const QDate date(y, m, d);
    if (!date.isValid()) return false;
    *out = date;
    return true;
}

// The checks a load makes on every stored figure and date: the same grammar as the
// parsers above, without building values.
inline bool numberBytesValid(const char* p, int n) {
    // Steps past the left padding; a cell that is padding throughout is an empty number and
    // passes.
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
    if (i == n) return true;
    if (p[i] == '-' || p[i] == '+') ++i;
    // Counts digits and decimals in one pass. "  12.50" gives 4 digits and 2 decimals and passes,
    // whereas "-." ends with no digit and is refused.
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (unsigned(c - '0') < 10u) {
            ++digits;
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            // Stops at the first byte that cannot continue the number, a second point included.
            // What follows may only be padding, so "12  " passes and "12 3" does not.
            break;
        }
    }
    for (; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0') return false;
    }
    // Eighteen digits always fit a signed 64-bit integer, which is what the number is held in once
    // parsed. Leading zeros count towards the limit.
    return digits > 0 && digits <= 18 && decimals <= Decimal::kMaxScale;
}

inline bool dateBytesValid(const char* p) {
    // Works on plain integers and builds no QDate, because a load calls it for every date cell.
    if (isBlank(p, 8)) return true;
    int v = 0;
    for (int i = 0; i < 8; ++i) {
        if (unsigned(p[i] - '0') >= 10u) return false;
    }
    v = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    const int m = (p[4] - '0') * 10 + (p[5] - '0');
    const int d = (p[6] - '0') * 10 + (p[7] - '0');
    if (v == 0 && m == 0 && d == 0) return true;
    if (v < 1 || m < 1 || m > 12 || d < 1) return false;
    // February is listed with 29 days so the table lets a leap day through; the leap-year test
    // below then decides it. 29 February passes for 2000, which divides by 400, and fails for
    // 1900, which divides only by 100.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kDays[m - 1]) return false;
    if (m == 2 && d == 29) return (v % 4 == 0 && v % 100 != 0) || v % 400 == 0;
    return true;
}

// Name used in messages. A table without a path gets a fixed label, since there is no file name to
// show.
QString fileLabel(const QString& path) {
    return path.isEmpty() ? QStringLiteral("（内存表）") : QFileInfo(path).fileName();
}

// Strips padding from both ends and returns a view into the same bytes, valid only as long as they
// are. Cutting single bytes cannot split a GBK character, because the second byte of a pair is
// never a space or zero.
std::string_view trimBytes(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return s.substr(b, e - b);
}

// Runs part(from, to) over [0, n) cut into `threads` slices, side by side.
template <class Part>
void sideBySide(int n, int threads, const Part& part) {
    // The calling thread takes the first slice itself, so `threads` counts it and a value of 1
    // starts no thread. The function returns only after every slice is done, so part may refer to
    // the caller's locals, but slices must not write to the same data unguarded.
    std::vector<std::thread> pool;
    // The product is taken in 64 bits because n * i can pass the int range. Neighbouring slices
    // share a bound, so nothing is skipped or done twice: 10 rows over 3 threads give 0-3, 3-6 and
    // 6-10.
    for (int i = 1; i < threads; ++i) pool.emplace_back(part, int(std::int64_t(n) * i / threads), int(std::int64_t(n) * (i + 1) / threads));
    part(0, int(std::int64_t(n) / threads));
    for (std::thread& t : pool) t.join();
}

// Text for the current errno, so it has to be called before another system call replaces the
// value.
QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

// Reads and writes the dBase file layout.
class TableCodec {
public:
    // Returns a table only when all checks have passed. On failure the result is empty, the reason
    // goes to error if one was given, and the file is closed again.
    static std::optional<Table> read(const QString& path, OpenMode mode, QString* error);
    // Builds the header bytes only; Table::saveAs puts them in front of the records.
    static std::string header(const Table& t);
};

// ---------------------------------------------------------------- construction

Table::Table() = default;

// Lays the columns out back to back from byte 1, because byte 0 of a record is its deletion mark.
// Widths 8 and 10 give offsets 1 and 9 and a record length of 19. The definitions are not checked
// here, so they should have passed checkFields first.
Table::Table(const std::vector<FieldDef>& fields) {
    int offset = 1;
    for (const FieldDef& d : fields) {
        Field f;
        static_cast<FieldDef&>(f) = d;
        f.offset = offset;
        std::string name;
        gbk::encode(d.name, name);
        f.nameBytes = name;
        offset += d.width;
        fields_.push_back(std::move(f));
    }
    recordLength_ = offset;
}

Table::~Table() { releaseLock(); }

// Goes through the assignment, which begins by calling releaseLock; lockFd_ must therefore already
// have its negative starting value from the class definition.
Table::Table(Table&& o) noexcept { *this = std::move(o); }

Table& Table::operator=(Table&& o) noexcept {
    if (this == &o) return *this;
    // This table's own lock is given up before the other's is taken over; otherwise its descriptor
    // would be overwritten and stay open.
    releaseLock();
    path_ = std::move(o.path_);
    mode_ = o.mode_;
    modified_ = o.modified_.load();
    lockFd_ = o.lockFd_;
    // Leaves the descriptor with one owner. Without this the destructor of the emptied table would
    // close it and drop the lock.
    o.lockFd_ = -1;
    fields_ = std::move(o.fields_);
    recordLength_ = o.recordLength_;
    rows_ = o.rows_;
    capacityRows_ = o.capacityRows_;
    data_ = std::move(o.data_);
    indexes_ = std::move(o.indexes_);
    // The record block has gone, so the source must also report no rows and no capacity; appending
    // to it would otherwise write through a null pointer.
    o.rows_ = 0;
    o.capacityRows_ = 0;
    return *this;
}

void Table::releaseLock() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // closing drops the lock
        lockFd_ = -1;
    }
}

// Returns an empty string when the columns can be stored, otherwise the first reason they cannot.
// The limits come from the file layout that TableCodec::header writes.
QString Table::checkFields(const std::vector<FieldDef>& fields) {
    if (fields.empty()) return QStringLiteral("表至少要有一个字段");
    // Starts at 1 for the deletion mark, as the offsets in the constructor do.
    int length = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields[i];
        std::string name;
        QChar bad;
        if (f.name.isEmpty()) return QStringLiteral("第 %1 个字段没有名字").arg(i + 1);
        if (!gbk::encode(f.name, name, &bad)) return QStringLiteral("字段名“%1”中的字符“%2”无法以 GBK 保存").arg(f.name, bad);
        // Counted in encoded bytes, not characters: a name of six Chinese characters takes 12
        // bytes and is refused. The name has 11 bytes in a descriptor and the last one stays zero
        // as its end.
        if (name.size() > 10) return QStringLiteral("字段名“%1”超过 10 个字节").arg(f.name);
        for (std::size_t j = 0; j < i; ++j) {
            // Case is ignored because fieldIndex ignores it too; with two such names the second
            // column could not be found by name.
            if (fields[j].name.compare(f.name, Qt::CaseInsensitive) == 0) return QStringLiteral("字段名“%1”重复").arg(f.name);
        }
        switch (f.type) {
        case FieldType::Char:
            if (f.width < 1 || f.width > 254 || f.decimals != 0) return QStringLiteral("字段“%1”的宽度无效").arg(f.name);
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            // A column with decimals needs room for the point and one digit before it, so width 5
            // allows at most 3 decimals, as in 0.123.
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > Decimal::kMaxScale ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return QStringLiteral("字段“%1”的宽度或小数位无效").arg(f.name);
            break;
        case FieldType::Date:
            if (f.width != 8) return QStringLiteral("日期字段“%1”的宽度必须是 8").arg(f.name);
            break;
        case FieldType::Logical:
            if (f.width != 1) return QStringLiteral("逻辑字段“%1”的宽度必须是 1").arg(f.name);
            break;
        }
        length += f.width;
    }
    // The header keeps the record length in 16 bits.
    if (length > 65535) return QStringLiteral("记录长度超过 65535 字节");
    return {};
}

std::vector<FieldDef> Table::fieldDefs() const {
    std::vector<FieldDef> out;
    out.reserve(fields_.size());
    for (const Field& f : fields_) out.push_back(static_cast<const FieldDef&>(f));
    return out;
}

// Same columns, no rows. The copy has no path, so save refuses it until it is written with saveAs,
// and pack, removeRows and zap are allowed on it.
Table Table::emptyCopy() const {
    Table t(fieldDefs());
    // Keep the exact stored names (their letter case) and layout.
    t.fields_ = fields_;
    t.recordLength_ = recordLength_;
    return t;
}

// ---------------------------------------------------------------- reading files

std::optional<Table> Table::open(const QString& path, OpenMode mode, QString* error) {
    return TableCodec::read(path, mode, error);
}

// Order matters here: lock, size, header, column descriptors, record count, then the records. Each
// step relies on sizes that the earlier ones have checked, so nothing is allocated or read from an
// unchecked count.
std::optional<Table> TableCodec::read(const QString& path, OpenMode mode, QString* error) {
    const QString label = QFileInfo(path).fileName();
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("文件 %1：%2").arg(label, why);
        return std::optional<Table>();
    };
    const QByteArray encoded = QFile::encodeName(path);
    // The shared and exclusive modes open for writing as well; only those two keep the descriptor
    // after loading.
    const int fd = ::open(encoded.constData(), mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        if (errno == ENOENT) return fail(QStringLiteral("文件不存在"));
        return fail(QStringLiteral("无法打开：%1").arg(sysError()));
    }
    // Closes the descriptor on every early return. Setting keep hands it over to the table
    // instead.
    struct Closer {
        int fd;
        bool keep = false;
        ~Closer() {
            if (!keep) ::close(fd);
        }
    } closer{fd};

    // Locked before the size and header are read, so another program that honours these locks
    // cannot hold the file exclusively meanwhile. LOCK_NB makes a busy file fail at once instead
    // of waiting. Read-only opening takes no lock.
    if (mode != OpenMode::ReadOnly) {
        const int how = (mode == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (::flock(fd, how) != 0) {
            return fail(mode == OpenMode::Exclusive ? QStringLiteral("正在被使用，无法独占打开")
                                                    : QStringLiteral("正被独占使用，无法打开"));
        }
    }

    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(QStringLiteral("无法读取：%1").arg(sysError()));
    const std::uint64_t fileSize = std::uint64_t(st.st_size);

    // Reads exactly n bytes or returns false, which includes reaching the end of the file early.
    // pread takes its position as an argument and leaves the file offset alone, so the slices
    // below can share one descriptor.
    auto readAt = [&](void* buf, std::size_t n, std::uint64_t at) {
        auto* p = static_cast<char*>(buf);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd, p + done, n - done, off_t(at + done));
            // A signal may interrupt the call before anything is read; that is no error, so the
            // read is repeated.
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += std::size_t(r);
        }
        return true;
    };

    // The smallest acceptable file has the fixed part of the header and the byte that ends the
    // column list.
    if (fileSize < std::uint64_t(kHeaderSize + 1))
        return fail(QStringLiteral("不是 dBase 表或已损坏（文件只有 %1 字节）").arg(fileSize));
    unsigned char head[kHeaderSize];
    if (!readAt(head, kHeaderSize, 0)) return fail(QStringLiteral("无法读取表头：%1").arg(sysError()));

    const std::uint32_t declaredRows = le32(head + 4);
    const int headerLength = le16(head + 8);
    const int recordLength = le16(head + 10);
    // Keeps the header buffer within the file and guarantees that the subtraction used for the
    // incomplete-file message cannot go below zero.
    if (headerLength < kHeaderSize + 1 || std::uint64_t(headerLength) > fileSize)
        return fail(QStringLiteral("表头长度 %1 与文件长度 %2 不符，文件已损坏").arg(headerLength).arg(fileSize));
    if (recordLength < 1) return fail(QStringLiteral("记录长度为 0，文件已损坏"));

    std::string header(std::size_t(headerLength), '\0');
    if (!readAt(header.data(), header.size(), 0)) return fail(QStringLiteral("无法读取表头：%1").arg(sysError()));
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());

    Table t;
    t.path_ = path;
    t.mode_ = mode;
    int pos = kHeaderSize;
    int offset = 1;
    bool terminated = false;
    // Walks the descriptors until the end byte. Header bytes after it are ignored, since the
    // records start at the stated header length and not right behind the end byte.
    while (pos < headerLength) {
        if (h[pos] == kFieldEnd) {
            terminated = true;
            break;
        }
        // A descriptor that would run past the header ends the walk with terminated still false,
        // which is reported as damage below.
        if (pos + kDescriptorSize > headerLength) break;
        const unsigned char* d = h + pos;
        // A name is ended by a zero byte or fills all 11 bytes, so the scan must not rely on
        // finding a zero.
        int nameLen = 0;
        while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
        Field f;
        f.nameBytes.assign(reinterpret_cast<const char*>(d), std::size_t(nameLen));
        f.name = gbk::decode(f.nameBytes);
        const char type = char(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        const QString fieldLabel = QStringLiteral("字段“%1”").arg(f.name);
        if (f.name.trimmed().isEmpty()) return fail(QStringLiteral("第 %1 个字段没有名字，文件已损坏").arg(t.fields_.size() + 1));
        switch (type) {
        case 'C':
        case 'c':
            f.type = FieldType::Char;
            // Wide text fields keep the high byte of the width in the decimals byte.
            f.width += f.decimals * 256;
            f.decimals = 0;
            break;
        case 'N':
        case 'n':
            f.type = FieldType::Numeric;
            break;
        case 'F':
        case 'f':
            f.type = FieldType::Float;
            break;
        case 'D':
        case 'd':
            f.type = FieldType::Date;
            break;
        case 'L':
        case 'l':
            f.type = FieldType::Logical;
            break;
        default:
            return fail(QStringLiteral("%1 的类型“%2”本程序不支持（只支持 C、N、F、D、L）")
                            .arg(fieldLabel, QString::fromLatin1(&type, 1).toHtmlEscaped()));
        }
        if (f.width < 1) return fail(QStringLiteral("%1 的宽度为 0，文件已损坏").arg(fieldLabel));
        // Slightly wider than checkFields: width 3 with 2 decimals is refused for a new table but
        // accepted from an existing file.
        if ((f.type == FieldType::Numeric || f.type == FieldType::Float) &&
            (f.width > 20 || f.decimals > Decimal::kMaxScale || f.decimals >= f.width))
            return fail(QStringLiteral("%1 的宽度 %2 或小数位 %3 无效").arg(fieldLabel).arg(f.width).arg(f.decimals));
        if (f.type == FieldType::Date && f.width != 8) return fail(QStringLiteral("%1 的日期宽度不是 8").arg(fieldLabel));
        if (f.type == FieldType::Logical && f.width != 1) return fail(QStringLiteral("%1 的逻辑宽度不是 1").arg(fieldLabel));
        f.offset = offset;
        offset += f.width;
        t.fields_.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    if (!terminated) return fail(QStringLiteral("表头长度 %1 与字段说明不符，文件已损坏").arg(headerLength));
    if (t.fields_.empty()) return fail(QStringLiteral("表中没有字段，文件已损坏"));
    // offset is now 1 plus all widths. If it differed from the stated record length, every row
    // after the first would be read from the wrong place.
    if (offset != recordLength)
        return fail(QStringLiteral("记录长度 %1 与字段宽度之和 %2 不符，文件已损坏").arg(recordLength).arg(offset));
    t.recordLength_ = recordLength;

    // Computed in 64 bits, as a 32-bit record count times a record length does not fit in 32. Only
    // a file that is too short is refused; extra bytes after the last record are allowed, such as
    // the end byte.
    const std::uint64_t need = std::uint64_t(headerLength) + std::uint64_t(declaredRows) * std::uint64_t(recordLength);
    if (need > fileSize) {
        const std::uint64_t fit = (fileSize - std::uint64_t(headerLength)) / std::uint64_t(recordLength);
        return fail(QStringLiteral("文件不完整：表头记录数为 %1，文件只容得下 %2 条记录").arg(declaredRows).arg(fit));
    }

    // Row numbers are plain int throughout the class, so a larger count could not be addressed.
    if (declaredRows > std::uint32_t(std::numeric_limits<int>::max()))
        return fail(QStringLiteral("记录数 %1 过大，文件已损坏").arg(declaredRows));
    // Reserved while rows_ is still 0, so there is nothing to copy over; the count is set once the
    // block exists.
    t.reserveRows(declaredRows);
    t.rows_ = int(declaredRows);

    // Every figure and date must read back as what it is; refuse the file rather than
    // show a damaged value as 0. Large files are read and checked in slices side by side.
    std::vector<const Field*> checked;
    for (const Field& f : t.fields_) {
        if (f.type != FieldType::Char && f.type != FieldType::Logical) checked.push_back(&f);
    }
    // Result of one thread. Each thread writes only its own slice, so no lock is needed, and the
    // outcome is examined after all have been joined.
    struct Slice {
        int first = 0, end = 0;
        bool readOk = true;
        int badRow = -1;
        const Field* badField = nullptr;
    };
    // Reads the slice's records to their final place in the block and then checks them, stopping
    // at the first bad cell. Rows fill the block without gaps, so the same byte distance serves
    // for memory and, past the header, for the file.
    auto work = [&](Slice& sl) {
        const std::size_t from = std::size_t(sl.first) * std::size_t(recordLength);
        const std::size_t len = std::size_t(sl.end - sl.first) * std::size_t(recordLength);
        if (len > 0 && !readAt(t.data_.get() + from, len, std::uint64_t(headerLength) + from)) {
            sl.readOk = false;
            return;
        }
        // With no number or date column there is nothing to check and the loop does not start.
        for (int r = sl.first; r < sl.end && !checked.empty(); ++r) {
            const char* row = t.rec(r);
            for (const Field* f : checked) {
                const char* p = row + f->offset;
                if (!(f->type == FieldType::Date ? dateBytesValid(p) : numberBytesValid(p, f->width))) {
                    sl.badRow = r;
                    sl.badField = f;
                    return;
                }
            }
        }
    };
    const std::size_t totalBytes = std::size_t(t.rows_) * std::size_t(recordLength);
    // Below 4 MiB of records the work stays on the calling thread; above that it uses between 1
    // and 8 threads.
    const int threads = totalBytes < (std::size_t(4) << 20)
                            ? 1
                            : std::clamp(usableCores(), 1, 8);
    std::vector<Slice> slices(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        slices[std::size_t(i)].first = int(std::int64_t(t.rows_) * i / threads);
        slices[std::size_t(i)].end = int(std::int64_t(t.rows_) * (i + 1) / threads);
    }
    {
        std::vector<std::thread> pool;
        for (int i = 1; i < threads; ++i) pool.emplace_back(work, std::ref(slices[std::size_t(i)]));
        work(slices[0]);
        for (auto& th : pool) th.join();
    }
    // Slices are examined in file order and each stopped at its first bad cell, so of several bad
    // values the one in the lowest row is reported.
    for (const Slice& sl : slices) {
        if (!sl.readOk) return fail(QStringLiteral("无法读取记录：%1").arg(sysError()));
        if (sl.badRow >= 0) {
            const char* p = t.rec(sl.badRow) + sl.badField->offset;
            return fail(QStringLiteral("第 %1 行字段“%2”的值“%3”无效")
                            .arg(sl.badRow + 1)
                            .arg(sl.badField->name, QString::fromLatin1(p, sl.badField->width).trimmed()));
        }
    }
    if (mode != OpenMode::ReadOnly) {
        // From here the table owns the descriptor and, through it, the lock. A read-only table
        // does not need the file again, since all records are in memory.
        closer.keep = true;
        t.lockFd_ = fd;
    }
    return t;
}

// ---------------------------------------------------------------- writing files

std::string TableCodec::header(const Table& t) {
    const int n = t.fieldCount();
    const int headerLength = kHeaderSize + n * kDescriptorSize + 1;
    std::string h(std::size_t(headerLength), '\0');
    const QDate today = QDate::currentDate();
    h[0] = 0x03;
    // The year is kept in one byte as the distance from 1900, so 2024 is stored as 124.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    put32(&h[4], std::uint32_t(t.rows_));
    put16(&h[8], std::uint32_t(headerLength));
    put16(&h[10], std::uint32_t(t.recordLength_));
    h[29] = char(kCodePage936);
    for (int i = 0; i < n; ++i) {
        const Field& f = t.fields_[std::size_t(i)];
        char* d = &h[std::size_t(kHeaderSize + i * kDescriptorSize)];
        std::memcpy(d, f.nameBytes.data(), std::min<std::size_t>(f.nameBytes.size(), 10));
        // A Float column is written as N and therefore comes back as Numeric after a save and
        // reopen. appendFrom treats the two alike, while sameStructure tells them apart.
        d[11] = f.type == FieldType::Float ? 'N' : static_cast<char>(f.type);
        if (f.type == FieldType::Char) {
            // Splits the width the way read joins it: 300 becomes 44 in the first byte and 1 in
            // the second.
            d[16] = char(f.width & 0xFF);
            d[17] = char((f.width >> 8) & 0xFF);
        } else {
            d[16] = char(f.width);
            d[17] = char(f.decimals);
        }
    }
    h[std::size_t(headerLength - 1)] = kFieldEnd;
    return h;
}

// Writes the records straight from the block, including rows marked deleted, which keep their
// mark. It leaves the modified flag, path and lock as they are, so it also serves to write a copy
// elsewhere or to store an in-memory table.
bool Table::saveAs(const QString& path, QString* error) const {
    const std::string h = TableCodec::header(*this);
    const std::string_view records(data_.get(), std::size_t(rows_) * std::size_t(recordLength_));
    static const char end = kFileEnd;
    return writeFileAtomic(path, {h, records, std::string_view(&end, 1)}, error);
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
    // Cleared only after the write has succeeded, so a failed save leaves the table marked as
    // changed.
    modified_ = false;
    // The new file replaced the locked one: hold the lock on what is there now.
    if (lockFd_ >= 0) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR);
        if (fd >= 0) {
            releaseLock();
            ::flock(fd, (mode_ == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
            lockFd_ = fd;
        }
    }
    return true;
}

// Checks the columns and then saves a table with no rows, which gives a file of just the header
// and the end byte.
bool Table::create(const QString& path, const std::vector<FieldDef>& fields, QString* error) {
    const QString why = checkFields(fields);
    if (!why.isEmpty()) {
        if (error) *error = QStringLiteral("文件 %1：%2").arg(QFileInfo(path).fileName(), why);
        return false;
    }
    return Table(fields).saveAs(path, error);
}

// ---------------------------------------------------------------- rows

Table::Storage::Storage(std::size_t bytes) : bytes_(bytes) {
    constexpr std::size_t kHuge = std::size_t(8) << 20;
    if (bytes >= kHuge) {
        void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) {
            ::madvise(m, bytes, MADV_HUGEPAGE);
            p_ = static_cast<char*>(m);
            // Remembers where the block came from, because munmap and delete[] are not
            // interchangeable and grow works on mapped blocks only.
            mapped_ = true;
            return;
        }
    }
    p_ = new char[bytes];
}

Table::Storage::~Storage() {
    // Nothing to free for an empty block or one that has been moved from.
    if (!p_) return;
    if (mapped_) ::munmap(p_, bytes_); else delete[] p_;
}

Table::Storage& Table::Storage::operator=(Storage&& o) noexcept {
    if (this != &o) {
        this->~Storage();
        p_ = o.p_;
        bytes_ = o.bytes_;
        mapped_ = o.mapped_;
        // Takes ownership away from the source, whose destructor then finds a null pointer and
        // frees nothing.
        o.p_ = nullptr;
    }
    return *this;
}

// Tries to enlarge a mapped block while keeping its contents. On false the old block is untouched
// and the caller has to allocate and copy. On success the address may have changed, so earlier
// pointers into it are invalid.
bool Table::Storage::grow(std::size_t bytes) {
    if (!mapped_ || bytes <= bytes_) return false;
    void* m = ::mremap(p_, bytes_, bytes, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) return false;
    ::madvise(m, bytes, MADV_HUGEPAGE);
    p_ = static_cast<char*>(m);
    bytes_ = bytes;
    return true;
}

// Makes room for at least `rows` records and never shrinks. Only capacity changes, not the row
// count, and the added space holds no valid records yet.
void Table::reserveRows(std::size_t rows) {
    if (rows <= capacityRows_ && data_) return;
    // A minimum of 16 rows spares a table that starts empty several tiny reallocations.
    std::size_t cap = std::max<std::size_t>(rows, 16);
    if (data_ && data_.grow(cap * std::size_t(recordLength_))) {
        capacityRows_ = cap;
        return;
    }
    Storage fresh(cap * std::size_t(recordLength_));
    // Copies the rows in use, not the whole old capacity.
    if (data_ && rows_ > 0) std::memcpy(fresh.get(), data_.get(), std::size_t(rows_) * std::size_t(recordLength_));
    data_ = std::move(fresh);
    capacityRows_ = cap;
}

// Columns must agree in order as well as in type, width and decimals. Names may differ in letter
// case, as they do for lookups by name.
bool Table::sameStructure(const Table& other) const {
    if (fields_.size() != other.fields_.size() || recordLength_ != other.recordLength_) return false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field& a = fields_[i];
        const Field& b = other.fields_[i];
        if (a.type != b.type || a.width != b.width || a.decimals != b.decimals ||
            a.name.compare(b.name, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

int Table::liveRowCount() const {
    int n = 0;
    for (int r = 0; r < rows_; ++r) n += isDeleted(r) ? 0 : 1;
    return n;
}

// A row outside the table is ignored. Key lookups need no change: marked rows stay in them and the
// find methods skip them unless asked to include them.
void Table::setDeleted(int row, bool deleted) {
    if (row < 0 || row >= rows_) return;
    rec(row)[0] = deleted ? '*' : ' ';
    if (!modified_.load(std::memory_order_relaxed)) modified_.store(true, std::memory_order_relaxed);
}

// Tests only rows not yet marked, so the result is the number newly marked. The rows stay in place
// until pack removes them.
int Table::markWhere(const RowPredicate& pred) {
    int n = 0;
    for (int r = 0; r < rows_; ++r) {
        if (!isDeleted(r) && pred(*this, r)) {
            setDeleted(r, true);
            ++n;
        }
    }
    return n;
}

// Adds count rows of spaces and returns the number of the first. A space in byte 0 also means not
// deleted, so the new rows are live. With a count of 0 or less nothing changes and the current row
// count is returned.
int Table::appendBlank(int count) {
    const int first = rows_;
    if (count <= 0) return first;
    // Capacity at least doubles when it runs out, so adding rows one at a time does not copy the
    // table each time: a full table of 16 rows gets room for 32.
    if (std::size_t(rows_) + std::size_t(count) > capacityRows_ || !data_)
        reserveRows(std::max<std::size_t>(capacityRows_ * 2, std::size_t(rows_) + std::size_t(count)));
    std::memset(rec(rows_), ' ', std::size_t(count) * std::size_t(recordLength_));
    // The chain array of each lookup must have one entry per row; -1 means no later row with the
    // same key.
    for (auto& [field, idx] : indexes_) idx.next.resize(idx.next.size() + std::size_t(count), -1);
    modified_ = true;
    rows_ += count;
    return first;
}

int Table::appendBlank() {
    // Same steps as the counted form, for a single row.
    if (std::size_t(rows_) + 1 > capacityRows_ || !data_) reserveRows(std::max<std::size_t>(capacityRows_ * 2, std::size_t(rows_) + 1));
    char* p = rec(rows_);
    std::memset(p, ' ', std::size_t(recordLength_));
    for (auto& [field, idx] : indexes_) idx.next.push_back(-1);
    modified_ = true;
    return rows_++;
}

// Only a table opened as shared from a file is turned away, since removing rows changes row
// numbers for others using it. A read-only table passes, because the change stays in memory and
// save refuses it.
bool Table::exclusiveOrMemory(const char* what, QString* error) const {
    if (mode_ != OpenMode::Shared || path_.isEmpty()) return true;
    if (error) *error = QStringLiteral("文件 %1 未以独占方式打开，不能%2").arg(fileLabel(path_), QString::fromUtf8(what));
    return false;
}

// Closes the gaps by moving each live row down to the next free place. With rows 1 and 3 of five
// marked, rows 0, 2 and 4 become 0, 1 and 2.
bool Table::pack(QString* error) {
    if (!exclusiveOrMemory("清除删除的记录", error)) return false;
    int w = 0;
    for (int r = 0; r < rows_; ++r) {
        if (isDeleted(r)) continue;
        // w never passes r, so a row is overwritten only after it has been moved or dropped, and
        // two different rows never overlap.
        if (w != r) std::memcpy(rec(w), rec(r), std::size_t(recordLength_));
        ++w;
    }
    if (w != rows_) modified_ = true;
    rows_ = w;
    // Lookups hold row numbers, which may have changed.
    dropIndexes();
    return true;
}

// Removes the rows flagged in `which`, whatever their deletion marks say. Rows beyond a shorter
// list are kept and flags beyond the last row are ignored.
bool Table::removeRows(const std::vector<char>& which, QString* error) {
    if (!exclusiveOrMemory("清除删除的记录", error)) return false;
    const int n = std::min(rows_, int(which.size()));
    int r = 0;
    while (r < n && !which[std::size_t(r)]) ++r;
    // Nothing flagged: returns before setting the modified flag or dropping the lookups.
    if (r == n) return true;
    int w = r;
    for (; r < rows_; ++r) {
        if (r < n && which[std::size_t(r)]) continue;
        std::memcpy(rec(w), rec(r), std::size_t(recordLength_));
        ++w;
    }
    modified_ = true;
    rows_ = w;
    dropIndexes();
    return true;
}

// Forgets all rows but keeps the block and its capacity, so refilling the table needs no new
// allocation up to the old size.
bool Table::zap(QString* error) {
    if (!exclusiveOrMemory("清空", error)) return false;
    if (rows_ > 0) modified_ = true;
    rows_ = 0;
    dropIndexes();
    return true;
}

// ---------------------------------------------------------------- values

int Table::fieldIndex(QStringView name) const {
    const QStringView n = name.trimmed();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (QStringView(fields_[i].name).compare(n, Qt::CaseInsensitive) == 0) return int(i);
    }
    return -1;
}

// Like fieldIndex, but writes a message naming the missing column. The result may be -1, which the
// setters reject through checkRowField.
int Table::need(QStringView field, QString* error) const {
    const int f = fieldIndex(field);
    if (f < 0 && error) *error = QStringLiteral("表 %1 没有字段“%2”").arg(fileLabel(path_), field.toString());
    return f;
}

// Gatekeeper of the setters; rec and writeBytes do their work without checking the row themselves.
bool Table::checkRowField(int row, int field, QString* error) const {
    if (field < 0 || field >= fieldCount()) {
        // An earlier message is kept, so when need has already named the missing column its more
        // exact text is not replaced by this general one.
        if (error && error->isEmpty()) *error = QStringLiteral("表 %1 没有这个字段").arg(fileLabel(path_));
        return false;
    }
    if (row < 0 || row >= rows_) {
        if (error) *error = QStringLiteral("表 %1 没有第 %2 行").arg(fileLabel(path_)).arg(row + 1);
        return false;
    }
    return true;
}

QString Table::where(int field) const {
    return QStringLiteral("表 %1 的字段“%2”").arg(fileLabel(path_), fields_[std::size_t(field)].name);
}

// Removes padding at the end only; leading spaces belong to the text and stay.
QString Table::text(int row, int field) const {
    std::string_view b = bytes(row, field);
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
    return gbk::decode(b);
}

// Text that is not a number yields a default Decimal rather than an error.
Decimal Table::charNumber(std::string_view b) {
    auto d = Decimal::parse(b);
    return d ? *d : Decimal();
}

QDate Table::date(int row, int field) const {
    const std::string_view b = bytes(row, field);
    // Goes by length and not by column type, so a text column holding exactly eight digits can be
    // read as a date as well.
    if (b.size() != 8) return {};
    QDate d;
    return parseDateBytes(b.data(), &d) ? d : QDate();
}

// Everything other than T or Y in either case reads as false, an empty cell included. display is
// the one that shows an empty cell as empty.
bool Table::logical(int row, int field) const {
    const std::string_view b = bytes(row, field);
    if (b.empty()) return false;
    const char c = b[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

QString Table::display(int row, int field) const {
    if (field < 0 || field >= fieldCount()) return {};
    const Field& f = fields_[std::size_t(field)];
    const std::string_view b = bytes(row, field);
    switch (f.type) {
    case FieldType::Char: return text(row, field);
    case FieldType::Numeric:
    case FieldType::Float: {
        std::int64_t u;
        int sc;
        if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return {};
        // Shows at least the column's decimals but never cuts stored ones: a stored 1.234 in a
        // column with 2 decimals is asked for with 3 places.
        return QString::fromStdString(Decimal(u, sc).toString(std::max(sc, f.decimals)));
    }
    case FieldType::Date: {
        const QDate d = date(row, field);
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    case FieldType::Logical: {
        const char c = b.empty() ? ' ' : b[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return QStringLiteral("T");
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return QStringLiteral("F");
        return {};
    }
    }
    return {};
}

// Common last step of the setters. Row and field must be valid and the value must already fit,
// since anything past the width is cut off here. An empty value leaves the cell as spaces.
bool Table::writeBytes(int row, int field, std::string_view value) {
    const Field& f = fields_[std::size_t(field)];
    char* p = rec(row) + f.offset;
    // Has to be noted before the cell is overwritten, because touched decides by it whether a
    // lookup can be extended. The test is skipped when there are no lookups.
    const bool wasBlank = !indexes_.empty() && isBlank(p, f.width);
    std::memset(p, ' ', std::size_t(f.width));
    std::memcpy(p, value.data(), std::min<std::size_t>(value.size(), std::size_t(f.width)));
    // Read before written, so threads setting rows side by side do not fight over the flag.
    if (!modified_.load(std::memory_order_relaxed)) modified_.store(true, std::memory_order_relaxed);
    touched(row, field, wasBlank);
    return true;
}

// Handles text columns and passes others to setFromText, which sends text columns back here; each
// settles its own types, so the two do not call each other endlessly.
bool Table::setText(int row, int field, QStringView value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    if (f.type != FieldType::Char) return setFromText(row, field, value, error);
    std::string enc;
    QChar bad;
    if (!gbk::encode(value, enc, &bad)) {
        if (error) *error = QStringLiteral("%1：文字“%2”中的字符“%3”无法保存（不在 GBK 字符集中）").arg(where(field), value.toString(), bad);
        return false;
    }
    // Trailing spaces beyond the width are no loss, as the cell is padded with spaces anyway. In a
    // width of 4, AB followed by four spaces is cut to 4 bytes and accepted, while ABCDE is
    // refused rather than shortened.
    std::size_t used = enc.size();
    while (used > std::size_t(f.width) && enc[used - 1] == ' ') --used;
    if (used > std::size_t(f.width)) {
        if (error)
            *error = QStringLiteral("%1：文字“%2”占 %3 个字节，超出字段宽度 %4（一个汉字占两个字节）")
                         .arg(where(field), value.toString())
                         .arg(enc.size())
                         .arg(f.width);
        return false;
    }
    enc.resize(used);
    return writeBytes(row, field, enc);
}

// Writes exactly the column's width into out, which must have that much room. A value that cannot
// be brought to the column's decimals or is too wide fails and leaves out untouched.
bool Table::layOutNumber(int field, const Decimal& value, char* out, QString* error) const {
    const Field& f = fields_[std::size_t(field)];
    if (f.type != FieldType::Numeric && f.type != FieldType::Float) {
        if (error) *error = QStringLiteral("%1 不是数值字段").arg(where(field));
        return false;
    }
    // Right-aligned digits written from the end of a stack buffer: this runs for every figure
    // of a posting, so no allocation. Numeric widths are at most 20.
    if (const auto r = value.rescaled(f.decimals)) {
        char buf[48];
        const bool neg = r->units() < 0;
        // Negated as unsigned, because the most negative 64-bit value has no positive counterpart
        // and negating it as signed would overflow.
        unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(r->units()) : static_cast<unsigned long long>(r->units());
        char* end = buf + sizeof buf;
        char* p = end;
        int digits = 0;
        // Works from the last digit to the first and goes on until one digit stands before the
        // point. With 2 decimals, 1250 units become 12.50 and 5 units become 0.05.
        do {
            if (f.decimals > 0 && digits == f.decimals) *--p = '.';
            *--p = char('0' + mag % 10);
            mag /= 10;
            ++digits;
        } while (mag > 0 || digits <= f.decimals);
        if (neg) *--p = '-';
        const int len = int(end - p);
        if (len <= f.width) {
            std::memset(out, ' ', std::size_t(f.width - len));
            std::memcpy(out + (f.width - len), p, std::size_t(len));
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("%1：数值 %2 超出字段宽度（%3 位，其中小数 %4 位）")
                     .arg(where(field), QString::fromStdString(value.toString()))
                     .arg(f.width)
                     .arg(f.decimals);
    return false;
}

// Text columns receive the number as text; other columns get it right-aligned, or a message if
// they are not numeric.
bool Table::setNumber(int row, int field, const Decimal& value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    if (f.type == FieldType::Char) return setText(row, field, QString::fromStdString(value.toString()), error);
    char out[32];
    if (!layOutNumber(field, value, out, error)) return false;
    return writeBytes(row, field, std::string_view(out, std::size_t(f.width)));
}

// Prepares the stored bytes without a row, so one figure can be formatted once and then put in
// several rows with setFormatted.
std::optional<std::string> Table::formatNumber(int field, const Decimal& value, QString* error) const {
    if (field < 0 || field >= fieldCount()) {
        if (error) *error = QStringLiteral("表 %1 没有这个字段").arg(fileLabel(path_));
        return std::nullopt;
    }
    std::string out(std::size_t(fields_[std::size_t(field)].width), ' ');
    if (!layOutNumber(field, value, out.data(), error)) return std::nullopt;
    return out;
}

// Checks the column type and the exact width but not the characters. The bytes should come from
// formatNumber for a column of the same width and decimals, since a load refuses a number cell it
// cannot read.
bool Table::setFormatted(int row, int field, std::string_view bytes, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    if ((f.type != FieldType::Numeric && f.type != FieldType::Float) || bytes.size() != std::size_t(f.width)) {
        if (error) *error = QStringLiteral("%1：写入的数值格式不符").arg(where(field));
        return false;
    }
    return writeBytes(row, field, bytes);
}

bool Table::setDate(int row, int field, const QDate& value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    if (f.type != FieldType::Date) {
        if (f.type == FieldType::Char) return setText(row, field, value.toString(QStringLiteral("yyyyMMdd")), error);
        if (error) *error = QStringLiteral("%1 不是日期字段").arg(where(field));
        return false;
    }
    // An invalid date is the way to empty the cell.
    if (!value.isValid()) return writeBytes(row, field, {});
    // The stored form has exactly four digits for the year.
    if (value.year() < 1 || value.year() > 9999) {
        if (error) *error = QStringLiteral("%1：日期超出范围").arg(where(field));
        return false;
    }
    return writeBytes(row, field, value.toString(QStringLiteral("yyyyMMdd")).toStdString());
}

bool Table::setLogical(int row, int field, bool value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    if (fields_[std::size_t(field)].type != FieldType::Logical) {
        if (error) *error = QStringLiteral("%1 不是逻辑字段").arg(where(field));
        return false;
    }
    return writeBytes(row, field, value ? "T" : "F");
}

// Converts typed text to the column's type. Empty input becomes zero in a number column but leaves
// a date or logical column blank.
bool Table::setFromText(int row, int field, QStringView value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    const QString v = value.trimmed().toString();
    switch (f.type) {
    case FieldType::Char: return setText(row, field, value, error);
    case FieldType::Numeric:
    case FieldType::Float: {
        if (v.isEmpty()) return setNumber(row, field, Decimal(0, f.decimals), error);
        const auto d = Decimal::parse(v.toStdString());
        if (!d) {
            if (error) *error = QStringLiteral("%1：“%2”不是数值").arg(where(field), v);
            return false;
        }
        return setNumber(row, field, *d, error);
    }
    case FieldType::Date: {
        if (v.isEmpty()) return setDate(row, field, QDate(), error);
        QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
        if (!d.isValid()) {
            if (error) *error = QStringLiteral("%1：“%2”不是日期").arg(where(field), v);
            return false;
        }
        return setDate(row, field, d, error);
    }
    case FieldType::Logical: {
        if (v.isEmpty()) {
            setBlank(row, field);
            return true;
        }
        // Only the first letter decides, so "true" and "yes" both store T.
        const QChar c = v[0].toUpper();
        if (c == QLatin1Char('T') || c == QLatin1Char('Y')) return setLogical(row, field, true, error);
        if (c == QLatin1Char('F') || c == QLatin1Char('N')) return setLogical(row, field, false, error);
        if (error) *error = QStringLiteral("%1：“%2”不是逻辑值").arg(where(field), v);
        return false;
    }
    }
    return false;
}

// Takes bytes that are already GBK and stores them in a text column without converting or checking
// them. For other column types they are decoded and take the same path as setText.
bool Table::setBytes(int row, int field, std::string_view value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    if (f.type != FieldType::Char) return setText(row, field, gbk::decode(value), error);
    while (value.size() > std::size_t(f.width) && value.back() == ' ') value.remove_suffix(1);
    if (value.size() > std::size_t(f.width)) {
        if (error)
            *error = QStringLiteral("%1：文字“%2”超出字段宽度 %3").arg(where(field), gbk::decode(value)).arg(f.width);
        return false;
    }
    return writeBytes(row, field, value);
}

// Sets one number in all rows, including those marked deleted. Row 0 goes through setNumber, so
// type, width and format are checked once and the rest is plain copying.
bool Table::setNumberAll(int field, const Decimal& value, QString* error) {
    if (rows_ == 0) return true;
    if (!setNumber(0, field, value, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    const char* first = rec(0) + f.offset;
    // Large tables are filled in slices side by side; row 0 already holds the value.
    sideBySide(rows_, rows_ < 65536 ? 1 : std::clamp(usableCores(), 1, 8), [&](int from, int to) {
        for (int r = std::max(from, 1); r < to; ++r) std::memcpy(rec(r) + f.offset, first, std::size_t(f.width));
    });
    // The copies bypass writeBytes, so the lookup on this column no longer matches and must go.
    indexes_.erase(field);
    return true;
}

void Table::setBlank(int row, int field) {
    if (!checkRowField(row, field, nullptr)) return;
    writeBytes(row, field, {});
}

// ---------------------------------------------------------------- whole-table operations

bool Table::appendFrom(const Table& src, QString* error, const RowPredicate& pred) {
    struct Map {
        int target;
        int source;
        bool raw;
    };
    std::vector<Map> maps;
    for (int t = 0; t < fieldCount(); ++t) {
        const int s = src.fieldIndex(fields_[std::size_t(t)].name);
        if (s < 0) continue;
        const Field& a = fields_[std::size_t(t)];
        const Field& b = src.fields_[std::size_t(s)];
        // Numeric and Float store figures the same way, so between them the bytes can be copied
        // when width and decimals agree.
        const bool sameKind = (a.type == b.type) || ((a.type == FieldType::Numeric || a.type == FieldType::Float) &&
                                                     (b.type == FieldType::Numeric || b.type == FieldType::Float));
        maps.push_back({t, s, sameKind && a.width == b.width && a.decimals == b.decimals});
    }
    const int before = rows_;
    reserveRows(std::size_t(rows_) + std::size_t(src.rowCount()));
    // Only the row count goes back; the bytes behind it are harmless, because appendBlank fills
    // rows with spaces before they are used. Lookups may already mention the removed rows, so they
    // are dropped.
    auto undo = [&](const QString& why) {
        rows_ = before;
        dropIndexes();
        if (error) *error = why;
        return false;
    };
    auto failure = [&](int r, const QString& why) { return QStringLiteral("从 %1 第 %2 行追加时出错：%3").arg(fileLabel(src.path_)).arg(r + 1).arg(why); };
    // Source row r into row `row`; false with the reason.
    auto copyRow = [&](int r, int row, QString* reason) {
        for (const Map& m : maps) {
            const Field& a = fields_[std::size_t(m.target)];
            const Field& b = src.fields_[std::size_t(m.source)];
            if (m.raw) {
                std::memcpy(rec(row) + a.offset, src.rec(r) + b.offset, std::size_t(a.width));
                continue;
            }
            QString& why = *reason;
            bool ok = true;
            // Conversion by target type. Pairs with no branch, such as a date into a number
            // column, leave the cell blank and count as success.
            switch (a.type) {
            case FieldType::Char:
                if (b.type == FieldType::Char) {
                    std::string_view v = src.bytes(r, m.source);
                    while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
                    if (v.size() > std::size_t(a.width)) {
                        ok = false;
                        why = QStringLiteral("%1：文字“%2”超出字段宽度 %3").arg(where(m.target), src.text(r, m.source)).arg(a.width);
                    } else {
                        writeBytes(row, m.target, v);
                    }
                } else {
                    ok = setText(row, m.target, src.display(r, m.source), &why);
                }
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                if (b.type == FieldType::Numeric || b.type == FieldType::Float) {
                    ok = setNumber(row, m.target, src.number(r, m.source), &why);
                } else if (b.type == FieldType::Char) {
                    ok = setFromText(row, m.target, src.text(r, m.source), &why);
                }
                break;
            case FieldType::Date:
                if (b.type == FieldType::Date) {
                    writeBytes(row, m.target, src.bytes(r, m.source));
                } else if (b.type == FieldType::Char) {
                    ok = setFromText(row, m.target, src.text(r, m.source), &why);
                }
                break;
            case FieldType::Logical:
                if (b.type == FieldType::Logical) writeBytes(row, m.target, src.bytes(r, m.source));
                break;
            }
            if (!ok) return false;
        }
        return true;
    };
    // A month of slips appended to a year: rows copied on all cores, each to its own row; the
    // first source row that fails is the one reported, as one by one.
    if (!pred && src.rowCount() >= 65536) {
        // Fixes the target of each source row beforehand: with row 1 of four deleted, the list
        // reads 0, -1, 1, 2. The threads then need no shared counter and the order is the same as
        // when copied one by one.
        std::vector<int> at(std::size_t(src.rowCount()));
        int n = 0;
        for (int r = 0; r < src.rowCount(); ++r) at[std::size_t(r)] = src.isDeleted(r) ? -1 : n++;
        // Without lookups, writeBytes has no shared structure to update, so threads can write to
        // different rows. All rows are also added before the threads start, so the block cannot
        // move under them.
        dropIndexes();
        const int first = appendBlank(n);
        std::mutex guard;
        int failedRow = -1;
        QString failedWhy;
        sideBySide(src.rowCount(), std::clamp(usableCores(), 1, 8), [&](int from, int to) {
            QString why;
            for (int r = from; r < to; ++r) {
                if (at[std::size_t(r)] < 0 || copyRow(r, first + at[std::size_t(r)], &why)) continue;
                const std::lock_guard<std::mutex> lock(guard);
                // A slice stops at its own first failure; keeping the lowest of these gives the
                // first failure of the whole source.
                if (failedRow < 0 || r < failedRow) {
                    failedRow = r;
                    failedWhy = why;
                }
                return;
            }
        });
        if (failedRow >= 0) return undo(failure(failedRow, failedWhy));
        return true;
    }
    for (int r = 0; r < src.rowCount(); ++r) {
        if (src.isDeleted(r)) continue;
        if (pred && !pred(src, r)) continue;
        QString why;
        if (!copyRow(r, appendBlank(), &why)) return undo(failure(r, why));
    }
    return true;
}

// Returns a new table with the live rows that pass pred, ordered by the keys from first to last.
// Rows with equal keys keep their present order. This table is not changed.
Table Table::sortedBy(const std::vector<int>& keyFields, const RowPredicate& pred) const {
    std::vector<int> order;
    order.reserve(std::size_t(rows_));
    for (int r = 0; r < rows_; ++r) {
        if (isDeleted(r)) continue;
        if (pred && !pred(*this, r)) continue;
        order.push_back(r);
    }
    // Numeric keys compare by value; parse each once.
    std::vector<std::vector<Decimal>> numeric(keyFields.size());
    for (std::size_t k = 0; k < keyFields.size(); ++k) {
        const int f = keyFields[k];
        if (f < 0 || f >= fieldCount()) continue;
        const FieldType t = fields_[std::size_t(f)].type;
        if (t != FieldType::Numeric && t != FieldType::Float) continue;
        // Indexed by row number, not by position in the order, so the comparison can look values
        // up directly; only the chosen rows are filled in.
        numeric[k].resize(std::size_t(rows_));
        for (const int r : order) numeric[k][std::size_t(r)] = number(r, f);
    }
    // Text, date and logical keys are laid side by side per row, so a comparison reads one
    // short run of bytes instead of two records.
    bool allBytes = !keyFields.empty();
    std::size_t stride = 0;
    for (std::size_t k = 0; k < keyFields.size(); ++k) {
        const int f = keyFields[k];
        if (f < 0 || f >= fieldCount() || !numeric[k].empty()) {
            // One number key, or a key outside the columns, is enough to switch to the
            // field-by-field comparison below, which skips invalid keys.
            allBytes = false;
            break;
        }
        stride += std::size_t(fields_[std::size_t(f)].width);
    }
    if (allBytes) {
        std::vector<char> keys(order.size() * stride);
        for (std::size_t i = 0; i < order.size(); ++i) {
            char* k = keys.data() + i * stride;
            for (const int f : keyFields) {
                const Field& fd = fields_[std::size_t(f)];
                std::memcpy(k, rec(order[i]) + fd.offset, std::size_t(fd.width));
                k += fd.width;
            }
        }
        std::vector<int> pos(order.size());
        for (std::size_t i = 0; i < pos.size(); ++i) pos[i] = int(i);
        // Comparing the joined bytes gives the same order as comparing key after key, because each
        // key has a fixed width. The bytes are compared as stored, so a blank date comes before a
        // filled one.
        std::sort(pos.begin(), pos.end(), [&](int a, int b) {
            const int c = std::memcmp(keys.data() + std::size_t(a) * stride, keys.data() + std::size_t(b) * stride, stride);
            return c != 0 ? c < 0 : a < b;  // ties keep their order
        });
        std::vector<int> sorted(order.size());
        for (std::size_t i = 0; i < pos.size(); ++i) sorted[i] = order[std::size_t(pos[i])];
        order.swap(sorted);
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            for (std::size_t k = 0; k < keyFields.size(); ++k) {
                const int f = keyFields[k];
                if (f < 0 || f >= fieldCount()) continue;
                if (!numeric[k].empty()) {
                    const Decimal& a = numeric[k][std::size_t(x)];
                    const Decimal& b = numeric[k][std::size_t(y)];
                    if (a != b) return a < b;
                    continue;
                }
                const Field& fd = fields_[std::size_t(f)];
                const int c = std::memcmp(rec(x) + fd.offset, rec(y) + fd.offset, std::size_t(fd.width));
                if (c != 0) return c < 0;
            }
            return false;
        });
    }
    Table out = emptyCopy();
    out.reserveRows(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) std::memcpy(out.rec(int(i)), rec(order[i]), std::size_t(recordLength_));
    out.rows_ = int(order.size());
    out.modified_ = true;
    return out;
}

// Copies rows in the order given; a number listed twice gives two rows and numbers outside the
// table are skipped. Deletion marks are copied along.
Table Table::picked(const std::vector<int>& rows) const {
    Table out = emptyCopy();
    out.reserveRows(rows.size());
    int n = 0;
    for (const int r : rows) {
        if (r < 0 || r >= rows_) continue;
        std::memcpy(out.rec(n++), rec(r), std::size_t(recordLength_));
    }
    out.rows_ = n;
    out.modified_ = true;
    return out;
}

// Merges runs of neighbouring live rows with equal keys, so the table should be sorted by those
// keys first. Keys A, A, B, A with amounts 1, 2, 3, 4 give three rows: A 3, B 3 and A 4.
std::optional<Table> Table::totalledBy(const std::vector<int>& keyFields, const std::vector<int>& sumFields,
                                       QString* error) const {
    Table out = emptyCopy();
    std::vector<Decimal> sums(sumFields.size());
    int first = -1;
    auto sameKey = [&](int x, int y) {
        for (const int f : keyFields) {
            const Field& fd = fields_[std::size_t(f)];
            if (fd.type == FieldType::Numeric || fd.type == FieldType::Float) {
                // Numbers are compared by value, so a different layout of the same figure does not
                // start a new group.
                if (number(x, f) != number(y, f)) return false;
            } else if (bytes(x, f) != bytes(y, f)) {
                return false;
            }
        }
        return true;
    };
    // Writes the finished group: a copy of its first row with the sums put over the summed
    // columns. It does nothing before the first group, and fails when a sum is too wide for its
    // column.
    auto flush = [&]() {
        if (first < 0) return true;
        const int row = out.appendBlank();
        std::memcpy(out.rec(row), rec(first), std::size_t(recordLength_));
        for (std::size_t k = 0; k < sumFields.size(); ++k) {
            if (!out.setNumber(row, sumFields[k], sums[k], error)) return false;
        }
        return true;
    };
    for (int r = 0; r < rows_; ++r) {
        if (isDeleted(r)) continue;
        if (first < 0 || !sameKey(first, r)) {
            if (!flush()) return std::nullopt;
            first = r;
            std::fill(sums.begin(), sums.end(), Decimal());
        }
        for (std::size_t k = 0; k < sumFields.size(); ++k) sums[k] += number(r, sumFields[k]);
    }
    // The last group has no following row to trigger it, so it is written here.
    if (!flush()) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------- key lookups

std::string Table::indexKey(int row, int field) const {
    const Field& f = fields_[std::size_t(field)];
    if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
        std::int64_t u;
        int sc;
        const std::string_view b = bytes(row, field);
        if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return {};
        // All figures are written with the same number of decimals, so 5 and 5.00 get one key.
        // findFirst for a Decimal must build its key in the same way.
        return Decimal(u, sc).toString(Decimal::kMaxScale);
    }
    return std::string(key(row, field));
}

// Returns the lookup for a column, building it if there is none. This changes indexes_ even though
// the method is const, so threads searching the same table need the lookup built beforehand. The
// reference holds until the lookup is dropped.
const Table::KeyIndex& Table::indexFor(int field) const {
    auto it = indexes_.find(field);
    if (it != indexes_.end()) return it->second;
    KeyIndex& idx = indexes_[field];
    idx.next.assign(std::size_t(rows_), -1);
    idx.head.reserve(std::size_t(rows_));
    // Runs from the last row to the first, so head ends at the lowest row and next leads upwards.
    // For a key in rows 2, 5 and 9, head is 2, next[2] is 5, next[5] is 9 and next[9] is -1.
    for (int r = rows_ - 1; r >= 0; --r) {
        std::string k = indexKey(r, field);
        // Rows without a key are left out, so they cannot be found by searching for an empty one.
        if (k.empty()) continue;
        auto [h, inserted] = idx.head.try_emplace(std::move(k), r);
        if (!inserted) {
            idx.next[std::size_t(r)] = h->second;
            h->second = r;
        }
    }
    return idx;
}

void Table::touched(int row, int field, bool wasBlank) {
    if (indexes_.empty()) return;
    auto it = indexes_.find(field);
    if (it == indexes_.end()) return;
    // Filling the key of the last row (the usual append-then-set) extends the lookup in
    // place; any other change of a key rebuilds it when next used.
    if (!wasBlank || row != rows_ - 1) {
        indexes_.erase(it);
        return;
    }
    KeyIndex& idx = it->second;
    std::string k = indexKey(row, field);
    if (k.empty()) return;
    auto [h, inserted] = idx.head.try_emplace(std::move(k), row);
    if (!inserted) {
        int r = h->second;
        while (idx.next[std::size_t(r)] >= 0) r = idx.next[std::size_t(r)];
        idx.next[std::size_t(r)] = row;
    }
}

void Table::dropIndexes() { indexes_.clear(); }

int Table::findFirst(int field, QStringView key, bool includeDeleted) const {
    if (field < 0 || field >= fieldCount()) return -1;
    const Field& f = fields_[std::size_t(field)];
    if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
        // Number columns are searched by value, so the text 5 also finds 5.00; text that is not a
        // number finds nothing.
        const auto d = Decimal::parse(key.trimmed().toString().toStdString());
        return d ? findFirst(field, *d, includeDeleted) : -1;
    }
    std::string enc;
    // Text that cannot be written in GBK cannot be stored in the table either, so there is nothing
    // to find.
    if (!gbk::encode(key, enc)) return -1;
    return findFirstBytes(field, enc, includeDeleted);
}

int Table::findFirstBytes(int field, std::string_view key, bool includeDeleted) const {
    if (field < 0 || field >= fieldCount()) return -1;
    const Field& f = fields_[std::size_t(field)];
    if (f.type != FieldType::Char) return findFirst(field, gbk::decode(key), includeDeleted);
    const std::string k(trimBytes(key));
    // An empty key matches no row, in line with indexFor leaving such rows out.
    if (k.empty()) return -1;
    const KeyIndex& idx = indexFor(field);
    auto it = idx.head.find(k);
    if (it == idx.head.end()) return -1;
    // The chain ascends, so the first row accepted is the lowest one. Deleted rows are tested here
    // because marking a row does not change the lookup.
    for (int r = it->second; r >= 0; r = idx.next[std::size_t(r)]) {
        if (includeDeleted || !isDeleted(r)) return r;
    }
    return -1;
}

int Table::findFirst(int field, const Decimal& key, bool includeDeleted) const {
    if (field < 0 || field >= fieldCount()) return -1;
    const KeyIndex& idx = indexFor(field);
    auto it = idx.head.find(key.toString(Decimal::kMaxScale));
    if (it == idx.head.end()) return -1;
    for (int r = it->second; r >= 0; r = idx.next[std::size_t(r)]) {
        if (includeDeleted || !isDeleted(r)) return r;
    }
    return -1;
}

// Compares two codes without surrounding spaces but with letter case. Two empty codes are not the
// same, so rows that both lack a code are not matched to each other.
bool sameCode(QStringView a, QStringView b) {
    const QStringView x = a.trimmed();
    return !x.isEmpty() && x == b.trimmed();
}

} // namespace tess

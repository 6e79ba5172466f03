#include "store/tablestream.h"

#include "store/gbk.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

// The layout tablecodec.cpp documents.
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kFieldEnd = 0x0D;
constexpr char kFileEnd = 0x1A;

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

bool readAt(int fd, void* buf, std::size_t n, std::uint64_t at) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, off_t(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += std::size_t(r);
    }
    return true;
}

// The fields the header describes, taken only as Table::open takes them; nullopt at the first
// doubt.
std::optional<std::vector<Field>> fieldsOf(const unsigned char* h, int headerLength, int recordLength) {
    std::vector<Field> fields;
    int pos = kHeaderSize;
    int offset = 1;
    bool terminated = false;
    while (pos + kDescriptorSize <= headerLength || (pos < headerLength && h[pos] == kFieldEnd)) {
        if (h[pos] == kFieldEnd) {
            terminated = true;
            break;
        }
        const unsigned char* d = h + pos;
        int nameLen = 0;
        while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
        Field f;
        f.nameBytes.assign(reinterpret_cast<const char*>(d), std::size_t(nameLen));
        f.name = gbk::decode(f.nameBytes);
        if (f.name.trimmed().isEmpty() || f.name.contains(QChar(0xFFFD)) ||
            std::any_of(f.nameBytes.begin(), f.nameBytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return std::nullopt;
        for (const Field& other : fields) {
            if (other.name.compare(f.name, Qt::CaseInsensitive) == 0) return std::nullopt;
        }
        f.width = d[16];
        f.decimals = d[17];
        switch (char(d[11])) {
        case 'C':
        case 'c':
            f.type = FieldType::Char;
            f.width += f.decimals * 256;
            f.decimals = 0;
            break;
        case 'N':
        case 'n': f.type = FieldType::Numeric; break;
        case 'F':
        case 'f': f.type = FieldType::Float; break;
        case 'D':
        case 'd':
            f.type = FieldType::Date;
            f.decimals = 0;
            if (f.width != 8) return std::nullopt;
            break;
        case 'L':
        case 'l':
            f.type = FieldType::Logical;
            f.decimals = 0;
            if (f.width != 1) return std::nullopt;
            break;
        default: return std::nullopt;
        }
        if (f.width < 1) return std::nullopt;
        if ((f.type == FieldType::Numeric || f.type == FieldType::Float) &&
            (f.width > 20 || f.decimals > Decimal::kMaxScale || f.decimals >= f.width))
            return std::nullopt;
        f.offset = offset;
        offset += f.width;
        fields.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    if (!terminated || fields.empty() || offset != recordLength) return std::nullopt;
    return fields;
}

} // namespace

std::optional<TableStream> TableStream::open(const QString& path) {
    TableStream s;
    s.path_ = path;
    s.fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (s.fd_ < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(s.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    unsigned char head[kHeaderSize];
    if (fileSize < std::uint64_t(kHeaderSize + 1) || !readAt(s.fd_, head, kHeaderSize, 0)) return std::nullopt;
    const std::uint32_t declaredRows = le32(head + 4);
    s.headerLength_ = le16(head + 8);
    s.recordLength_ = le16(head + 10);
    if (s.headerLength_ < kHeaderSize + 1 || std::uint64_t(s.headerLength_) > fileSize || s.recordLength_ < 1) return std::nullopt;
    std::string header(std::size_t(s.headerLength_), '\0');
    if (!readAt(s.fd_, header.data(), header.size(), 0)) return std::nullopt;
    auto fields = fieldsOf(reinterpret_cast<const unsigned char*>(header.data()), s.headerLength_, s.recordLength_);
    if (!fields) return std::nullopt;
    s.fields_ = std::move(*fields);

    // The record count must be the one the file's size holds: a truncated file, or whole
    // records past the count, are damage Table::open reports.
    const std::uint64_t rl = std::uint64_t(s.recordLength_);
    const std::uint64_t need = std::uint64_t(s.headerLength_) + std::uint64_t(declaredRows) * rl;
    if (need > fileSize || declaredRows > std::uint32_t(std::numeric_limits<int>::max())) return std::nullopt;
    std::uint64_t rest = fileSize - need;
    unsigned char last = 0;
    if (rest > 0 && readAt(s.fd_, &last, 1, fileSize - 1) && last == static_cast<unsigned char>(kFileEnd)) --rest;
    if (rest >= rl) return std::nullopt;
    s.rows_ = declaredRows;
    ::posix_fadvise(s.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::optional<TableStream>(std::move(s));
}

TableStream::TableStream(TableStream&& o) noexcept
    : path_(std::move(o.path_)), fd_(o.fd_), fields_(std::move(o.fields_)), headerLength_(o.headerLength_),
      recordLength_(o.recordLength_), rows_(o.rows_) {
    o.fd_ = -1;
}

TableStream::~TableStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool TableStream::read(std::size_t first, std::size_t count, char* into) const {
    if (first > rows_ || count > rows_ - first) return false;
    const std::size_t rl = std::size_t(recordLength_);
    return readAt(fd_, into, count * rl, std::uint64_t(headerLength_) + std::uint64_t(first) * rl);
}

} // namespace tess

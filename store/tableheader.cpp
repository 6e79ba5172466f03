// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/tableheader.h"

#include "store/gbk.h"
#include "store/tablebytes.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace tess::tableheader {

using tablebytes::sysError;

namespace {

constexpr unsigned char kCodePage936 = 0x7A; // language driver byte for GBK

// Puts the low byte first whatever the host's byte order, so 129 is stored as 0x81 0x00. Bits
// above the sixteenth are dropped, so callers must keep lengths to 65535 or less.
void put16(char* p, std::uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void put32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

// Builds the whole header in memory, in the layout that read() takes apart. The row count goes in
// as given: TableFileWriter passes 0 at first and overwrites bytes 4 to 7 once its rows are
// written.
std::string write(const std::vector<Field>& fields, int recordLength, std::uint32_t rows) {
    const int n = int(fields.size());
    // The extra byte is the end mark after the descriptors: three fields give 32 + 3×32 + 1 = 129.
    const int headerLength = kHeaderSize + n * kDescriptorSize + 1;
    // Starting from zeros fills the reserved bytes and the NUL padding behind short names, which
    // the code below leaves untouched.
    std::string h(std::size_t(headerLength), '\0');
    const QDate today = QDate::currentDate();
    h[0] = 0x03;
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    put32(&h[4], rows);
    put16(&h[8], std::uint32_t(headerLength));
    put16(&h[10], std::uint32_t(recordLength));
    // read() does not look at this byte: it decodes names as GBK whatever a file holds here.
    h[29] = char(kCodePage936);
    for (int i = 0; i < n; ++i) {
        const Field& f = fields[std::size_t(i)];
        char* d = &h[std::size_t(kHeaderSize + i * kDescriptorSize)];
        // The name as it was read: up to 11 bytes, NUL-padded.
        std::memcpy(d, f.nameBytes.data(), std::min<std::size_t>(f.nameBytes.size(), 11));
        d[11] = static_cast<char>(f.type);
        // A text width of 300 is split into 44 in byte 16 and 1 in byte 17; read() joins them
        // again as 44 + 1×256.
        if (f.type == FieldType::Char) {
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

// Takes the fixed 32 bytes first, to learn the header length, then the whole header, then one
// descriptor after another, and last compares the row count with the file size. The first rule
// broken ends it with no value and the reason in `why`. Bytes come through `readAt`, so a mapped
// file and a plain descriptor are parsed alike.
std::optional<Header> read(const ReadAt& readAt, std::uint64_t fileSize, QString* why) {
    auto fail = [&](const QString& reason) {
        if (why) *why = reason;
        return std::optional<Header>();
    };
    if (fileSize < std::uint64_t(kHeaderSize + 1))
        return fail(QStringLiteral("不是 dBase 表或已损坏（文件只有 %1 字节）").arg(fileSize));
    unsigned char head[kHeaderSize];
    if (!readAt(head, kHeaderSize, 0)) return fail(QStringLiteral("无法读取表头：%1").arg(sysError()));

    const std::uint32_t declaredRows = le32(head + 4);
    const int headerLength = le16(head + 8);
    const int recordLength = le16(head + 10);
    // The upper bound also keeps the later subtractions of the header length from the file size
    // from wrapping below zero.
    if (headerLength < kHeaderSize + 1 || std::uint64_t(headerLength) > fileSize)
        return fail(QStringLiteral("表头长度 %1 与文件长度 %2 不符，文件已损坏").arg(headerLength).arg(fileSize));
    // The record length is a divisor further down, so zero has to be refused before that.
    if (recordLength < 1) return fail(QStringLiteral("记录长度为 0，文件已损坏"));

    std::string header(std::size_t(headerLength), '\0');
    if (!readAt(header.data(), header.size(), 0)) return fail(QStringLiteral("无法读取表头：%1").arg(sysError()));
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());

    Header out;
    int pos = kHeaderSize;
    // Byte 0 of a record is the delete mark, so the first field starts at 1. After the loop this
    // is the record length that the fields add up to.
    int offset = 1;
    bool terminated = false;
    while (pos < headerLength) {
        // Bytes between this mark and the header length are ignored; the rows start at the header
        // length, not right after the mark.
        if (h[pos] == kFieldEnd) {
            terminated = true;
            break;
        }
        // Too few bytes are left for a descriptor. Leaving here keeps the reads through `d` inside
        // the buffer, and the missing end mark then refuses the file.
        if (pos + kDescriptorSize > headerLength) break;
        const unsigned char* d = h + pos;
        int nameLen = 0;
        while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
        Field f;
        // The raw bytes are kept beside the decoded name so that write() can put back the same
        // ones.
        f.nameBytes.assign(reinterpret_cast<const char*>(d), std::size_t(nameLen));
        f.name = gbk::decode(f.nameBytes);
        const char type = char(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        const QString fieldLabel = QStringLiteral("字段“%1”").arg(f.name);
        if (f.name.trimmed().isEmpty())
            return fail(QStringLiteral("第 %1 个字段没有名字，文件已损坏").arg(out.fields.size() + 1));
        // A garbled name would hide its column from every reader looking for it by name.
        const bool garbled =
            f.name.contains(QChar(0xFFFD)) || std::any_of(f.nameBytes.begin(), f.nameBytes.end(),
                                                          [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        if (garbled) return fail(QStringLiteral("第 %1 个字段的名字无法识别，文件已损坏").arg(out.fields.size() + 1));
        // Case is ignored, so "Code" and "CODE" in one table count as the same name.
        for (const Field& other : out.fields) {
            if (other.name.compare(f.name, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("字段名“%1”重复，文件已损坏").arg(f.name));
        }
        switch (type) {
        case 'C':
        case 'c':
            f.type = FieldType::Char;
            // Wide text fields keep the high byte of the width in the decimals byte.
            f.width += f.decimals * 256;
            // The byte has been counted into the width, so it must not also stand as a number of
            // decimals.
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
            f.decimals = 0; // dates and logicals have none, whatever the byte holds
            break;
        case 'L':
        case 'l':
            f.type = FieldType::Logical;
            f.decimals = 0;
            break;
        default:
            return fail(QStringLiteral("%1 的类型“%2”本程序不支持（只支持 C、N、F、D、L）")
                            .arg(fieldLabel, QString::fromLatin1(&type, 1).toHtmlEscaped()));
        }
        if (f.width < 1) return fail(QStringLiteral("%1 的宽度为 0，文件已损坏").arg(fieldLabel));
        // Twenty bytes hold the longest figure the value check accepts: 18 digits, a sign and a
        // point.
        if ((f.type == FieldType::Numeric || f.type == FieldType::Float) &&
            (f.width > 20 || f.decimals > Decimal::kMaxScale || f.decimals >= f.width))
            return fail(QStringLiteral("%1 的宽度 %2 或小数位 %3 无效").arg(fieldLabel).arg(f.width).arg(f.decimals));
        if (f.type == FieldType::Date && f.width != 8)
            return fail(QStringLiteral("%1 的日期宽度不是 8").arg(fieldLabel));
        if (f.type == FieldType::Logical && f.width != 1)
            return fail(QStringLiteral("%1 的逻辑宽度不是 1").arg(fieldLabel));
        f.offset = offset;
        offset += f.width;
        out.fields.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    if (!terminated) return fail(QStringLiteral("表头长度 %1 与字段说明不符，文件已损坏").arg(headerLength));
    if (out.fields.empty()) return fail(QStringLiteral("表中没有字段，文件已损坏"));
    // Fields of width 10, 8 and 8 need a record length of 1 + 10 + 8 + 8 = 27. With the two equal,
    // each field's offset plus width stays inside its record, which readers of the rows rely on.
    if (offset != recordLength)
        return fail(QStringLiteral("记录长度 %1 与字段宽度之和 %2 不符，文件已损坏").arg(recordLength).arg(offset));

    // Worked out in 64 bits, because a 32-bit count times a 16-bit length can exceed 32 bits.
    const std::uint64_t need = std::uint64_t(headerLength) + std::uint64_t(declaredRows) * std::uint64_t(recordLength);
    if (need > fileSize) {
        // With a header of 129, records of 27 and 5 rows declared, 264 bytes are needed; a file of
        // 220 has room for (220 − 129) / 27 = 3.
        const std::uint64_t fit = (fileSize - std::uint64_t(headerLength)) / std::uint64_t(recordLength);
        return fail(QStringLiteral("文件不完整：表头记录数为 %1，文件只容得下 %2 条记录").arg(declaredRows).arg(fit));
    }
    // Whole records past the declared count would be dropped unseen, and lost when the table is
    // saved: the count is damaged. Only the end-of-file byte (and no whole record) may follow.
    {
        std::uint64_t rest = fileSize - need;
        unsigned char last = 0;
        // The end byte is not counted as row data: with records of 27, a tail of 27 bytes ending
        // in it counts as 26 and passes, while 27 other bytes are refused. A tail shorter than a
        // record is accepted, with or without the end byte.
        if (rest > 0 && readAt(&last, 1, fileSize - 1) && last == static_cast<unsigned char>(kFileEnd)) --rest;
        if (rest >= std::uint64_t(recordLength)) {
            const std::uint64_t fit = (fileSize - std::uint64_t(headerLength)) / std::uint64_t(recordLength);
            return fail(
                QStringLiteral("表头记录数为 %1，文件却容得下 %2 条记录，文件已损坏").arg(declaredRows).arg(fit));
        }
    }
    // Table keeps its row count as an int, so a larger count would not survive the conversion.
    if (declaredRows > std::uint32_t(std::numeric_limits<int>::max()))
        return fail(QStringLiteral("记录数 %1 过大，文件已损坏").arg(declaredRows));
    out.rows = declaredRows;
    out.headerLength = headerLength;
    out.recordLength = recordLength;
    return out;
}

} // namespace tess::tableheader

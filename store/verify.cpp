/*
 * Reads a table file whole and walks its raw bytes, without going through the Table class, so that
 * damage can be described instead of merely failing to open. table() works from the outside in:
 * file size, header lengths, field descriptors, then the records, collecting faults as text. It
 * stops early where later steps would rest on numbers already shown to be wrong. readable() judges
 * each value by its field's type letter, and tablesOf() joins the results for two folders.
 */
#include "store/verify.h"

#include "store/decimal.h"
#include "store/files.h"
#include "store/gbk.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdint>

namespace tess::verify {

namespace {

constexpr int kHeader = 32, kDescriptor = 32;
constexpr unsigned char kFieldEnd = 0x0D, kFileEnd = 0x1A;
// Faults of one kind are counted past this many, so a wrecked year file gives a page, not a book.
constexpr int kShownPerKind = 5;

// Assembled byte by byte, low byte first, so neither alignment nor the machine's byte order
// matters. The top byte is cast first because shifting an int by 24 could run into its sign bit.
std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
int le16(const unsigned char* p) { return p[0] | p[1] << 8; }

// The offset counts from the start of the record, where byte 0 is the deletion mark; the first
// field is therefore at 1.
struct FieldInfo {
    QString name;
    char type;
    int offset, width;
};

// An unset value is all spaces or NULs, or has no bytes at all, and counts as readable for numbers
// and dates.
bool blank(std::string_view b) {
    for (const char c : b)
        if (c != ' ' && c != '\0') return false;
    return true;
}

// Whether stored bytes read as a value of the field's type.
bool readable(char type, std::string_view b) {
    switch (type) {
    case 'N':
    case 'F': {
        if (blank(b)) return true;
        std::string_view s = b;
        while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
        // Exponents ("1.5E+3") are what other writers put in F fields.
        const std::size_t e = s.find_first_of("eE");
        // The two halves are checked apart: "1.5E+3" gives "1.5" for Decimal and "3" for the digit
        // test. "1E" fails because nothing follows the letter.
        if (e != std::string_view::npos) {
            if (!Decimal::parse(s.substr(0, e))) return false;
            std::string_view x = s.substr(e + 1);
            if (!x.empty() && (x.front() == '+' || x.front() == '-')) x.remove_prefix(1);
            if (x.empty()) return false;
            for (const char c : x)
                if (c < '0' || c > '9') return false;
            return true;
        }
        return Decimal::parse(s).has_value();
    }
    case 'D': {
        if (blank(b)) return true;
        if (b.size() != 8) return false;
        // Digits are required before converting, because toInt would let a sign or blank through.
        // QDate then rejects impossible days such as 20240230.
        for (const char c : b)
            if (c < '0' || c > '9') return false;
        const auto num = [&](int at, int n) { return QByteArray(b.data() + at, n).toInt(); };
        return QDate(num(0, 4), num(4, 2), num(6, 2)).isValid();
    }
    case 'L': return b.size() == 1 && QByteArray("TtFfYyNn? ").contains(b[0]);
    // U+FFFD is the Unicode replacement character; finding it in the decoded text marks the value
    // as unreadable.
    case 'C': return !gbk::decode(b).contains(QChar(0xFFFD));
    default: return true;  // a type we do not read: its bytes are kept as they are
    }
}

} // namespace

QStringList table(const QString& path) {
    const QString label = QDir::toNativeSeparators(path);
    QStringList faults;
    auto fault = [&](const QString& why) { faults << QStringLiteral("文件 %1：%2").arg(label, why); };
    QByteArray bytes;
    QString e;
    if (!readWholeFile(path, &bytes, &e)) {
        faults << e;
        return faults;
    }
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 size = bytes.size();
    // 33 bytes hold the fixed header and a terminator, so the fixed header reads below stay inside
    // the buffer.
    if (size < kHeader + 1) {
        fault(QStringLiteral("不是 dBase 表或已损坏（文件只有 %1 字节）").arg(size));
        return faults;
    }
    const std::uint32_t rows = le32(h + 4);
    const int headerLength = le16(h + 8), recordLength = le16(h + 10);
    // Bounding the header by the file size keeps the descriptor walk inside the bytes read.
    if (headerLength < kHeader + 1 || headerLength > size) {
        fault(QStringLiteral("表头长度 %1 与文件长度 %2 不符").arg(headerLength).arg(size));
        return faults;
    }
    // Field list, up to its terminator.
    std::vector<FieldInfo> fields;
    int pos = kHeader, offset = 1;
    bool terminated = false;
    while (pos < headerLength) {
        if (h[pos] == kFieldEnd) {
            terminated = true;
            break;
        }
        // A descriptor cut off by the header's end is not read; terminated stays false and is
        // reported below.
        if (pos + kDescriptor > headerLength) break;
        const unsigned char* d = h + pos;
        int n = 0;
        while (n < 11 && d[n] != 0) ++n;
        fields.push_back({gbk::decode(std::string_view(reinterpret_cast<const char*>(d), std::size_t(n))).trimmed(),
                          char(d[11]), offset, int(d[16])});
        offset += d[16];
        pos += kDescriptor;
    }
    if (!terminated) fault(QStringLiteral("字段表缺少结束符"));
    if (fields.empty()) fault(QStringLiteral("没有字段"));
    // The sum includes the deletion mark: widths 10 and 8 need a record length of 19.
    if (offset != recordLength)
        fault(QStringLiteral("记录长度 %1 与字段宽度之和 %2 不符").arg(recordLength).arg(offset));
    QSet<QString> seen;
    for (const FieldInfo& f : fields) {
        // Names differing only in case are duplicates, matching the lookup in Table::fieldIndex.
        const QString key = f.name.toUpper();
        if (f.name.isEmpty()) fault(QStringLiteral("有字段没有名字"));
        else if (seen.contains(key)) fault(QStringLiteral("字段名“%1”重复").arg(f.name));
        seen.insert(key);
    }
    // Past this point the code divides by the record length and reads each field at its offset, so
    // both must agree. A bad or repeated name alone doesn't stop the check.
    if (recordLength < 1 || offset != recordLength || !terminated) return faults;

    // The records the header declares against what the file holds.
    const qint64 body = size - headerLength;
    const qint64 declared = qint64(rows) * recordLength;
    const qint64 whole = body / recordLength;
    // With 10 records of 50 bytes declared, 430 bytes hold only 8 whole records. Exactly 500
    // passes, as does 501 if the last byte is the end mark; anything longer is reported as
    // surplus.
    if (body < declared) {
        fault(QStringLiteral("表头记录数 %1，文件只容 %2 条记录（文件被截短）").arg(rows).arg(whole));
    } else if (body > declared + 1 || (body == declared + 1 && h[size - 1] != kFileEnd)) {
        fault(QStringLiteral("表头记录数 %1，文件中有 %2 条记录的数据").arg(rows).arg(whole));
    }
    // Every value of the records that are there.
    const qint64 present = std::min<qint64>(rows, whole);
    int badMarks = 0;
    std::vector<int> badValues(fields.size());
    for (qint64 r = 0; r < present; ++r) {
        const char* rec = bytes.constData() + headerLength + r * recordLength;
        // The counter comes last in the condition, so it rises for bad marks alone and keeps
        // rising after the messages stop. Seven bad marks give five lines and a closing line for
        // the other 2.
        if (rec[0] != ' ' && rec[0] != '*' && ++badMarks <= kShownPerKind)
            fault(QStringLiteral("第 %1 条记录的删除标记无法识别").arg(r + 1));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldInfo& f = fields[i];
            if (readable(f.type, std::string_view(rec + f.offset, std::size_t(f.width)))) continue;
            if (++badValues[i] <= kShownPerKind)
                fault(QStringLiteral("第 %1 条记录的字段“%2”的值无法读取").arg(r + 1).arg(f.name));
        }
    }
    if (badMarks > kShownPerKind) fault(QStringLiteral("另有 %1 条记录的删除标记无法识别").arg(badMarks - kShownPerKind));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (badValues[i] > kShownPerKind)
            fault(QStringLiteral("字段“%1”另有 %2 个值无法读取").arg(fields[i].name).arg(badValues[i] - kShownPerKind));
    }
    return faults;
}

QStringList tablesOf(const AppDir& dir) {
    QStringList faults;
    for (const QString& folder : {dir.root(), dir.data()}) {
        const QDir d(folder);
        // QDir::System adds entries that aren't regular files, such as broken links, so those are
        // handed to table() too.
        for (const QString& name : d.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive)) continue;
            faults << table(d.filePath(name));
        }
    }
    return faults;
}

} // namespace tess::verify

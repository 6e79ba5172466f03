// SPDX-License-Identifier: GPL-3.0-or-later
// Typed values: reading a field's bytes as text, number, date or logical, and laying a value
// out as the field stores it, with width and code-page checks.

#include "store/table.h"
#include "store/messages.h"

#include "store/gbk.h"
#include "store/parallel.h"
#include "store/tablebytes.h"

#include <algorithm>
#include <cstring>

namespace tess {

using namespace tablebytes;

// ---------------------------------------------------------------- values

int Table::fieldIndex(QStringView name) const {
    // Only the name asked for is trimmed, not the stored ones. If two fields differ only in case,
    // the first one wins.
    const QStringView n = name.trimmed();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (QStringView(fields_[i].name).compare(n, Qt::CaseInsensitive) == 0) return int(i);
    }
    return -1;
}

int Table::need(QStringView field, QString* error) const {
    const int f = fieldIndex(field);
    if (f < 0 && error) *error = QStringLiteral("表 %1 没有字段“%2”").arg(fileLabel(path_), field.toString());
    return f;
}

bool Table::checkRowField(int row, int field, QString* error) const {
    if (field < 0 || field >= fieldCount()) {
        // A -1 from need() may be passed straight on with the same error string. Its message names
        // the field, so it is kept rather than replaced by this vaguer one.
        if (error && error->isEmpty()) *error = QStringLiteral("表 %1 没有这个字段").arg(fileLabel(path_));
        return false;
    }
    if (row < 0 || row >= rows_) {
        if (error) *error = QStringLiteral("表 %1 没有第 %2 行").arg(fileLabel(path_)).arg(row + 1);
        return false;
    }
    return true;
}

// Indexes fields_ without a test, so call it only once the field number is known to be in range.
QString Table::where(int field) const {
    return QStringLiteral("表 %1 的字段“%2”").arg(fileLabel(path_), fields_[std::size_t(field)].name);
}

QString Table::text(int row, int field) const {
    // Padding is taken off before decoding. This cannot split a character, since the second byte
    // of a GBK pair is never a blank or NUL.
    std::string_view b = bytes(row, field);
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
    return gbk::decode(b);
}

// Text that is no number gives a default Decimal with no sign of the failure; a caller that must
// tell the two apart has to parse for itself.
Decimal Table::charNumber(std::string_view b) {
    auto d = Decimal::parse(b);
    return d ? *d : Decimal();
}

QDate Table::date(int row, int field) const {
    const std::string_view b = bytes(row, field);
    // parseDateBytes() is given only a pointer, so the length has to be settled here.
    if (b.size() != 8) return {};
    QDate d;
    return parseDateBytes(b.data(), &d) ? d : QDate();
}

bool Table::logical(int row, int field) const {
    const std::string_view b = bytes(row, field);
    if (b.empty()) return false;
    const char c = b[0];
    // Blank and unknown letters count as false here, while display() shows them as empty and so
    // keeps them apart from a stored F.
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

QString Table::display(int row, int field) const {
    if (field < 0 || field >= fieldCount()) return {};
    const Field& f = fields_[std::size_t(field)];
    const std::string_view b = bytes(row, field);
    switch (f.type) {
    case FieldType::Char:
        return text(row, field);
    case FieldType::Numeric:
    case FieldType::Float: {
        std::int64_t u;
        int sc;
        if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return {};
        // The field's decimals are a minimum: in a field with two, "12.5" shows as 12.50, but a
        // stored "12.345" keeps all three.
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

// The setters for single values end here. The value is left-aligned and filled up with blanks, so
// an empty one blanks the field. Anything past the width is cut without a word, which is why
// callers check the length first. The value must not point into this same field, because the field
// is blanked before the copy.
bool Table::writeBytes(int row, int field, std::string_view value) {
    const Field& f = fields_[std::size_t(field)];
    char* p = rec(row) + f.offset;
    // Has to be read before the memset wipes the old content. Without indexes the scan is skipped
    // and the flag stays false.
    const bool wasBlank = !indexes_.empty() && isBlank(p, f.width);
    std::memset(p, ' ', std::size_t(f.width));
    std::memcpy(p, value.data(), std::min<std::size_t>(value.size(), std::size_t(f.width)));
    // Read before written, so threads setting rows side by side do not fight over the flag.
    if (!modified_.load(std::memory_order_relaxed)) modified_.store(true, std::memory_order_relaxed);
    touched(row, field, wasBlank);
    changed(row);
    return true;
}

bool Table::setText(int row, int field, QStringView value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    // setFromText() sends only Char fields back here, so the two cannot call each other in a
    // circle.
    if (f.type != FieldType::Char) return setFromText(row, field, value, error);
    // A NUL would end the text for every reader (a code cut short), and no other control
    // character belongs in a code or a name.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        if (u < 0x20 || u == 0x7F) {
            if (error)
                *error = QStringLiteral("%1：文字“%2”的第 %3 个字符是不可见的控制字符，不能保存")
                             .arg(where(field), quoted(value))
                             .arg(i + 1);
            return false;
        }
    }
    std::string enc;
    QChar bad;
    if (!gbk::encode(value, enc, &bad)) {
        if (error)
            *error = QStringLiteral("%1：文字“%2”中的字符“%3”无法保存（不在 GBK 字符集中）")
                         .arg(where(field), quoted(value), bad);
        return false;
    }
    // Only blanks beyond the width are dropped, as padding would put the others back anyway: "AB"
    // with two blanks fits a width of 3, but "ABCD" does not.
    std::size_t used = enc.size();
    while (used > std::size_t(f.width) && enc[used - 1] == ' ') --used;
    if (used > std::size_t(f.width)) {
        if (error)
            *error = QStringLiteral("%1：文字“%2”占 %3 个字节，超出字段宽度 %4（一个汉字占两个字节）")
                         .arg(where(field), quoted(value))
                         .arg(enc.size())
                         .arg(f.width);
        return false;
    }
    enc.resize(used);
    return writeBytes(row, field, enc);
}

// Fills exactly the field's width at out on success and leaves out untouched on failure. The field
// number must be in range already, as it is used before any test.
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
        // Negating as unsigned also gives the right magnitude for the lowest value, where a signed
        // negation would overflow.
        unsigned long long mag =
            neg ? 0ULL - static_cast<unsigned long long>(r->units()) : static_cast<unsigned long long>(r->units());
        char* end = buf + sizeof buf;
        char* p = end;
        int digits = 0;
        // The loop runs until a digit stands before the point, even for small values. With two
        // decimals, -5 units give 5, 0, then the point and another 0; the sign follows, and
        // "-0.05" sits behind three blanks in a field of width 8.
        do {
            if (f.decimals > 0 && digits == f.decimals) *--p = '.';
            *--p = char('0' + mag % 10);
            mag /= 10;
            ++digits;
        } while (mag > 0 || digits <= f.decimals);
        if (neg) *--p = '-';
        const int len = int(end - p);
        // A figure too long for the field falls through to the same message as one that could not
        // be rescaled; it is never shortened.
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

bool Table::setNumber(int row, int field, const Decimal& value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    // In a Char field the number is stored as text, left-aligned and with the value's own
    // decimals, since such a field has no layout for figures.
    if (f.type == FieldType::Char) return setText(row, field, QString::fromStdString(value.toString()), error);
    char out[32];
    if (!layOutNumber(field, value, out, error)) return false;
    return writeBytes(row, field, std::string_view(out, std::size_t(f.width)));
}

// Gives the bytes setNumber() would store in a numeric field without touching a row, so one result
// can be written to many rows through setFormatted().
std::optional<std::string> Table::formatNumber(int field, const Decimal& value, QString* error) const {
    if (field < 0 || field >= fieldCount()) {
        if (error) *error = QStringLiteral("表 %1 没有这个字段").arg(fileLabel(path_));
        return std::nullopt;
    }
    std::string out(std::size_t(fields_[std::size_t(field)].width), ' ');
    if (!layOutNumber(field, value, out.data(), error)) return std::nullopt;
    return out;
}

bool Table::setFormatted(int row, int field, std::string_view bytes, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    // Only the type and the length are tested, not the content. The bytes should come from
    // formatNumber() for a field of the same width and decimals; one with other decimals would
    // pass this test too.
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
        // An invalid QDate turns into an empty string, so it blanks a Char field just as it blanks
        // a Date field below.
        if (f.type == FieldType::Char) return setText(row, field, value.toString(QStringLiteral("yyyyMMdd")), error);
        if (error) *error = QStringLiteral("%1 不是日期字段").arg(where(field));
        return false;
    }
    if (!value.isValid()) return writeBytes(row, field, {});
    // Outside this range the year does not fit four digits, and the text would not be the eight
    // bytes that date() reads.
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

bool Table::setFromText(int row, int field, QStringView value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    const QString v = value.trimmed().toString();
    switch (f.type) {
    case FieldType::Char:
        // Char gets the text as it came, not the trimmed copy, so leading blanks are kept.
        return setText(row, field, value, error);
    case FieldType::Numeric:
    case FieldType::Float: {
        // Empty text stores a zero in a numeric field, whereas it blanks a date or a logical.
        if (v.isEmpty()) return setNumber(row, field, Decimal(0, f.decimals), error);
        const auto d = Decimal::parse(v.toStdString());
        if (!d) {
            if (error) *error = QStringLiteral("%1：“%2”不是数值").arg(where(field), quoted(v));
            return false;
        }
        return setNumber(row, field, *d, error);
    }
    case FieldType::Date: {
        if (v.isEmpty()) return setDate(row, field, QDate(), error);
        // Accepts the form display() gives as well as the stored one, so shown dates can be read
        // back.
        QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
        if (!d.isValid()) {
            if (error) *error = QStringLiteral("%1：“%2”不是日期").arg(where(field), quoted(v));
            return false;
        }
        return setDate(row, field, d, error);
    }
    case FieldType::Logical: {
        if (v.isEmpty()) {
            setBlank(row, field);
            return true;
        }
        // Only the first letter decides: "yes" and "true" store T, "no" stores F.
        const QChar c = v[0].toUpper();
        if (c == QLatin1Char('T') || c == QLatin1Char('Y')) return setLogical(row, field, true, error);
        if (c == QLatin1Char('F') || c == QLatin1Char('N')) return setLogical(row, field, false, error);
        if (error) *error = QStringLiteral("%1：“%2”不是逻辑值").arg(where(field), quoted(v));
        return false;
    }
    }
    return false;
}

bool Table::setBytes(int row, int field, std::string_view value, QString* error) {
    if (!checkRowField(row, field, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    // Other types go through text, so they get the same parsing and checks as typed input. Char
    // bytes are stored as given, without setText()'s tests for control characters and the code
    // page.
    if (f.type != FieldType::Char) return setText(row, field, gbk::decode(value), error);
    while (value.size() > std::size_t(f.width) && value.back() == ' ') value.remove_suffix(1);
    if (value.size() > std::size_t(f.width)) {
        if (error)
            *error = QStringLiteral("%1：文字“%2”超出字段宽度 %3")
                         .arg(where(field), quoted(gbk::decode(value)))
                         .arg(f.width);
        return false;
    }
    return writeBytes(row, field, value);
}

bool Table::setNumberAll(int field, const Decimal& value, QString* error) {
    // An empty table succeeds before the field is even looked at.
    if (rows_ == 0) return true;
    // Row 0 goes through every check and is laid out once; if it fails, no other row has been
    // touched.
    if (!setNumber(0, field, value, error)) return false;
    const Field& f = fields_[std::size_t(field)];
    const char* first = rec(0) + f.offset;
    // Runs on the calling thread, before the slices start, and only when watch_ is set. It begins
    // at 1 because writeBytes() has already reported row 0.
    for (int r = 1; watch_ && r < rows_; ++r) changed(r);
    // Large tables are filled in slices side by side; row 0 already holds the value.
    parallelFor(std::size_t(rows_), kRowCopy, [&](std::size_t from, std::size_t to) {
        // Row 0 is the source all slices read, so the slice holding it starts at 1 and nobody
        // writes to it meanwhile.
        for (std::size_t r = std::max<std::size_t>(from, 1); r < to; ++r)
            std::memcpy(rec(int(r)) + f.offset, first, std::size_t(f.width));
    });
    // The copies above bypass touched(), so an index on this field would still hold the old
    // values; it is dropped whole.
    indexes_.erase(field);
    return true;
}

void Table::setBlank(int row, int field) {
    // A row or field out of range is ignored silently, as there is no way to report it.
    if (!checkRowField(row, field, nullptr)) return;
    writeBytes(row, field, {});
}
bool sameCode(QStringView a, QStringView b) {
    const QStringView x = a.trimmed();
    // Two empty codes do not count as the same. Outer blanks are ignored but case is not: " A1 "
    // equals "A1", while "a1" does not.
    return !x.isEmpty() && x == b.trimmed();
}
} // namespace tess

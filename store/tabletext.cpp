// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/tabletext.h"

namespace tess {

// Prints decimals and table values as bytes into buffers the caller has sized. writeDecimal()
// collects digits from the last to the first and then emits them reversed: -5 units at scale 2
// become 5, 0, 0 and come out as "-0.05". The append functions wrap the pointer-based writers for
// strings.
char* writeDecimal(const Decimal& value, char* out) {
    const bool neg = value.units() < 0;
    // Magnitude as unsigned so the most negative value prints too.
    unsigned long long mag =
        neg ? 0ULL - static_cast<unsigned long long>(value.units()) : static_cast<unsigned long long>(value.units());
    const int scale = value.scale();
    char digits[32];
    int n = 0;
    do {
        digits[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    while (n <= scale && n < 31) digits[n++] = '0';
    if (neg) *out++ = '-';
    for (int i = n - 1; i >= 0; --i) {
        *out++ = digits[i];
        if (i == scale && scale > 0) *out++ = '.';
    }
    return out;
}

void appendDecimal(const Decimal& value, std::string& out) {
    char buf[40];
    out.append(buf, std::size_t(writeDecimal(value, buf) - buf));
}

int displayBytes(const Field& f) {
    switch (f.type) {
    case FieldType::Char:
        // Leaves room for every stored byte to become a three-byte UTF-8 character.
        return 3 * f.width;
    case FieldType::Numeric:
    case FieldType::Float:
        return 40;
    case FieldType::Date:
        return 10;
    case FieldType::Logical:
        return 1;
    }
    return 0;
}

char* writeNumberParsed(const Field& f, const char* b, char* out) {
    std::int64_t u;
    int sc;
    if (parseNumber(b, f.width, &u, &sc) != NumParse::Ok) return nullptr;
    const Decimal d(u, sc);
    // At least the field's decimals; a value that cannot take them keeps its own.
    if (sc < f.decimals) {
        // writeDecimal() stops padding at 31 digits, so a scale of 31 or more could lose its
        // point.
        if (const auto r = d.rescaled(f.decimals); r && r->scale() < 31) return writeDecimal(*r, out);
    }
    return writeDecimal(d, out);
}

char* writeDisplay(const Table& t, int row, int field, char* out) {
    if (field < 0 || field >= t.fieldCount()) return out;
    const std::string_view b = t.bytes(row, field);
    if (b.empty()) return out;
    char* end = writeDisplay(t.fields()[std::size_t(field)], b.data(), out);
    // A damaged value comes back as nullptr and is shown as empty here, so appendDisplay() can
    // always subtract pointers.
    return end ? end : out;
}

void appendDisplay(const Table& t, int row, int field, std::string& out) {
    if (field < 0 || field >= t.fieldCount()) return;
    const std::size_t at = out.size();
    // Grown to the upper bound first and cut to the real end afterwards; data() is taken after
    // this because growing may move the string.
    out.resize(at + std::size_t(displayBytes(t.fields()[std::size_t(field)])));
    char* end = writeDisplay(t, row, field, out.data() + at);
    out.resize(std::size_t(end - out.data()));
}

} // namespace tess

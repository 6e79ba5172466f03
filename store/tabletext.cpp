#include "store/tabletext.h"

#include "store/gbk.h"

namespace tess {

char* writeDecimal(const Decimal& value, char* out) {
    const bool neg = value.units() < 0;
    // Magnitude as unsigned so the most negative value prints too.
    unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(value.units())
                                 : static_cast<unsigned long long>(value.units());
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
    case FieldType::Char: return 3 * f.width;
    case FieldType::Numeric:
    case FieldType::Float: return 40;
    case FieldType::Date: return 10;
    case FieldType::Logical: return 1;
    }
    return 0;
}

char* writeDisplay(const Table& t, int row, int field, char* out) {
    if (field < 0 || field >= t.fieldCount()) return out;
    const Field& f = t.fields()[std::size_t(field)];
    std::string_view b = t.bytes(row, field);
    switch (f.type) {
    case FieldType::Char:
        // As text(): trailing padding removed.
        while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
        return gbk::writeUtf8(b, out);
    case FieldType::Numeric:
    case FieldType::Float: {
        std::int64_t u;
        int sc;
        if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return out;
        const Decimal d(u, sc);
        // At least the field's decimals; a value that cannot take them keeps its own.
        if (sc < f.decimals) {
            if (const auto r = d.rescaled(f.decimals); r && r->scale() < 31) return writeDecimal(*r, out);
        }
        return writeDecimal(d, out);
    }
    case FieldType::Date: {
        // A valid date is its own digits with dashes put in.
        if (!t.date(row, field).isValid()) return out;
        const char* p = b.data();
        const char s[10] = {p[0], p[1], p[2], p[3], '-', p[4], p[5], '-', p[6], p[7]};
        for (char ch : s) *out++ = ch;
        return out;
    }
    case FieldType::Logical: {
        const char c = b.empty() ? ' ' : b[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') *out++ = 'T';
        else if (c == 'F' || c == 'f' || c == 'N' || c == 'n') *out++ = 'F';
        return out;
    }
    }
    return out;
}

void appendDisplay(const Table& t, int row, int field, std::string& out) {
    if (field < 0 || field >= t.fieldCount()) return;
    const std::size_t at = out.size();
    out.resize(at + std::size_t(displayBytes(t.fields()[std::size_t(field)])));
    char* end = writeDisplay(t, row, field, out.data() + at);
    out.resize(std::size_t(end - out.data()));
}

} // namespace tess

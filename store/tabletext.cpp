#include "store/tabletext.h"

#include "store/gbk.h"

namespace tess {

void appendDecimal(const Decimal& value, std::string& out) {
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
    while (n <= scale) digits[n++] = '0';
    if (neg) out.push_back('-');
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        if (i == scale && scale > 0) out.push_back('.');
    }
}

void appendDisplay(const Table& t, int row, int field, std::string& out) {
    if (field < 0 || field >= t.fieldCount()) return;
    const Field& f = t.fields()[std::size_t(field)];
    std::string_view b = t.bytes(row, field);
    switch (f.type) {
    case FieldType::Char:
        // As text(): trailing padding removed.
        while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
        gbk::appendUtf8(b, out);
        return;
    case FieldType::Numeric:
    case FieldType::Float: {
        std::int64_t u;
        int sc;
        if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return;
        const Decimal d(u, sc);
        // At least the field's decimals; a value that cannot take them keeps its own.
        if (sc < f.decimals) {
            if (const auto r = d.rescaled(f.decimals)) {
                appendDecimal(*r, out);
                return;
            }
        }
        appendDecimal(d, out);
        return;
    }
    case FieldType::Date: {
        // A valid date is its own digits with dashes put in.
        if (!t.date(row, field).isValid()) return;
        out.append(b.data(), 4);
        out.push_back('-');
        out.append(b.data() + 4, 2);
        out.push_back('-');
        out.append(b.data() + 6, 2);
        return;
    }
    case FieldType::Logical: {
        const char c = b.empty() ? ' ' : b[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') out.push_back('T');
        else if (c == 'F' || c == 'f' || c == 'N' || c == 'n') out.push_back('F');
        return;
    }
    }
}

} // namespace tess

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Field values as UTF-8 bytes, for output that goes out as bytes (dumps): what
// Table::display() gives, without a QString per value.

#include "store/gbk.h"
#include "store/table.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace tess {

// Appends display(row, field).toUtf8() to `out`.
void appendDisplay(const Table& t, int row, int field, std::string& out);
// The same into `out`, which has room for displayBytes(field); returns the end.
char* writeDisplay(const Table& t, int row, int field, char* out);
// The same from a field's stored bytes (its full width at `bytes`), for records read straight
// from a file; nullptr when they are no value of the field's type (a damaged figure or date:
// what opening the table refuses). With `special`, also tells whether the value may hold a
// control byte or a backslash (what text output escapes); false means it holds none. Inline,
// below: it runs once per value of a dump.
inline char* writeDisplay(const Field& field, const char* bytes, char* out, bool* special = nullptr);
// The most bytes writeDisplay can give for the field.
int displayBytes(const Field& field);

// Appends a number with exactly its scale's decimals ("-12.50"), as Decimal::toString() does.
void appendDecimal(const Decimal& value, std::string& out);
// The same into `out` (room for 32 bytes); returns the end.
char* writeDecimal(const Decimal& value, char* out);

// ---------------------------------------------------------------- inline parts of writeDisplay

// A figure parsed and printed by value: what the shortcut below leaves.
char* writeNumberParsed(const Field& field, const char* bytes, char* out);

namespace textdetail {

// A byte is padding (a blank or NUL) when no bit but the blank's is set.
constexpr std::uint64_t kNotPadding = 0xDFDFDFDFDFDFDFDFull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The length of b[0, n) without its trailing padding; text is mostly padding, so words at a time.
inline int unpaddedLength(const char* b, int n) {
    for (; n >= 8; n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, b + n - 8, 8);
        if (const std::uint64_t other = w & kNotPadding) {
            if constexpr (std::endian::native == std::endian::little) return n - std::countl_zero(other) / 8;
            break;
        }
    }
    while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0')) --n;
    return n;
}

// The bytes of w that are below 0x20 or a backslash have their top bit set (and maybe others).
inline std::uint64_t specialBytes(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t bs = w ^ (kOnes * '\\');
    return (((w - kOnes * 0x20) & ~w) | ((bs - kOnes) & ~bs)) & kHighBits;
}

// Copies n bytes (at most 16) with loads that stay inside [src, src + n); false, with nothing
// promised about dst, when a byte is not ASCII. `special` gathers specialBytes of what was read.
inline bool copyAscii16(const char* src, int n, char* dst, std::uint64_t& special) {
    std::uint64_t a, b;
    if (n >= 8) {
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
        special |= specialBytes(a) | specialBytes(b);
        return !((a | b) & kHighBits);
    }
    if (n >= 4) {
        std::uint32_t x, y;
        std::memcpy(&x, src, 4);
        std::memcpy(&y, src + n - 4, 4);
        std::memcpy(dst, &x, 4);
        std::memcpy(dst + n - 4, &y, 4);
        // Doubled into a word, so the test of eight bytes applies.
        special |= specialBytes(x | (std::uint64_t(y) << 32));
        return !((x | y) & 0x80808080u);
    }
    unsigned high = 0;
    for (int i = 0; i < n; ++i) {
        const char c = src[i];
        dst[i] = c;
        high |= static_cast<unsigned char>(c);
        special |= static_cast<unsigned char>(c) < 0x20 || c == '\\' ? kHighBits : 0;
    }
    return high < 0x80;
}

// The first byte of [p, end) that is not padding (or end).
inline const char* skipPadding(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; p + 8 <= end; p += 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (const std::uint64_t other = w & kNotPadding) return p + std::countr_zero(other) / 8;
        }
    }
    while (p < end && (*p == ' ' || *p == '\0')) ++p;
    return p;
}

// Text: ASCII copied as it is, the rest through the code page.
inline char* writeText(const char* b, int width, char* out, bool* special) {
    const int n = unpaddedLength(b, width);
    std::uint64_t sp = 0;
    int i = 0;
    for (; n - i > 16; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, b + i, 8);
        if (w & kHighBits) goto other;
        sp |= specialBytes(w);
        std::memcpy(out, &w, 8);
        out += 8;
    }
    {
        const bool ascii = copyAscii16(b + i, n - i, out, sp);
        if (special) *special = sp != 0;
        // Either way its test has seen every byte left.
        if (ascii) return out + (n - i);
        return gbk::writeUtf8(std::string_view(b + i, std::size_t(n - i)), out);
    }
other:
    // GBK's bytes past ASCII are all above 0x3F: only what is stored as such gives a control byte
    // or backslash (a backslash byte may be half a character; then the answer is only cautious).
    if (special) {
        const int m = n - i;
        const char* q = b + i;
        if (m >= 8) {
            std::uint64_t w;
            for (int k = 0; k + 8 <= m; k += 8) {
                std::memcpy(&w, q + k, 8);
                sp |= specialBytes(w);
            }
            std::memcpy(&w, q + m - 8, 8);
            sp |= specialBytes(w);
        } else {
            char scratch[16];
            copyAscii16(q, m, scratch, sp);
        }
        *special = sp != 0;
    }
    return gbk::writeUtf8(std::string_view(b + i, std::size_t(n - i)), out);
}

// Bit i set where byte i of w (in memory order) has its top bit set.
inline unsigned gatherTopBits(std::uint64_t m) {
    return unsigned((((m >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

// Whether a digit of [p, end) is not 0: "-0" and "-0.00" are printed without their sign.
inline bool anyNonzeroDigit(const char* p, const char* end) {
    bool nonzero = false;
    for (const char* d = p; d < end; ++d) nonzero |= unsigned(*d - '1') < 9u;
    return nonzero;
}

// A figure (at most 20 bytes, all ASCII) copied with loads that stay inside it; returns the end.
inline char* copyFigure(const char* p, int len, char* out) {
    std::uint64_t unused = 0;
    if (len > 16) {
        std::memcpy(out, p, 8);
        copyAscii16(p + 8, len - 8, out + 8, unused);
    } else {
        copyAscii16(p, len, out, unused);
    }
    return out + len;
}

// A stored figure whose own digits are what writeDecimal would print (no '+', no leading zero,
// no "-0", a digit before any point), padded with the field's missing decimals; nullptr when it
// is not that simple. Most stored figures are, and need no parse.
inline char* copyPlainNumber(const char* p, const char* end, int decimals, char* out) {
    const char* q = p;
    const bool neg = *q == '-';
    if (neg) ++q;
    const char* intStart = q;
    while (q < end && unsigned(*q - '0') < 10u) ++q;
    const long intDigits = q - intStart;
    if (intDigits == 0 || (intDigits > 1 && *intStart == '0')) return nullptr;
    long frac = 0;
    if (q < end) {
        if (*q != '.') return nullptr;
        const char* f = ++q;
        while (q < end && unsigned(*q - '0') < 10u) ++q;
        frac = q - f;
        if (q != end || frac == 0 || frac > Decimal::kMaxScale) return nullptr;
    }
    if (intDigits + frac + (frac < decimals ? decimals - frac : 0) > 18) return nullptr;
    if (neg && !anyNonzeroDigit(intStart, end)) return nullptr;
    out = copyFigure(p, int(end - p), out);
    if (frac < decimals) {
        if (frac == 0) *out++ = '.';
        for (long i = frac; i < decimals; ++i) *out++ = '0';
    }
    return out;
}

// Per byte of w, exactly: the top bit set where the byte is a digit.
inline std::uint64_t digitBytes(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t low = w & kLow7;
    return (low + kOnes * (0x80 - '0')) & ~(low + kOnes * (0x80 - '9' - 1)) & ~w & kHighBits;
}

// A figure as a field lays it out — right-aligned, with exactly the field's decimals — told by a
// few word tests instead of byte loops (whose data-dependent ends are mispredicted): copied as
// it stands when it is what copyPlainNumber would copy. nullptr when it is laid out otherwise.
inline char* copyLaidOutNumber(const char* b, int width, int decimals, char* out) {
    const char* const end = b + width;
    if (end[-1] == ' ' || end[-1] == '\0' || decimals > 7) return nullptr;
    const char* intEnd = end;
    if (decimals > 0) {
        intEnd = end - decimals - 1;
        if (*intEnd != '.') return nullptr;
        std::uint64_t w;
        std::memcpy(&w, end - 8, 8);
        const std::uint64_t keep = ~0ull << (64 - 8 * decimals);
        if ((digitBytes(w) & keep) != (kHighBits & keep)) return nullptr;
    }
    if (intEnd - 8 < b) return nullptr;
    std::uint64_t w;
    std::memcpy(&w, intEnd - 8, 8);
    // The run of digits that ends at the point (or the end), counted from the top byte down.
    const int run = std::countl_one(std::uint8_t(gatherTopBits(digitBytes(w))));
    if (run == 0 || run == 8) return nullptr;
    const char* intStart = intEnd - run;
    if (run > 1 && *intStart == '0') return nullptr;
    const bool neg = intStart[-1] == '-';
    const char* first = intStart - neg;
    if (skipPadding(b, first) != first) return nullptr;
    if (neg && !anyNonzeroDigit(intStart, end)) return nullptr;
    return copyFigure(first, int(end - first), out);
}

inline char* writeNumber(const Field& f, const char* b, char* out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (f.width >= 8) {
            if (char* o = copyLaidOutNumber(b, f.width, f.decimals, out)) return o;
        }
    }
    const char* end = b + f.width;
    const char* p = skipPadding(b, end);
    while (end > p && (end[-1] == ' ' || end[-1] == '\0')) --end;
    if (p == end) return out;
    if (char* o = copyPlainNumber(p, end, f.decimals, out)) return o;
    return writeNumberParsed(f, b, out);
}

// Blank and 00000000 are no date; a valid date is its own digits with dashes put in.
inline char* writeDate(const char* b, char* out) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    std::uint64_t w;
    std::memcpy(&w, b, 8);
    // A byte is a digit when it is neither below '0' nor above '9' (nor past ASCII).
    if (((w - kOnes * '0') | (w + kOnes * (0x80 - 0x3A)) | w) & kHighBits) {
        // Blanks and NULs are no date; anything else, zeros among blanks too, is no stored form.
        return w & kNotPadding ? nullptr : out;
    }
    if (w == kOnes * '0') return out;
    const int y = (b[0] - '0') * 1000 + (b[1] - '0') * 100 + (b[2] - '0') * 10 + (b[3] - '0');
    const int m = (b[4] - '0') * 10 + (b[5] - '0');
    const int d = (b[6] - '0') * 10 + (b[7] - '0');
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return nullptr;
    if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return nullptr;
    const char s[10] = {b[0], b[1], b[2], b[3], '-', b[4], b[5], '-', b[6], b[7]};
    std::memcpy(out, s, 10);
    return out + 10;
}

} // namespace textdetail

inline char* writeDisplay(const Field& f, const char* b, char* out, bool* special) {
    // Tests, not a jump table: their pattern repeats with every record, so they are foreseen.
    if (f.type == FieldType::Char)
        return textdetail::writeText(b, f.width, out, special); // as text(): trailing padding removed
    if (special) *special = false;
    if (f.type == FieldType::Numeric || f.type == FieldType::Float) return textdetail::writeNumber(f, b, out);
    if (f.type == FieldType::Date) return textdetail::writeDate(b, out);
    const char c = b[0];
    if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        *out++ = 'T';
    else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        *out++ = 'F';
    return out;
}

} // namespace tess

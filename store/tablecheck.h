// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What makes a stored value readable, for every reader of table files and for `check`: a
// figure in the grammar below, a date of eight digits or blank. Text and logicals are taken as
// they are stored. A table with one value that is not readable is refused whole, rather than
// shown with the value as 0.

#include "store/decimal.h"
#include "store/table.h"
#include "store/tablebytes.h"

#include <QString>

#include <bit>
#include <cstdint>
#include <cstring>

namespace tess::tablecheck {

// A stored figure: blanks (or NULs), an optional sign, up to 18 digits with at most one point and
// kMaxScale decimals, blanks. The grammar of the parsers, without building values.
inline bool numberBytesValid(const char* p, int n) {
    int i = 0;
    // A stored figure is mostly the blanks before its digits: those go eight bytes at a time.
    // A blank or NUL byte has no bit set but the blank's, so the first other byte of a word is
    // its lowest byte left nonzero once that bit is cleared.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kNotBlank = 0xDFDFDFDFDFDFDFDFull;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (const std::uint64_t other = w & kNotBlank) {
                i += std::countr_zero(other) / 8;
                break;
            }
        }
    }
    while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
    if (i == n) return true;
    if (p[i] == '-' || p[i] == '+') ++i;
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
            break;
        }
    }
    for (; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0') return false;
    }
    return digits > 0 && digits <= 18 && decimals <= Decimal::kMaxScale;
}

inline bool dateBytesValid(const char* p) {
    if (tablebytes::isBlank(p, 8)) return true;
    int v = 0;
    for (int i = 0; i < 8; ++i) {
        if (unsigned(p[i] - '0') >= 10u) return false;
    }
    v = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    const int m = (p[4] - '0') * 10 + (p[5] - '0');
    const int d = (p[6] - '0') * 10 + (p[7] - '0');
    if (v == 0 && m == 0 && d == 0) return true;
    if (v < 1 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kDays[m - 1]) return false;
    if (m == 2 && d == 29) return (v % 4 == 0 && v % 100 != 0) || v % 400 == 0;
    return true;
}

// Whether the field's values are checked at all.
inline bool checked(const Field& f) { return f.type != FieldType::Char && f.type != FieldType::Logical; }

// Whether the value of `f` stored at `p` reads back as what it is.
inline bool readable(const Field& f, const char* p) {
    if (!checked(f)) return true;
    return f.type == FieldType::Date ? dateBytesValid(p) : numberBytesValid(p, f.width);
}

// The message for an unreadable value of row `row` (counted from 0).
inline QString valueFault(std::size_t row, const Field& f, const char* p) {
    return QStringLiteral("第 %1 行字段“%2”的值“%3”无效")
        .arg(row + 1)
        .arg(f.name, QString::fromLatin1(p, f.width).trimmed());
}

} // namespace tess::tablecheck

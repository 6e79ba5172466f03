// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored text of N and F fields, read where it is needed most often: inline.

#include "store/decimal.h"

#include <cstdint>

namespace tess {

enum class NumParse { Ok, Blank, Bad };

// The stored text of an N or F field: blanks, a sign, digits, one point, blanks.
inline NumParse parseNumber(const char* p, int n, std::int64_t* units, int* scale) {
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
    int end = n;
    while (end > i && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    if (i == end) return NumParse::Blank;
    bool neg = false;
    if (p[i] == '-' || p[i] == '+') {
        neg = p[i] == '-';
        ++i;
    }
    std::int64_t v = 0;
    int sc = 0, digits = 0;
    bool point = false;
    for (; i < end; ++i) {
        const char c = p[i];
        if (c == '.') {
            if (point) return NumParse::Bad;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return NumParse::Bad;
        if (++digits > 18) return NumParse::Bad;
        v = v * 10 + (c - '0');
        if (point) ++sc;
    }
    if (digits == 0 || sc > Decimal::kMaxScale) return NumParse::Bad;
    *units = neg ? -v : v;
    *scale = sc;
    return NumParse::Ok;
}

} // namespace tess

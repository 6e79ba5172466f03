// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/decimal.h"

#include <limits>

namespace tess {

namespace {

// Parses, rounds, rescales, adds, compares and prints fixed-point numbers held as a 64-bit count
// of units and a number of decimals. Where a step could leave 64 bits it is done in 128 bits and
// narrowed only after fits(). Parsing, rescaling and products give nullopt for a value out of
// range, while a sum gives up decimals first and is clamped last.
__extension__ using i128 = __int128;

constexpr std::int64_t kPow10[] = {1LL,
                                   10LL,
                                   100LL,
                                   1000LL,
                                   10000LL,
                                   100000LL,
                                   1000000LL,
                                   10000000LL,
                                   100000000LL,
                                   1000000000LL,
                                   10000000000LL,
                                   100000000000LL,
                                   1000000000000LL,
                                   10000000000000LL,
                                   100000000000000LL,
                                   1000000000000000LL,
                                   10000000000000000LL,
                                   100000000000000000LL,
                                   1000000000000000000LL};

// Powers past the table are multiplied out from 10^18; 128 bits hold them up to 10^38.
i128 pow10(int n) {
    if (n >= 0 && n <= 18) return kPow10[n];
    i128 r = kPow10[18];
    for (int i = 18; i < n; ++i) r *= 10;
    return r;
}

bool fits(i128 v) {
    return v >= i128(std::numeric_limits<std::int64_t>::min()) && v <= i128(std::numeric_limits<std::int64_t>::max());
}

// Divides by 10^n, rounding half away from zero.
i128 roundDiv(i128 v, int n) {
    if (n <= 0) return v;
    const i128 d = pow10(n);
    i128 q = v / d;
    const i128 r = v % d;
    const i128 twice = (r < 0 ? -r : r) * 2;
    // The quotient is cut towards zero, so the remainder's size decides: -149 with n = 2 stays -1,
    // -150 becomes -2. The sign is taken from v because q may be 0, as for -50, which gives -1.
    if (twice >= d) q += (v < 0 ? -1 : 1);
    return q;
}

// Going to more decimals multiplies (125 at scale 2 is 12500 at scale 4); going to fewer rounds
// (125 at scale 2 is 13 at scale 1).
std::optional<Decimal> fromWide(i128 units, int fromScale, int toScale) {
    // The usual case: a few more decimals, well inside 64 bits.
    if (toScale >= fromScale && toScale - fromScale <= 18 && units >= -(i128(1) << 62) && units <= (i128(1) << 62)) {
        std::int64_t out;
        // An overflow only leaves the short path; the wide path then finds the same product out of
        // range and returns nullopt.
        if (!__builtin_mul_overflow(std::int64_t(units), kPow10[toScale - fromScale], &out))
            return Decimal(out, toScale);
    }
    i128 v = units;
    if (toScale >= fromScale) {
        v *= pow10(toScale - fromScale);
    } else {
        v = roundDiv(v, fromScale - toScale);
    }
    if (!fits(v)) return std::nullopt;
    return Decimal(std::int64_t(v), toScale);
}

} // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    if (i == n) return std::nullopt;
    bool neg = false;
    if (text[i] == '+' || text[i] == '-') {
        neg = text[i] == '-';
        ++i;
    }
    i128 v = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (point) {
            if (scale == kMaxScale) {
                // Digits past the finest scale: keep them only if they are zeros.
                if (c != '0') return std::nullopt;
                continue;
            }
            ++scale;
        }
        v = v * 10 + (c - '0');
        ++digits;
        // Leading zeros count too. Nineteen digits stay far inside 128 bits, so v cannot wrap
        // before fits() sees it.
        if (digits > 19) return std::nullopt;
    }
    // A lone sign or point ends here.
    if (digits == 0) return std::nullopt;
    // Negated before the range check, so that -9223372036854775808 is accepted although its
    // positive twin is not.
    if (neg) v = -v;
    if (!fits(v)) return std::nullopt;
    return Decimal(std::int64_t(v), scale);
}

std::optional<Decimal> Decimal::rescaled(int scale) const {
    if (scale == scale_) return *this;
    // No 64-bit count holds more decimals than this (a damaged field header may ask for 255).
    if (scale < 0 || scale > kWidestScale || scale_ < 0 || scale_ > kWidestScale) return std::nullopt;
    return fromWide(units_, scale_, scale);
}

std::optional<Decimal> Decimal::mulRounded(const Decimal& a, const Decimal& b, int scale) {
    // The exact product carries both scales and is rounded once: 1.25 × 0.5 is 125 × 5 = 625 at
    // scale 3, which at scale 2 becomes 63, or 0.63.
    const i128 p = i128(a.units_) * i128(b.units_);
    const int ps = a.scale_ + b.scale_;
    if (scale >= ps) {
        const i128 v = p * pow10(scale - ps);
        if (!fits(v)) return std::nullopt;
        return Decimal(std::int64_t(v), scale);
    }
    const i128 v = roundDiv(p, ps - scale);
    if (!fits(v)) return std::nullopt;
    return Decimal(std::int64_t(v), scale);
}

std::string Decimal::toString() const {
    const bool neg = units_ < 0;
    // Magnitude as unsigned so the most negative value prints too.
    unsigned long long mag =
        neg ? 0ULL - static_cast<unsigned long long>(units_) : static_cast<unsigned long long>(units_);
    std::string digits = std::to_string(mag);
    if (scale_ > 0) {
        // Pads until one digit stands before the point: 5 units at scale 2 become "005", then
        // "0.05".
        if (int(digits.size()) <= scale_) digits.insert(0, std::size_t(scale_ - int(digits.size()) + 1), '0');
        digits.insert(digits.size() - std::size_t(scale_), 1, '.');
    }
    if (neg) digits.insert(0, 1, '-');
    return digits;
}

std::string Decimal::toString(int decimals) const {
    auto r = rescaled(decimals);
    // A value that does not fit at the wanted scale is printed with its own decimals instead.
    if (!r) return toString();
    return r->toString();
}

double Decimal::toDouble() const { return double(units_) / double(scale_ < 19 ? kPow10[scale_] : 1); }

Decimal Decimal::addWide(const Decimal& o) const {
    int s = scale_ > o.scale_ ? scale_ : o.scale_;
    // operator+ comes here when the scales differ or the 64-bit sum overflowed; both sides are
    // raised to the finer scale.
    i128 v = i128(units_) * pow10(s - scale_) + i128(o.units_) * pow10(s - o.scale_);
    // Beyond 18 digits no field can hold the sum anyway; give up decimals rather than wrap,
    // so the field's width check refuses it with a message.
    while (!fits(v) && s > 0) {
        v = roundDiv(v, 1);
        --s;
    }
    // At scale 0 there are no decimals left to give up, so the sum stops at the nearest 64-bit
    // limit.
    if (!fits(v))
        v = v < 0 ? i128(std::numeric_limits<std::int64_t>::min()) : i128(std::numeric_limits<std::int64_t>::max());
    return Decimal(std::int64_t(v), s);
}

int Decimal::compare(const Decimal& o) const {
    // Compared, not subtracted, since a difference could overflow. With unequal scales the coarser
    // side is raised, so 1.5 (15) becomes 150 and equals 1.50.
    if (scale_ == o.scale_) return units_ < o.units_ ? -1 : units_ > o.units_ ? 1 : 0;
    const int s = scale_ > o.scale_ ? scale_ : o.scale_;
    const i128 a = i128(units_) * pow10(s - scale_);
    const i128 b = i128(o.units_) * pow10(s - o.scale_);
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace tess

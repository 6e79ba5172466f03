// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exact fixed-point numbers: every quantity, price and amount of the ledgers.
// A value is an integer count of 10^-scale units; sums and comparisons are exact.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tess {

class Decimal {
public:
    static constexpr int kMaxScale = 9;
    // The most decimals a rescale goes to: 10^18 is the largest power of ten 64 bits hold.
    static constexpr int kWidestScale = 18;

    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {}
    static constexpr Decimal fromInt(std::int64_t v) { return Decimal(v, 0); }

    // Accepts optional blanks, a sign, digits with one optional point ("12.5", "-.5", "3.").
    // An empty or blank text is not a number. The scale is the count of digits after the point.
    static std::optional<Decimal> parse(std::string_view text);

    constexpr std::int64_t units() const { return units_; }
    constexpr int scale() const { return scale_; }
    constexpr bool isZero() const { return units_ == 0; }
    constexpr bool isNegative() const { return units_ < 0; }

    // Same value at another scale; extra digits are rounded half away from zero.
    // Returns nullopt when the value would not fit, or the scale is beyond kWidestScale.
    std::optional<Decimal> rescaled(int scale) const;
    // Rounded product, as stored into a field of `scale` decimals.
    static std::optional<Decimal> mulRounded(const Decimal& a, const Decimal& b, int scale);

    // Plain text with exactly scale() decimals ("-12.50"), no blanks.
    std::string toString() const;
    // Plain text rounded to `decimals` digits after the point.
    std::string toString(int decimals) const;
    double toDouble() const;

    Decimal operator-() const { return Decimal(-units_, scale_); }
    // Same scale without overflow, the case of every sum of a field, inline; the rest out of line.
    Decimal operator+(const Decimal& o) const {
        std::int64_t out;
        if (scale_ == o.scale_ && !__builtin_add_overflow(units_, o.units_, &out)) return Decimal(out, scale_);
        return addWide(o);
    }
    Decimal operator-(const Decimal& o) const { return *this + (-o); }
    Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
    Decimal& operator-=(const Decimal& o) { return *this = *this - o; }

    // Written out rather than <=>: Qt's moc reads this header through the widgets' headers.
    bool operator==(const Decimal& o) const { return scale_ == o.scale_ ? units_ == o.units_ : compare(o) == 0; }
    bool operator!=(const Decimal& o) const { return compare(o) != 0; }
    bool operator<(const Decimal& o) const { return compare(o) < 0; }
    bool operator<=(const Decimal& o) const { return compare(o) <= 0; }
    bool operator>(const Decimal& o) const { return compare(o) > 0; }
    bool operator>=(const Decimal& o) const { return compare(o) >= 0; }

private:
    Decimal addWide(const Decimal& o) const;
    int compare(const Decimal& o) const;

    std::int64_t units_ = 0;
    int scale_ = 0;
};

} // namespace tess

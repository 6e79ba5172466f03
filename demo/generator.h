// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demo generator's own machinery, shared by the files that make each kind of table:
// codes.cpp (materials, teams, suppliers), balances.cpp (opening balances), slips.cpp (month
// slips), plans.cpp (budget prices, plans), payments.cpp (payments); demo.cpp runs them.

#include "demo/demo.h"
#include "demo/vocab.h"
#include "store/catalogue.h"
#include "store/decimal.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/period.h"
#include "store/table.h"
#include <QDate>
#include <QDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <QStringList>
#include <utility>
#include <vector>

namespace tess::demo::detail {

// splitmix64: small, fast, and the same sequence on every platform and compiler, which
// std::uniform_*_distribution does not promise.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return n <= 1 ? 0 : int(next() % std::uint64_t(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(double p) { return unit() < p; }
    template <class V>
    const typename V::value_type& pick(const V& v) {
        return v[std::size_t(below(int(v.size())))];
    }

private:
    std::uint64_t s_;
};

// Weighted choice by a running total and a binary search.
class Picker {
public:
    void add(int id, double w) {
        if (w <= 0) return;
        total_ += w;
        cum_.push_back(total_);
        ids_.push_back(id);
    }
    bool empty() const { return ids_.empty(); }
    int pick(Rng& rng) const {
        const double x = rng.unit() * total_;
        const auto it = std::upper_bound(cum_.begin(), cum_.end(), x);
        return ids_[std::min<std::size_t>(std::size_t(it - cum_.begin()), ids_.size() - 1)];
    }

private:
    std::vector<double> cum_;
    std::vector<int> ids_;
    double total_ = 0;
};

inline QString u8(const char* s) { return QString::fromUtf8(s); }

// Cuts a text to what a field of `width` bytes holds in GBK.
inline QString fitBytes(QString s, int width) {
    std::string b;
    while (!s.isEmpty()) {
        b.clear();
        if (gbk::encode(s, b) && int(b.size()) <= width) break;
        s.chop(1);
    }
    return s;
}

inline constexpr int kQtyScale = 3; // quantities are counted in thousandths
inline constexpr int kAmtScale = 2; // amounts and prices in fen

inline std::int64_t pow10(int n) {
    std::int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

__extension__ typedef __int128 i128;

// v × num / den rounded half away from zero.
inline std::int64_t mulDivRound(std::int64_t v, std::int64_t num, std::int64_t den) {
    const i128 p = i128(v) * num;
    i128 q = p / den;
    const i128 r = p % den;
    if ((r < 0 ? -r : r) * 2 >= den) q += (p < 0 ? -1 : 1);
    return std::int64_t(q);
}

// Price in fen × quantity in thousandths → amount in fen.
inline std::int64_t amountOf(std::int64_t price, std::int64_t qty) { return mulDivRound(price, qty, pow10(kQtyScale)); }

struct Material {
    QString code, name, spec, unit, jm;
    int cls = 0;
    std::int64_t price = 0; // plan price, fen
    std::int64_t lot = 0;   // typical receipt quantity, thousandths
    std::int64_t step = 1;  // smallest quantity, thousandths
    double weight = 0;      // how often it moves
    std::int64_t qty = 0;   // stock while slips are made
};

struct ClassRow {
    QString code, name, jm;
};

struct Team {
    QString name, boss, mobile, office, pager, project;
    QStringList takers; // who signs for the team's issues
    bool department = false;
};

struct Supplier {
    QString number, name, jm;
    int cls = -1; // -1: supplies every class
};

// Field positions of one table, found by name; a missing name is an error naming it.
class Cols {
public:
    Cols(const Table& t, QString table) : t_(t), table_(std::move(table)) {}
    int operator()(const char* name) {
        const int i = t_.fieldIndex(u8(name));
        if (i < 0 && missing_.isEmpty()) missing_ = u8(name);
        return i;
    }
    bool check(QString* error) const {
        if (missing_.isEmpty()) return true;
        if (error) *error = QStringLiteral("表 %1 缺少字段 %2").arg(table_, missing_);
        return false;
    }

private:
    const Table& t_;
    QString table_;
    QString missing_;
};

// Setters that keep the first failure, so row building reads straight.
class Rows {
public:
    explicit Rows(Table& t) : t_(t) {}
    void text(int row, int f, QStringView v) {
        if (f >= 0 && ok_) ok_ = t_.setText(row, f, v, &error_);
    }
    void number(int row, int f, std::int64_t units, int scale) {
        if (f < 0 || !ok_) return;
        const int dec = t_.fields()[std::size_t(f)].decimals;
        const auto d = Decimal(units, scale).rescaled(dec);
        if (!d) {
            ok_ = false;
            error_ = QStringLiteral("数值超出字段 %1 的范围").arg(t_.fields()[std::size_t(f)].name);
            return;
        }
        ok_ = t_.setNumber(row, f, *d, &error_);
    }
    void decimal(int row, int f, const Decimal& d) {
        if (f >= 0 && ok_) ok_ = t_.setNumber(row, f, d, &error_);
    }
    void date(int row, int f, const QDate& d) {
        if (f >= 0 && ok_) ok_ = t_.setDate(row, f, d, &error_);
    }
    bool done(QString* error) const {
        if (!ok_ && error) *error = error_;
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    Table& t_;
    bool ok_ = true;
    QString error_;
};

inline std::optional<Table> emptyTable(QStringView name, QString* error) {
    const TableDef* def = catalogue::find(name);
    if (!def) {
        if (error) *error = QStringLiteral("表目录中没有 %1").arg(name.toString());
        return std::nullopt;
    }
    return Table(def->fields);
}

inline int fieldWidth(const Table& t, int f) { return f < 0 ? 0 : t.fields()[std::size_t(f)].width; }
inline int fieldDecimals(const Table& t, int f) { return f < 0 ? 0 : t.fields()[std::size_t(f)].decimals; }

// The seasonal share of a month in a year's slips (the winter months are quiet); sums to 12.
inline double monthWeight(int month) {
    static constexpr double w[12] = {0.80, 0.70, 1.00, 1.05, 1.10, 1.10, 1.05, 1.05, 1.10, 1.10, 1.00, 0.95};
    return w[(month - 1) % 12];
}

class Generator {
public:
    Generator(int scale, std::uint64_t seed) : scale_(std::max(1, scale)), rng_(seed) {}

    bool build(QString* error);

    const std::vector<Material>& materials() const { return materials_; }
    const std::vector<Team>& teams() const { return teams_; }
    const std::vector<Supplier>& suppliers() const { return suppliers_; }

    std::optional<Table> kmdmku(QString* error) const;

    std::optional<Table> sgdwku(QString* error) const;

    std::optional<Table> hysbmku(QString* error) const;

    // The budget unit prices: the plan price of every material that moves.
    std::optional<Table> ysdj(QString* error);

    // Material plans: each working team's plan for each of the first three months, a handful
    // of the materials that move most, at a few lots each. Its own random stream, so the rest
    // of the data set is the same with or without plans.
    std::optional<Table> cljhku(int year, QString* error) const;

    // The month balance file before the first month with slips: one row per material,
    // figures that posting's invariants hold for; sets the stock the slips start from.
    std::optional<Table> openingBalances(QString* error);

    // One month's slips: `ordinary` receipt and issue lines, then `adjustments` price
    // difference lines at the month's end.
    std::optional<Table> monthSlips(const Period& p, int ordinary, int adjustments, QString* error);

private:
    struct Flow {
        std::int64_t inQty = 0, inAmt = 0, outQty = 0, outAmt = 0;
    };
    struct Stock {
        std::int64_t qty = 0, amt = 0;
        // Receives `in` at `price`, then issues down to `closing` at the moving average.
        Flow move(std::int64_t in, std::int64_t price, std::int64_t closing) {
            Flow f;
            f.inQty = in;
            f.inAmt = amountOf(price, in);
            const std::int64_t availQty = qty + in, availAmt = amt + f.inAmt;
            closing = std::clamp<std::int64_t>(closing, 0, availQty);
            f.outQty = availQty - closing;
            if (f.outQty == 0)
                f.outAmt = 0;
            else if (closing == 0)
                f.outAmt = availAmt;
            else
                f.outAmt = mulDivRound(availAmt, f.outQty, availQty);
            qty = closing;
            amt = availAmt - f.outAmt;
            return f;
        }
    };

    // A quantity near `v` thousandths in the material's steps, at least one step.
    std::int64_t qty(const Material& m, double v) const;
    std::int64_t target(const Material& m, double lots) const { return qty(m, double(m.lot) * lots); }
    std::int64_t priceNear(const Material& m, double lo, double hi);
    std::int64_t lineQty(const Material& m, double lots);
    // Every slip line keeps an amount other than 0.
    static std::int64_t nonZeroAmount(const Material& m, std::int64_t price, std::int64_t q);

    QString person();

    static void putMaterial(Rows& w, Table& t, const Material& m, int code, int name, int spec, int unit, int jm);

    // The short code: the name's initials and the last number of the 规格 text ("YG12").
    static QString shortCode(const char* initials, const QString& spec, int width);

    void makeMaterials(const Table& km);

    QString phone(const char* prefix, int digits);

    void makeTeams(const Table& wz);

    void makeSuppliers();

    int scale_;
    Rng rng_;
    int qtyDecimals_ = kQtyScale;
    std::vector<ClassRow> classRows_;
    std::vector<Material> materials_;
    std::vector<Team> teams_;
    std::vector<Supplier> suppliers_;
    QStringList keepers_;
    Picker popular_, teamPick_, departmentPick_;
    std::vector<Picker> classPick_, supplierOf_;
};

constexpr std::uint64_t kSeed = 20250101;

std::optional<Table> supplierPayments(const std::vector<std::pair<Period, std::map<QString, Decimal>>>& delivered,
                                      const std::vector<Supplier>& suppliers, QString* error);

} // namespace tess::demo::detail

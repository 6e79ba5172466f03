#include "demo/demo.h"

#include "demo/vocab.h"
#include "payments/settlement.h"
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

namespace tess::demo {

int materialCount(int scale) { return std::min(60000, 400 * std::max(1, scale)); }
int teamCount(int scale) { return std::min(60, 18 + 2 * std::max(1, scale)); }
int supplierCount(int scale) { return std::min(999, 30 + 3 * std::max(1, scale)); }
int linesPerYear(int scale) { return 10000 * std::max(1, scale); }

namespace {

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
    const typename V::value_type& pick(const V& v) { return v[std::size_t(below(int(v.size())))]; }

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

QString u8(const char* s) { return QString::fromUtf8(s); }

// Cuts a text to what a field of `width` bytes holds in GBK.
QString fitBytes(QString s, int width) {
    std::string b;
    while (!s.isEmpty()) {
        b.clear();
        if (gbk::encode(s, b) && int(b.size()) <= width) break;
        s.chop(1);
    }
    return s;
}

constexpr int kQtyScale = 3;  // quantities are counted in thousandths
constexpr int kAmtScale = 2;  // amounts and prices in fen

std::int64_t pow10(int n) {
    std::int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

__extension__ typedef __int128 i128;

// v × num / den rounded half away from zero.
std::int64_t mulDivRound(std::int64_t v, std::int64_t num, std::int64_t den) {
    const i128 p = i128(v) * num;
    i128 q = p / den;
    const i128 r = p % den;
    if ((r < 0 ? -r : r) * 2 >= den) q += (p < 0 ? -1 : 1);
    return std::int64_t(q);
}

// Price in fen × quantity in thousandths → amount in fen.
std::int64_t amountOf(std::int64_t price, std::int64_t qty) { return mulDivRound(price, qty, pow10(kQtyScale)); }

struct Material {
    QString code, name, spec, unit, jm;
    int cls = 0;
    std::int64_t price = 0;  // plan price, fen
    std::int64_t lot = 0;    // typical receipt quantity, thousandths
    std::int64_t step = 1;   // smallest quantity, thousandths
    double weight = 0;       // how often it moves
    std::int64_t qty = 0;    // stock while slips are made
};

struct ClassRow {
    QString code, name, jm;
};

struct Team {
    QString name, boss, mobile, office, pager, project;
    QStringList takers;  // who signs for the team's issues
    bool department = false;
};

struct Supplier {
    QString number, name, jm;
    int cls = -1;  // -1: supplies every class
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

std::optional<Table> emptyTable(QStringView name, QString* error) {
    const TableDef* def = catalogue::find(name);
    if (!def) {
        if (error) *error = QStringLiteral("表目录中没有 %1").arg(name.toString());
        return std::nullopt;
    }
    return Table(def->fields);
}

int fieldWidth(const Table& t, int f) { return f < 0 ? 0 : t.fields()[std::size_t(f)].width; }
int fieldDecimals(const Table& t, int f) { return f < 0 ? 0 : t.fields()[std::size_t(f)].decimals; }

// The seasonal share of a month in a year's slips (the winter months are quiet); sums to 12.
double monthWeight(int month) {
    static constexpr double w[12] = {0.80, 0.70, 1.00, 1.05, 1.10, 1.10, 1.05, 1.05, 1.10, 1.10, 1.00, 0.95};
    return w[(month - 1) % 12];
}

class Generator {
public:
    Generator(int scale, std::uint64_t seed) : scale_(std::max(1, scale)), rng_(seed) {}

    bool build(QString* error) {
        // Widths come from the catalogue, so every text made fits the files init creates.
        auto km = emptyTable(u"kmdmku", error);
        auto wz = emptyTable(u"wzku", error);
        if (!km || !wz) return false;
        qtyDecimals_ = std::min(kQtyScale, fieldDecimals(*wz, wz->fieldIndex(u"数量")));
        makeMaterials(*km);
        makeTeams(*wz);
        makeSuppliers();
        return true;
    }

    const std::vector<Material>& materials() const { return materials_; }
    const std::vector<Team>& teams() const { return teams_; }
    const std::vector<Supplier>& suppliers() const { return suppliers_; }

    std::optional<Table> kmdmku(QString* error) const {
        auto t = emptyTable(u"kmdmku", error);
        if (!t) return std::nullopt;
        Cols c(*t, QStringLiteral("kmdmku"));
        const int code = c("材料编号"), name = c("材料名称"), spec = c("规格"), unit = c("单位"), jm = c("JM");
        if (!c.check(error)) return std::nullopt;
        Rows w(*t);
        std::size_t m = 0;
        // Class rows stand before their materials: 01, 0101, 0101001 …, 0102, …, 02, …
        for (const ClassRow& cr : classRows_) {
            while (m < materials_.size() && materials_[m].code < cr.code)
                putMaterial(w, *t, materials_[m++], code, name, spec, unit, jm);
            const int r = t->appendBlank();
            w.text(r, code, cr.code);
            w.text(r, name, cr.name);
            w.text(r, jm, cr.jm);
        }
        while (m < materials_.size()) putMaterial(w, *t, materials_[m++], code, name, spec, unit, jm);
        if (!w.done(error)) return std::nullopt;
        return t;
    }

    std::optional<Table> sgdwku(QString* error) const {
        auto t = emptyTable(u"sgdwku", error);
        if (!t) return std::nullopt;
        Cols c(*t, QStringLiteral("sgdwku"));
        const int no = c("队伍编号"), name = c("队伍名称"), boss = c("法人代表"), mobile = c("手机号码"),
                  office = c("办公电话"), pager = c("bp机号杩"), project = c("承包工程");
        if (!c.check(error)) return std::nullopt;
        Rows w(*t);
        for (std::size_t i = 0; i < teams_.size(); ++i) {
            const Team& tm = teams_[i];
            const int r = t->appendBlank();
            w.number(r, no, std::int64_t(i + 1), 0);
            w.text(r, name, fitBytes(tm.name, fieldWidth(*t, name)));
            w.text(r, boss, fitBytes(tm.boss, fieldWidth(*t, boss)));
            w.text(r, mobile, fitBytes(tm.mobile, fieldWidth(*t, mobile)));
            w.text(r, office, fitBytes(tm.office, fieldWidth(*t, office)));
            w.text(r, pager, fitBytes(tm.pager, fieldWidth(*t, pager)));
            w.text(r, project, fitBytes(tm.project, fieldWidth(*t, project)));
        }
        if (!w.done(error)) return std::nullopt;
        return t;
    }

    std::optional<Table> hysbmku(QString* error) const {
        auto t = emptyTable(u"hysbmku", error);
        if (!t) return std::nullopt;
        Cols c(*t, QStringLiteral("hysbmku"));
        const int no = c("hysbh"), name = c("hysmc"), jm = c("hysjm");
        if (!c.check(error)) return std::nullopt;
        Rows w(*t);
        for (const Supplier& s : suppliers_) {
            const int r = t->appendBlank();
            w.text(r, no, s.number);
            w.text(r, name, fitBytes(s.name, fieldWidth(*t, name)));
            w.text(r, jm, fitBytes(s.jm, fieldWidth(*t, jm)));
        }
        if (!w.done(error)) return std::nullopt;
        return t;
    }

    // The budget unit prices: the plan price of every material that moves.
    std::optional<Table> ysdj(QString* error) {
        auto t = emptyTable(u"ysdj", error);
        if (!t) return std::nullopt;
        Cols c(*t, QStringLiteral("ysdj"));
        const int code = c("材料编号"), dj = c("dj");
        if (!c.check(error)) return std::nullopt;
        Rows w(*t);
        for (const Material& m : materials_) {
            if (m.weight <= 0) continue;
            const int r = t->appendBlank();
            w.text(r, code, m.code);
            w.number(r, dj, std::max<std::int64_t>(1, std::llround(double(m.price) * rng_.range(0.97, 1.05))), kAmtScale);
        }
        if (!w.done(error)) return std::nullopt;
        return t;
    }

    // Material plans: each working team's plan for each of the first three months, a handful
    // of the materials that move most, at a few lots each. Its own random stream, so the rest
    // of the data set is the same with or without plans.
    std::optional<Table> cljhku(int year, QString* error) const {
        auto t = emptyTable(u"cljhku", error);
        if (!t) return std::nullopt;
        Cols c(*t, QStringLiteral("cljhku"));
        const int nf = c("nf"), yf = c("yf"), code = c("材料编号"), sjsl = c("sjsl"), dwbh = c("dwbh"), bz = c("bz"),
                  jhbh = c("jhbh"), jm = c("jm");
        if (!c.check(error)) return std::nullopt;
        Rng rng(0x5EED'0000'9A1Bull);
        Rows w(*t);
        for (std::size_t i = 0; i < teams_.size(); ++i) {
            if (teams_[i].department) continue;
            for (int month = 1; month <= 3; ++month) {
                const QString number = QStringLiteral("JH%1-%2-%3").arg(year).arg(i + 1, 2, 10, QLatin1Char('0')).arg(month);
                const int lines = rng.between(3, 6);
                for (int k = 0; k < lines; ++k) {
                    const Material& m = materials_[std::size_t(popular_.pick(rng))];
                    const int r = t->appendBlank();
                    w.text(r, nf, QString::number(year));
                    w.text(r, yf, QString::number(month));
                    w.text(r, code, m.code);
                    w.number(r, sjsl, qty(m, double(m.lot) * rng.range(3.0, 10.0)), kQtyScale);
                    w.number(r, dwbh, std::int64_t(i + 1), 0);
                    w.text(r, jhbh, number);
                    w.text(r, jm, fitBytes(m.jm, fieldWidth(*t, jm)));
                    if (k == 0) w.text(r, bz, QStringLiteral("按施工进度分批进场"));
                }
            }
        }
        if (!w.done(error)) return std::nullopt;
        return t;
    }

    // The month balance file before the first month with slips: one row per material,
    // figures that posting's invariants hold for; sets the stock the slips start from.
    std::optional<Table> openingBalances(QString* error) {
        auto t = emptyTable(u"yeku", error);
        if (!t) return std::nullopt;
        Cols c(*t, QStringLiteral("yeku"));
        const int code = c("材料编号"), ncsl = c("NCYESL"), ncje = c("NCYEJE"), sysl = c("SYJZSL"), syje = c("SYJZJE"),
                  bnsrsl = c("BNSRSL"), bnsrje = c("BNSRJE"), bysrsl = c("BYSRSL"), bysrje = c("BYSRJE"),
                  bncksl = c("BNCKSL"), bnckje = c("BNCKJE"), bycksl = c("BYCKSL"), byckje = c("BYCKJE"),
                  byjzsl = c("BYJZSL"), byjzje = c("BYJZJE"), jm = c("JM");
        if (!c.check(error)) return std::nullopt;
        Rows w(*t);
        for (Material& m : materials_) {
            const int r = t->appendBlank();
            w.text(r, code, m.code);
            w.text(r, jm, m.jm);
            const bool stocked = m.weight > 0 ? rng_.chance(0.9) : rng_.chance(0.15);
            if (!stocked) {
                m.qty = 0;
                for (int f : {ncsl, ncje, sysl, syje, bnsrsl, bnsrje, bysrsl, bysrje, bncksl, bnckje, bycksl, byckje,
                              byjzsl, byjzje})
                    w.number(r, f, 0, 0);
                continue;
            }
            // Accounts opened some years ago with stock O; movements until the end of the
            // year before; January to November; December. Issues go out at the moving
            // average, so a closing amount always belongs to its closing quantity.
            // Each draw in its own statement: the order of argument evaluation is not fixed.
            Stock s;
            s.qty = qty(m, double(m.lot) * rng_.range(0.0, 2.0));
            s.amt = amountOf(priceNear(m, 0.92, 1.0), s.qty);
            auto stage = [&](double inLo, double inHi, double pLo, double pHi, double closeLo, double closeHi,
                             double inChance) {
                const std::int64_t in = rng_.chance(inChance) ? qty(m, double(m.lot) * rng_.range(inLo, inHi)) : 0;
                const std::int64_t price = priceNear(m, pLo, pHi);
                const std::int64_t closing = target(m, rng_.range(closeLo, closeHi));
                return s.move(in, price, closing);
            };
            const Flow pre = stage(4, 14, 0.9, 1.0, 0.5, 3.0, 1.0);
            const Stock yearStart = s;
            const Flow jan = stage(3, 11, 0.95, 1.03, 0.3, 3.0, 1.0);
            const Stock lastMonth = s;
            const Flow dec = stage(0.5, 1.5, 0.97, 1.03, 0.3, 2.5, 0.6);

            w.number(r, ncsl, yearStart.qty, kQtyScale);
            w.number(r, ncje, yearStart.amt, kAmtScale);
            w.number(r, sysl, lastMonth.qty, kQtyScale);
            w.number(r, syje, lastMonth.amt, kAmtScale);
            w.number(r, bnsrsl, pre.inQty + jan.inQty + dec.inQty, kQtyScale);
            w.number(r, bnsrje, pre.inAmt + jan.inAmt + dec.inAmt, kAmtScale);
            w.number(r, bysrsl, dec.inQty, kQtyScale);
            w.number(r, bysrje, dec.inAmt, kAmtScale);
            w.number(r, bncksl, pre.outQty + jan.outQty + dec.outQty, kQtyScale);
            w.number(r, bnckje, pre.outAmt + jan.outAmt + dec.outAmt, kAmtScale);
            w.number(r, bycksl, dec.outQty, kQtyScale);
            w.number(r, byckje, dec.outAmt, kAmtScale);
            w.number(r, byjzsl, s.qty, kQtyScale);
            w.number(r, byjzje, s.amt, kAmtScale);
            m.qty = s.qty;
        }
        if (!w.done(error)) return std::nullopt;
        return t;
    }

    // One month's slips: `ordinary` receipt and issue lines, then `adjustments` price
    // difference lines at the month's end.
    std::optional<Table> monthSlips(const Period& p, int ordinary, int adjustments, QString* error) {
        auto t = emptyTable(u"wzku", error);
        if (!t) return std::nullopt;
        Cols c(*t, QStringLiteral("wzku"));
        const int fDate = c("日期"), fNo = c("料单编号"), fZy = c("摘要"), fCode = c("材料编号"), fTeam = c("队伍编号"),
                  fDir = c("收支"), fPrice = c("单价"), fQty = c("数量"), fAmt = c("金额"), fRecv = c("收料人"),
                  fIssuer = c("发料人"), fSup = c("HYSBH"), fJm = c("JM"), fFz = c("fz");
        if (!c.check(error)) return std::nullopt;
        const int amtDec = fieldDecimals(*t, fAmt);
        const int priceDec = fieldDecimals(*t, fPrice);
        const QString receipt = QStringLiteral("收"), issue = QStringLiteral("支");
        const QDate first(p.year, p.month, 1);
        const int days = first.daysInMonth();

        Rows w(*t);
        int slipNo = 0;
        int made = 0;
        auto header = [&](int row, const QString& no, const QDate& d, const QString& recv, const QString& issuer,
                          const QString& sup) {
            w.date(row, fDate, d);
            w.text(row, fNo, no);
            w.text(row, fRecv, recv);
            w.text(row, fIssuer, issuer);
            w.text(row, fSup, sup);
            w.number(row, fFz, 0, 0);
        };
        auto line = [&](int row, const Material& m, int team, const QString& dir, const QString& zy,
                        std::int64_t price, std::int64_t q) {
            const Decimal dp = *Decimal(price, kAmtScale).rescaled(std::max(priceDec, kAmtScale));
            const Decimal dq = Decimal(q, kQtyScale);
            const auto amount = Decimal::mulRounded(dp, dq, amtDec);
            w.text(row, fZy, zy);
            w.text(row, fCode, m.code);
            w.number(row, fTeam, team, 0);
            w.text(row, fDir, dir);
            w.decimal(row, fPrice, dp);
            w.number(row, fQty, q, kQtyScale);
            if (amount) w.decimal(row, fAmt, *amount);
            w.text(row, fJm, m.jm);
        };

        while (made < ordinary && w.ok()) {
            const QString no = QStringLiteral("%1").arg(++slipNo, 6, 10, QLatin1Char('0'));
            const QDate d = first.addDays(std::min(days - 1, int(std::int64_t(made) * days / std::max(1, ordinary))));
            const QString& keeper = keepers_[std::size_t(rng_.below(int(keepers_.size())))];
            if (rng_.chance(0.3)) {
                // A delivery: one supplier, materials of its class, into a project department's store.
                const int firstMat = popular_.pick(rng_);
                const int cls = materials_[std::size_t(firstMat)].cls;
                const Supplier& sup = suppliers_[std::size_t(supplierOf_[std::size_t(cls)].pick(rng_))];
                const bool returned = rng_.chance(0.04);  // a team's unused material back into the store
                const int team = returned ? teamPick_.pick(rng_) : departmentPick_.pick(rng_);
                const QString zy = returned ? QStringLiteral("退料入库") : u8(rng_.pick(vocab::receiptSummaries()));
                const QString driver = returned ? teams_[std::size_t(team - 1)].takers.front()
                                                : (rng_.chance(0.6) ? person() : QString());
                const int n = std::min(ordinary - made, rng_.between(1, 6));
                for (int k = 0; k < n; ++k) {
                    Material& m = materials_[std::size_t(k == 0 ? firstMat : classPick_[std::size_t(cls)].pick(rng_))];
                    const std::int64_t q = lineQty(m, rng_.range(0.5, 1.5));
                    const std::int64_t price = priceNear(m, 0.96, 1.06);
                    const int row = t->appendBlank();
                    header(row, no, d, keeper, driver, returned ? QString() : sup.number);
                    line(row, m, team, receipt, zy, price, q);
                    m.qty += q;
                }
                made += n;
            } else {
                // Issues to one team, each line within the stock where the stock allows.
                const int team = teamPick_.pick(rng_);
                const Team& tm = teams_[std::size_t(team - 1)];
                const QString& taker = tm.takers[std::size_t(rng_.below(int(tm.takers.size())))];
                const QString zy = u8(rng_.pick(vocab::issueSummaries()));
                const int n = std::min(ordinary - made, rng_.between(1, 8));
                for (int k = 0; k < n; ++k) {
                    Material* m = nullptr;
                    for (int tries = 0; tries < 6 && !m; ++tries) {
                        Material& cand = materials_[std::size_t(popular_.pick(rng_))];
                        if (cand.qty >= cand.step) m = &cand;
                    }
                    if (!m) m = &materials_[std::size_t(popular_.pick(rng_))];  // now and then one goes short
                    std::int64_t q = lineQty(*m, rng_.range(0.05, 0.5));
                    if (m->qty >= m->step && q > m->qty) q = std::max(m->step, m->qty / m->step * m->step);
                    q = nonZeroAmount(*m, m->price, q);
                    const int row = t->appendBlank();
                    header(row, no, d, taker, keeper, QString());
                    line(row, *m, team, issue, zy, m->price, q);
                    m->qty -= q;
                }
                made += n;
            }
        }

        // Invoices that arrive at the month's end settle price differences: quantity 0, a typed amount.
        const QDate last = first.addDays(days - 1);
        int adjMade = 0;
        while (adjMade < adjustments && w.ok()) {
            const QString no = QStringLiteral("%1").arg(++slipNo, 6, 10, QLatin1Char('0'));
            const int n = std::min(adjustments - adjMade, rng_.between(1, 2));
            const bool onReceipt = rng_.chance(0.75);
            const Material& lead = materials_[std::size_t(popular_.pick(rng_))];
            const Supplier& sup = suppliers_[std::size_t(supplierOf_[std::size_t(lead.cls)].pick(rng_))];
            const QString& keeper = keepers_[std::size_t(rng_.below(int(keepers_.size())))];
            const int team = onReceipt ? departmentPick_.pick(rng_) : teamPick_.pick(rng_);
            for (int k = 0; k < n; ++k) {
                const Material& m = k == 0 ? lead : materials_[std::size_t(classPick_[std::size_t(lead.cls)].pick(rng_))];
                std::int64_t amt = std::max<std::int64_t>(100, std::llround(double(amountOf(m.price, m.lot)) *
                                                                           rng_.range(0.005, 0.03)));
                if (rng_.chance(0.3)) amt = -amt;
                const int row = t->appendBlank();
                header(row, no, last, keeper, QString(), onReceipt ? sup.number : QString());
                w.text(row, fZy, u8(rng_.pick(vocab::adjustmentSummaries())));
                w.text(row, fCode, m.code);
                w.number(row, fTeam, team, 0);
                w.text(row, fDir, onReceipt ? receipt : issue);
                w.number(row, fPrice, 0, 0);
                w.number(row, fQty, 0, 0);
                w.number(row, fAmt, amt, kAmtScale);
                w.text(row, fJm, m.jm);
            }
            adjMade += n;
        }
        if (!w.done(error)) return std::nullopt;
        return t;
    }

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
            if (f.outQty == 0) f.outAmt = 0;
            else if (closing == 0) f.outAmt = availAmt;
            else f.outAmt = mulDivRound(availAmt, f.outQty, availQty);
            qty = closing;
            amt = availAmt - f.outAmt;
            return f;
        }
    };

    // A quantity near `v` thousandths in the material's steps, at least one step.
    std::int64_t qty(const Material& m, double v) const {
        return std::max<std::int64_t>(m.step, std::llround(v / double(m.step)) * m.step);
    }
    std::int64_t target(const Material& m, double lots) const { return qty(m, double(m.lot) * lots); }
    std::int64_t priceNear(const Material& m, double lo, double hi) {
        return std::max<std::int64_t>(1, std::llround(double(m.price) * rng_.range(lo, hi)));
    }
    std::int64_t lineQty(const Material& m, double lots) {
        return nonZeroAmount(m, m.price, qty(m, double(m.lot) * lots * rng_.range(0.6, 1.4)));
    }
    // Every slip line keeps an amount other than 0.
    static std::int64_t nonZeroAmount(const Material& m, std::int64_t price, std::int64_t q) {
        while (amountOf(price, q) == 0) q += m.step;
        return q;
    }

    QString person() {
        QString name = u8(rng_.pick(vocab::surnames()));
        return name + u8(rng_.pick(vocab::givenNames()));
    }

    static void putMaterial(Rows& w, Table& t, const Material& m, int code, int name, int spec, int unit, int jm) {
        const int r = t.appendBlank();
        w.text(r, code, m.code);
        w.text(r, name, m.name);
        w.text(r, spec, m.spec);
        w.text(r, unit, m.unit);
        w.text(r, jm, m.jm);
    }

    // The short code: the name's initials and the last number of the 规格 text ("YG12").
    static QString shortCode(const char* initials, const QString& spec, int width) {
        QString digits;
        for (int i = int(spec.size()) - 1; i >= 0; --i) {
            const QChar ch = spec[i];
            if (ch.isDigit() && ch.unicode() < 128) digits.prepend(ch);
            else if (ch == QLatin1Char('.') && !digits.isEmpty()) continue;
            else if (!digits.isEmpty()) break;
        }
        QString s = u8(initials).toUpper() + digits;
        return s.left(std::min(10, width));
    }

    void makeMaterials(const Table& km) {
        const int wName = fieldWidth(km, km.fieldIndex(u"材料名称"));
        const int wSpec = fieldWidth(km, km.fieldIndex(u"规格"));
        const int wUnit = fieldWidth(km, km.fieldIndex(u"单位"));
        const int wJm = fieldWidth(km, km.fieldIndex(u"JM"));

        struct Sub {
            int cls;
            const vocab::SubClass* def;
            std::vector<std::pair<const vocab::Item*, QString>> plain;  // item × specification
            int count = 0;
        };
        std::vector<Sub> subs;
        const auto& classes = vocab::classes();
        for (std::size_t ci = 0; ci < classes.size(); ++ci) {
            classRows_.push_back({u8(classes[ci].code), u8(classes[ci].name), u8(classes[ci].jm)});
            for (const auto& sc : classes[ci].subs) {
                Sub s{int(ci), &sc, {}};
                for (const auto& it : sc.items)
                    for (const QString& sp : u8(it.specs).split(QLatin1Char('|'))) s.plain.emplace_back(&it, sp);
                subs.push_back(std::move(s));
                classRows_.push_back({u8(sc.code), u8(sc.name), u8(sc.jm)});
            }
        }
        // Spread the materials over the level-2 classes; a class holds at most 999 codes.
        const int total = materialCount(scale_);
        for (int i = 0; i < total; ++i) subs[std::size_t(i) % subs.size()].count++;

        const std::int64_t fieldStep = pow10(kQtyScale - qtyDecimals_);
        const auto& tags = vocab::variantTags();
        for (const Sub& s : subs) {
            const int n = std::min(999, s.count);
            for (int k = 0; k < n; ++k) {
                const auto& [item, spec] = s.plain[std::size_t(k) % s.plain.size()];
                const int variant = k / int(s.plain.size());
                Material m;
                m.cls = s.cls;
                m.code = u8(s.def->code) + QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0'));
                m.name = fitBytes(u8(item->name), wName);
                QString sp = spec;
                if (variant > 0) {
                    const int tag = (variant - 1) % int(tags.size());
                    const int round = (variant - 1) / int(tags.size());
                    sp += QLatin1Char(' ') + u8(tags[std::size_t(tag)]);
                    if (round > 0) sp += QString::number(round + 1);
                }
                m.spec = fitBytes(sp, wSpec);
                m.unit = fitBytes(u8(item->unit), wUnit);
                m.jm = shortCode(item->jm, spec, wJm);
                const int specIndex = int(std::size_t(k) % s.plain.size());
                m.price = std::max<std::int64_t>(
                    1, std::llround(item->price * 100.0 * (1.0 + 0.03 * (specIndex % 5)) * rng_.range(0.9, 1.1)));
                m.step = std::max(fieldStep, pow10(kQtyScale - std::min(item->decimals, qtyDecimals_)));
                m.lot = std::max<std::int64_t>(m.step, std::llround(item->lot * 1000.0 * rng_.range(0.6, 1.4) / double(m.step)) * m.step);
                // The plain specifications move most; the further variants seldom, some never.
                const double base = variant == 0 ? 1.0 : 0.35 / std::pow(double(variant), 0.7);
                m.weight = rng_.chance(variant == 0 ? 0.05 : 0.3) ? 0.0 : base * rng_.range(0.1, 1.0);
                materials_.push_back(std::move(m));
            }
        }
        std::sort(materials_.begin(), materials_.end(), [](const Material& a, const Material& b) { return a.code < b.code; });
        classPick_.assign(classes.size(), Picker{});
        for (std::size_t i = 0; i < materials_.size(); ++i) {
            popular_.add(int(i), materials_[i].weight);
            classPick_[std::size_t(materials_[i].cls)].add(int(i), materials_[i].weight);
        }
        if (popular_.empty()) popular_.add(0, 1);
        for (std::size_t c = 0; c < classPick_.size(); ++c) {
            if (!classPick_[c].empty()) continue;
            for (std::size_t i = 0; i < materials_.size(); ++i)
                if (materials_[i].cls == int(c)) classPick_[c].add(int(i), 1);
            if (classPick_[c].empty()) classPick_[c].add(0, 1);
        }
    }

    QString phone(const char* prefix, int digits) {
        QString s = u8(prefix);
        for (int i = 0; i < digits; ++i) s += QChar(u'0' + rng_.below(10));
        return s;
    }

    void makeTeams(const Table& wz) {
        const int wTaker = fieldWidth(wz, wz.fieldIndex(u"收料人"));
        const int n = teamCount(scale_);
        const auto& names = vocab::teams();
        const auto& projects = vocab::projects();
        static const char* mobilePrefixes[] = {"139", "138", "137", "135", "158", "159", "186", "189", "133", "150"};
        for (int i = 0; i < n; ++i) {
            Team t;
            if (i < int(names.size())) {
                t.name = u8(names[std::size_t(i)].name);
                t.department = names[std::size_t(i)].projectDepartment;
            } else {
                t.name = QStringLiteral("第%1施工队").arg(i - int(names.size()) + 1);
            }
            t.boss = person();
            t.mobile = phone(mobilePrefixes[rng_.below(10)], 8);
            t.office = phone("0571-8", 7);
            t.pager = rng_.chance(0.3) ? phone("126-", 7) : QString();
            t.project = u8(projects[std::size_t(i) % projects.size()]);
            t.takers = {fitBytes(person(), wTaker), fitBytes(person(), wTaker)};
            teams_.push_back(std::move(t));
        }
        for (int i = 0; i < n; ++i) {
            teamPick_.add(i + 1, teams_[std::size_t(i)].department ? 1.0 : 3.0);
            if (teams_[std::size_t(i)].department) departmentPick_.add(i + 1, 1.0);
        }
        if (departmentPick_.empty()) departmentPick_.add(1, 1.0);
        keepers_ = {fitBytes(person(), wTaker), fitBytes(person(), wTaker), fitBytes(person(), wTaker)};
    }

    void makeSuppliers() {
        const auto& classes = vocab::classes();
        const auto& prefixes = vocab::supplierPrefixes();
        const auto& forms = vocab::companyForms();
        const int n = supplierCount(scale_);
        const int kinds = int(classes.size());
        // Distinct names: walk prefix × class in a stride prime to the count, visiting every pair once
        // and every class early.
        const int pairs = int(prefixes.size()) * kinds;
        int k = rng_.below(pairs);
        for (int i = 0; i < n; ++i) {
            const int pair = (k + i * 5) % pairs;
            const int round = i / pairs;
            const auto& pre = prefixes[std::size_t(pair / kinds)];
            const int cls = pair % kinds;
            Supplier s;
            s.number = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            s.cls = (cls == kinds - 1) ? -1 : cls;  // the last class's suppliers sell building materials of every kind
            QString city = round > 0 ? QString::number(round + 1) : QString();
            s.name = u8(pre.text) + city + u8(classes[std::size_t(cls)].supplierWord) + u8(rng_.pick(forms));
            s.jm = u8(pre.jm) + u8(classes[std::size_t(cls)].supplierJm);
            suppliers_.push_back(std::move(s));
        }
        supplierOf_.assign(classes.size(), Picker{});
        for (std::size_t i = 0; i < suppliers_.size(); ++i) {
            const double w = 0.3 + rng_.unit();  // some suppliers deliver much more than others
            if (suppliers_[i].cls < 0) {
                for (auto& p : supplierOf_) p.add(int(i), w * 0.3);
            } else {
                supplierOf_[std::size_t(suppliers_[i].cls)].add(int(i), w);
            }
        }
        for (auto& p : supplierOf_)
            if (p.empty()) p.add(0, 1);
    }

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

// Payments to the suppliers: a month's deliveries are mostly paid for in the month after, in
// round sums by cheque or wire, so at the end some suppliers are owed money and a few are
// paid ahead. `delivered` holds, per month, the receipt amount of each supplier.
std::optional<Table> supplierPayments(const std::vector<std::pair<Period, std::map<QString, Decimal>>>& delivered,
                                      const std::vector<Supplier>& suppliers, QString* error) {
    auto t = emptyTable(u"hysfkku", error);
    if (!t) return std::nullopt;
    std::map<QString, QString> jm;
    for (const Supplier& s : suppliers) jm[s.number] = s.jm;
    static const std::pair<const char*, double> methods[] = {
        {"转帐支票", 0.35}, {"电汇", 0.3},          {"银行承兑汇票", 0.15}, {"现金", 0.05},
        {"现金支票", 0.05}, {"商业承兑汇票", 0.04}, {"银行保理", 0.03},     {"其他", 0.03}};
    Picker method;
    for (int i = 0; i < int(std::size(methods)); ++i) method.add(i, methods[i].second);
    Rng rng(kSeed + 7);
    for (std::size_t m = 0; m + 1 < delivered.size(); ++m) {
        const Period paid = delivered[m + 1].first;
        for (const auto& [number, amount] : delivered[m].second) {
            if (amount <= Decimal(0, 0) || !rng.chance(0.9)) continue;
            const double share = rng.chance(0.08) ? rng.range(1.0, 1.15) : rng.range(0.75, 1.0);
            long long rest = std::max(1LL, std::llround(amount.toDouble() * share / 100.0)) * 100;
            for (int k = rng.between(1, 2); k > 0 && rest > 0; --k) {
                const long long sum =
                    k == 1 ? rest : std::max(100LL, std::llround(double(rest) * rng.range(0.3, 0.7) / 100.0) * 100);
                rest -= sum;
                const int r = t->appendBlank();
                if (!t->setDate(r, u"rq", QDate(paid.year, paid.month, rng.between(1, 28)), error) ||
                    !t->setText(r, u"hysbh", number, error) ||
                    !t->setText(r, u"fkfs", u8(methods[method.pick(rng)].first), error) ||
                    !t->setNumber(r, u"fkje", Decimal(sum * 100, 2), error) ||
                    !t->setText(r, u"hysjm", jm[number], error) || !t->setText(r, u"nf", paid.yearText(), error) ||
                    !t->setText(r, u"yf", paid.monthText(), error))
                    return std::nullopt;
            }
        }
    }
    return t;
}

int adjustmentsFor(int lines) { return 2 + lines / 2000; }

} // namespace

bool generate(const AppDir& dir, const Options& o, QString* error, Messages* progress, Summary* summary) {
    if (o.scale < 1 || o.scale > kMaxScale || o.months < 1 || o.months > kMaxMonths || o.firstYear < 2000 ||
        o.firstYear > 9000) {
        if (error) *error = QStringLiteral("演示数据参数无效");
        return false;
    }
    auto status = [&](const QString& s) {
        if (progress) progress->status(s);
    };
    QStringList created;
    if (!catalogue::init(dir, &created, error)) return false;

    Summary sum;
    const QString root = QDir(dir.root()).absolutePath();
    auto save = [&](const Table& t, const QString& path) {
        if (!t.saveAs(path, error)) return false;
        sum.files.emplace_back(QDir(root).relativeFilePath(path), t.rowCount());
        return true;
    };
    auto saveTable = [&](const std::optional<Table>& t, QStringView name) {
        return t && save(*t, catalogue::pathOf(dir, name));
    };

    Generator g(o.scale, kSeed);
    status(QStringLiteral("正在生成代码库……"));
    if (!g.build(error)) return false;
    if (!saveTable(g.kmdmku(error), u"kmdmku") || !saveTable(g.sgdwku(error), u"sgdwku") ||
        !saveTable(g.hysbmku(error), u"hysbmku") || !saveTable(g.ysdj(error), u"ysdj"))
        return false;
    sum.materials = int(g.materials().size());
    sum.teams = int(g.teams().size());
    sum.suppliers = int(g.suppliers().size());

    const Period start{o.firstYear, 1};
    const Period before = start.previous();
    status(QStringLiteral("正在生成%1年%2月余额……").arg(before.year).arg(before.month));
    {
        auto t = g.openingBalances(error);
        if (!t || !save(*t, resolveFile(dir.data(), before.balanceFile()))) return false;
    }

    const long long perYear = linesPerYear(o.scale);
    auto suppliers = g.hysbmku(error);
    auto hfjs = emptyTable(u"hfjs", error);
    if (!suppliers || !hfjs) return false;
    std::vector<std::pair<Period, std::map<QString, Decimal>>> delivered;
    Period p = start;
    for (int i = 0; i < o.months; ++i) {
        status(QStringLiteral("正在生成%1年%2月料单……").arg(p.year).arg(p.month));
        const int lines = int(std::ceil(double(perYear) / 12.0 * monthWeight(p.month)));
        auto t = g.monthSlips(p, lines, adjustmentsFor(lines), error);
        if (!t || !save(*t, resolveFile(dir.data(), p.slipFile()))) return false;
        sum.slipLines += t->rowCount();
        // The month settled, as the office does at each month's end, and what each supplier delivered.
        auto rows = payments::settlementRows(*t, *suppliers, *hfjs, p.yearText(), p.monthText(), error);
        if (!rows || !hfjs->appendFrom(*rows, error)) return false;
        auto& month = delivered.emplace_back(p, std::map<QString, Decimal>{}).second;
        for (int r = 0; r < rows->rowCount(); ++r) {
            Decimal& d = month.try_emplace(rows->trimmed(r, u"hysbh"), Decimal(0, 2)).first->second;
            d += rows->number(r, u"je");
        }
        p = p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1};
    }
    if (!saveTable(hfjs, u"hfjs") || !saveTable(supplierPayments(delivered, g.suppliers(), error), u"hysfkku"))
        return false;
    if (!saveTable(g.cljhku(o.firstYear, error), u"cljhku")) return false;
    // Only the opening balance is written: every month with slips is still to be posted.
    const Period last = p.month == 1 ? Period{p.year - 1, 12} : Period{p.year, p.month - 1};
    const auto name = [](const Period& m) { return QStringLiteral("%1年%2月").arg(m.year).arg(m.month); };
    sum.posting = QStringLiteral("已登帐的月份：无（%1的余额为期初余额）\n未登帐的月份：%2至%3，请从%2起逐月登帐")
                      .arg(name(before), name(start), name(last));
    if (summary) *summary = std::move(sum);
    return true;
}

bool writeSlipFile(const QString& path, int lines, int scale, QString* error, std::uint64_t seed) {
    if (lines < 0) {
        if (error) *error = QStringLiteral("行数无效");
        return false;
    }
    Generator g(scale, seed);
    if (!g.build(error)) return false;
    if (!g.openingBalances(error)) return false;
    const int adj = std::min(lines, adjustmentsFor(lines));
    auto t = g.monthSlips(Period{2025, 3}, lines - adj, adj, error);
    return t && t->saveAs(path, error);
}

} // namespace tess::demo

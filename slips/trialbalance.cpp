// SPDX-License-Identifier: GPL-3.0-or-later
#include "slips/trialbalance.h"
#include "store/fields.h"

#include "slips/slipbook.h"
#include "store/catalogue.h"
#include "store/cores.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/inorder.h"
#include "store/parallel.h"
#include "store/required.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstring>
#include <deque>
#include <mutex>

namespace tess::slips {

namespace {

// The fields the matching reads.
struct Fields {
    int code, price, quantity, direction;
    explicit Fields(const Table& t)
        : code(t.fieldIndex(fld::材料编号)), price(t.fieldIndex(fld::单价)), quantity(t.fieldIndex(fld::数量)),
          direction(t.fieldIndex(fld::收支)) {}
    std::vector<int> sortKey() const { return {code, price, quantity, direction}; }
};

// Up to eight bytes of a key from `at`, as one number that orders as the bytes do.
std::uint64_t bytesKey(std::string_view b, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = at; i < at + 8; ++i) v = (v << 8) | (i < b.size() ? std::uint8_t(b[i]) : 0);
    return v;
}

const std::string& receiptBytes() {
    static const std::string b = [] {
        std::string s;
        gbk::encode(QStringLiteral("收"), s);
        return s;
    }();
    return b;
}
const std::string& issueBytes() {
    static const std::string b = [] {
        std::string s;
        gbk::encode(QStringLiteral("支"), s);
        return s;
    }();
    return b;
}

// A figure as an exact count of 10^-18 units: a stored figure has at most 18 digits and nine
// decimals, and a value of any other field fits a 64-bit count of at most 18 decimals.
using Wide = __int128;
constexpr int kUnits = 18;
// Lines carry figures in millionths, which holds every figure slips have in practice; the rare
// other one is kept exactly beside the line.
constexpr int kShortUnits = 6;

constexpr auto kPow10 = [] {
    std::array<Wide, kUnits + 1> p{};
    Wide v = 1;
    for (Wide& x : p) x = std::exchange(v, v * 10);
    return p;
}();
inline Wide pow10(int n) { return kPow10[std::size_t(n)]; }
const Wide kShortToWide = pow10(kUnits - kShortUnits);

Wide units(const Decimal& v) { return Wide(v.units()) * pow10(kUnits - std::clamp(v.scale(), 0, kUnits)); }

// A numeric field's text ("   12.500", "-3") read straight from its bytes, in 10^-`scale`
// units; false for anything else (the table's own reading then decides).
bool plainUnits(std::string_view b, int scale, Wide* out) {
    std::size_t i = 0;
    while (i < b.size() && b[i] == ' ') ++i;
    const bool negative = i < b.size() && b[i] == '-';
    if (negative) ++i;
    std::int64_t v = 0;
    int digits = 0, decimals = -1;
    for (; i < b.size(); ++i) {
        const char c = b[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 18) return false;
            v = v * 10 + (c - '0');
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    for (; i < b.size(); ++i)
        if (b[i] != ' ') return false;
    if (decimals < 0) decimals = 0;
    if (decimals > scale || (digits == 0 && negative)) return false;
    *out = Wide(negative ? -v : v) * pow10(scale - decimals);
    return true;
}

// A figure as millionths when it is exactly that, else nullopt with the exact value in `wide`.
std::optional<std::int64_t> figure(const Table& t, int row, int field, Wide* wide) {
    const bool text = t.fields()[std::size_t(field)].type == FieldType::Char;
    const std::string_view b = t.bytes(row, field);
    Wide v;
    if (!text && plainUnits(b, kShortUnits, &v) && v >= INT64_MIN && v <= INT64_MAX) return std::int64_t(v);
    if (text || !plainUnits(b, kUnits, &v)) v = units(t.number(row, field));
    if (v % kShortToWide == 0 && v / kShortToWide >= INT64_MIN && v / kShortToWide <= INT64_MAX)
        return std::int64_t(v / kShortToWide);
    *wide = v;
    return std::nullopt;
}

// Millionths rounded down, within 64 bits: ordered as the exact values are, ties apart.
std::int64_t floorShort(Wide v) {
    Wide q = v / kShortToWide;
    if (v % kShortToWide != 0 && v < 0) --q;
    return q < INT64_MIN ? INT64_MIN : q > INT64_MAX ? INT64_MAX : std::int64_t(q);
}

// What a line keeps beside itself when its key does not fit it: a code longer than sixteen
// bytes, a figure that is not a whole number of millionths.
struct Rare {
    std::string code; // the whole code, when longer
    bool longCode = false;
    std::optional<Wide> price, quantity;
};

// The rare keys of a run, kept for the whole run; lines of several months are keyed on other
// threads, hence the lock.
class RareKeys {
public:
    const Rare* keep(Rare r) {
        const std::lock_guard lock(mutex_);
        return &kept_.emplace_back(std::move(r));
    }

private:
    std::mutex mutex_;
    std::deque<Rare> kept_;
};

// One line as the matching sees it: its sort key, and what it adds to its run's receipts
// minus issues (its quantity for "收", minus it for "支", nothing otherwise). The keys are
// values, so lines of different files compare without their tables, whatever the widths of
// their fields: the code without surrounding blanks (its first 16 bytes as two numbers), price
// and quantity in millionths, the direction's first two bytes without blanks; what does not
// fit is kept exactly in `rare`.
struct Line {
    std::uint64_t code;
    std::uint64_t codeRest;
    std::int64_t price;
    std::int64_t quantity;
    const Rare* rare; // null for nearly every line
    std::uint16_t direction;
    std::int8_t sign;
    int row;

    Wide exactPrice() const { return rare && rare->price ? *rare->price : Wide(price) * kShortToWide; }
    Wide exactQuantity() const { return rare && rare->quantity ? *rare->quantity : Wide(quantity) * kShortToWide; }
};

Line lineOf(const Table& t, const Fields& f, int row, RareKeys& rareKeys) {
    const std::string_view dir = t.key(row, f.direction);
    const int sign = dir == receiptBytes() ? 1 : dir == issueBytes() ? -1 : 0;
    const auto dirKey =
        std::uint16_t((dir.size() > 0 ? std::uint8_t(dir[0]) << 8 : 0) | (dir.size() > 1 ? std::uint8_t(dir[1]) : 0));
    const std::string_view code = t.key(row, f.code);
    Line l{bytesKey(code, 0), bytesKey(code, 8), 0, 0, nullptr, dirKey, std::int8_t(sign), row};
    Wide price = 0, quantity = 0;
    const auto p = figure(t, row, f.price, &price);
    const auto q = figure(t, row, f.quantity, &quantity);
    l.price = p ? *p : floorShort(price);
    l.quantity = q ? *q : floorShort(quantity);
    if (code.size() > 16 || !p || !q) {
        Rare r;
        if (code.size() > 16) {
            r.code.assign(code);
            r.longCode = true;
        }
        if (!p) r.price = price;
        if (!q) r.quantity = quantity;
        l.rare = rareKeys.keep(std::move(r));
    }
    return l;
}

template <typename T>
inline int order(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// Codes whose first sixteen bytes agree: a code that ends there comes first.
inline int compareLong(const Line& a, const Line& b) {
    const bool la = a.rare && a.rare->longCode, lb = b.rare && b.rare->longCode;
    if (!la || !lb) return int(la) - int(lb);
    return order(a.rare->code, b.rare->code);
}

// The comparison when either line keeps a rare key (codes of equal first sixteen bytes).
[[gnu::noinline]] int compareRare(const Line& a, const Line& b, int depth) {
    if (const int c = compareLong(a, b)) return c;
    if (a.price != b.price) return a.price < b.price ? -1 : 1;
    if (const int c = order(a.exactPrice(), b.exactPrice())) return c;
    if (depth < 3) return 0;
    if (a.quantity != b.quantity) return a.quantity < b.quantity ? -1 : 1;
    if (const int c = order(a.exactQuantity(), b.exactQuantity())) return c;
    if (depth < 4 || a.direction == b.direction) return 0;
    return a.direction < b.direction ? -1 : 1;
}

// -1, 0, 1 on the first `depth` keys: 2 code and price, 3 and quantity, 4 and direction.
[[gnu::always_inline]] inline int compare(const Line& a, const Line& b, int depth) {
    if (a.code != b.code) return a.code < b.code ? -1 : 1;
    if (a.codeRest != b.codeRest) return a.codeRest < b.codeRest ? -1 : 1;
    if (a.rare || b.rare) [[unlikely]]
        return compareRare(a, b, depth);
    if (a.price != b.price) return a.price < b.price ? -1 : 1;
    if (depth < 3) return 0;
    if (a.quantity != b.quantity) return a.quantity < b.quantity ? -1 : 1;
    if (depth < 4 || a.direction == b.direction) return 0;
    return a.direction < b.direction ? -1 : 1;
}

bool before(const Line& a, const Line& b) {
    if (const int c = compare(a, b, 4)) return c < 0;
    return a.row < b.row;
}

// Sorts on all cores: slices sorted side by side, then merged pairwise, level by level. The
// order is total (rows break ties), so the result is the one std::sort gives.
void sortSpread(std::vector<Line>& lines) {
    const std::size_t slices = std::size_t(threadsFor(lines.size(), kRowPass));
    if (slices <= 1) {
        std::sort(lines.begin(), lines.end(), before);
        return;
    }
    std::vector<std::size_t> bounds;
    for (std::size_t k = 0; k <= slices; ++k) bounds.push_back(lines.size() * k / slices);
    parallelFor(slices, kJobs, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            std::sort(lines.begin() + long(bounds[k]), lines.begin() + long(bounds[k + 1]), before);
    });
    std::vector<Line> other(lines.size());
    while (bounds.size() > 2) {
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) next.push_back(bounds[k]);
        next.push_back(bounds.back());
        parallelFor(next.size() - 1, kJobs, [&](std::size_t from, std::size_t to) {
            for (std::size_t j = from; j < to; ++j) {
                const std::size_t a = bounds[2 * j], m = std::min(bounds[2 * j + 1], bounds.back()),
                                  e = 2 * j + 2 < bounds.size() ? bounds[2 * j + 2] : bounds.back();
                std::merge(lines.begin() + long(a), lines.begin() + long(m), lines.begin() + long(m),
                           lines.begin() + long(e), other.begin() + long(a), before);
            }
        });
        lines.swap(other);
        bounds = std::move(next);
    }
}

// The lines of a table's live rows (numbered from `first` in the order they are appended
// elsewhere), sorted; lines of one key keep their order. `spread`: on all cores.
std::vector<Line> sortedLines(const Table& t, int first, RareKeys& rareKeys, bool spread = false) {
    const Fields f(t);
    std::vector<int> live;
    live.reserve(std::size_t(t.rowCount()));
    for (int r = 0; r < t.rowCount(); ++r)
        if (!t.isDeleted(r)) live.push_back(r);
    std::vector<Line> lines(live.size());
    const auto key = [&](std::size_t from, std::size_t to) {
        for (std::size_t n = from; n < to; ++n) {
            Line& l = lines[n] = lineOf(t, f, live[n], rareKeys);
            l.row = first + int(n);
        }
    };
    if (!spread) {
        key(0, lines.size());
        std::sort(lines.begin(), lines.end(), before);
        return lines;
    }
    parallelFor(lines.size(), kRowPass, key);
    sortSpread(lines);
    return lines;
}

// A run's receipts minus issues, exact however many lines it has: millionths summed as they
// are (64-bit figures, far fewer than 2^63 lines), the rare exact figures in a sum that wraps
// and counts its wraps.
class RunSum {
public:
    void add(const Line& l) {
        if (!l.rare || !l.rare->quantity)
            short_ += l.sign > 0 ? Wide(l.quantity) : -Wide(l.quantity);
        else
            wide(l.sign > 0 ? *l.rare->quantity : -*l.rare->quantity);
    }
    bool zero() {
        if (!anyWide_) return short_ == 0;
        // The millionths in pieces whose exact value fits.
        constexpr Wide kPiece = Wide(100000000000000000LL) * 1000000000; // 10^26
        while (short_ != 0) {
            const Wide piece = std::clamp(short_, -kPiece, kPiece);
            wide(piece * kShortToWide);
            short_ -= piece;
        }
        return sum_ == 0 && wraps_ == 0;
    }

private:
    void wide(Wide v) {
        anyWide_ = true;
        if (__builtin_add_overflow(sum_, v, &sum_)) wraps_ += v > 0 ? 1 : -1;
    }
    Wide short_ = 0;
    Wide sum_ = 0;
    long wraps_ = 0;
    bool anyWide_ = false;
};

// The two passes over lines in sorted order; marks in `gone` (indexed by row) the lines of
// every run that balances.
void matchSorted(const std::vector<Line>& lines, std::vector<char>& gone) {
    for (const int depth : {3, 2}) {
        for (std::size_t i = 0; i < lines.size();) {
            std::size_t j = i;
            RunSum diff;
            for (; j < lines.size() && compare(lines[i], lines[j], depth) == 0; ++j) {
                const Line& l = lines[j];
                if (!gone[std::size_t(l.row)] && l.sign != 0) diff.add(l);
            }
            if (diff.zero())
                for (std::size_t k = i; k < j; ++k) gone[std::size_t(lines[k].row)] = 1;
            i = j;
        }
    }
}

std::optional<Table> openMonth(const AppDir& dir, const Period& p, QString* error) {
    const QString path = monthSlipPath(dir, p);
    if (path.isEmpty()) return Table();
    // Only read: in place, its rows the file's pages.
    auto t = Table::openInPlace(path, error);
    if (!t) return t;
    const QString missing = missingField(*t, {fld::材料编号, fld::单价, fld::数量, fld::收支});
    if (missing.isEmpty()) return t;
    if (error) *error = missing;
    return std::nullopt;
}

Period next(const Period& p) { return p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1}; }

bool hasSlips(const AppDir& dir, const Period& p) { return fileExists(dir.data(), p.slipFile()); }

// Replaces the rows of `wzku` with the given rows of `lines`, in that order (live rows). Of the
// same layout, the records are copied straight in, with no table of them in between.
bool fill(Table& wzku, const Table& lines, const std::vector<int>& rows, QString* error) {
    if (!wzku.sameStructure(lines)) return wzku.zap(error) && wzku.appendFrom(lines.picked(rows), error);
    if (!wzku.zap(error)) return false;
    const int first = wzku.appendBlank(int(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = first + int(i);
        wzku.setRecord(r, lines.record(rows[i]));
        // As appendFrom lays a row out: marked live.
        if (wzku.record(r).front() != ' ') wzku.setDeleted(r, false);
    }
    return true;
}

// The rows of `lines` left unmatched (deleted rows skipped), in the sorted order.
std::vector<int> unmatchedRows(const Table& lines) {
    std::vector<int> live; // the lines number the live rows
    live.reserve(std::size_t(lines.rowCount()));
    for (int r = 0; r < lines.rowCount(); ++r)
        if (!lines.isDeleted(r)) live.push_back(r);
    RareKeys rareKeys;
    const std::vector<Line> sorted = sortedLines(lines, 0, rareKeys, true);
    std::vector<char> gone(live.size(), 0);
    matchSorted(sorted, gone);
    std::vector<int> order;
    for (const Line& l : sorted)
        if (!gone[std::size_t(l.row)]) order.push_back(live[std::size_t(l.row)]);
    return order;
}

} // namespace

Table unmatchedLines(const Table& lines) { return lines.picked(unmatchedRows(lines)); }

QString trialMonthHeading(const Period& p) {
    return p.yearAsTyped() + QStringLiteral(" 年") + p.monthAsTyped() + QStringLiteral("月不平料单");
}

TrialOutcome trialMonth(const AppDir& dir, const Period& p, Table& wzku, Messages& messages) {
    const QString year = p.yearAsTyped(), month = p.monthAsTyped();
    const bool inRange = p.year >= 2000 && p.month >= 1 && p.month <= 12;
    if (!inRange || monthSlipPath(dir, p).isEmpty()) {
        messages.show(year + QStringLiteral("年") + month + QStringLiteral("月物资库不存在!!!"), BoxKind::PlainOk);
        return TrialOutcome::NoFile;
    }
    QString error;
    auto lines = openMonth(dir, p, &error);
    if (!lines || !fill(wzku, *lines, unmatchedRows(*lines), &error)) {
        messages.show(error, BoxKind::PlainOk);
        return TrialOutcome::Failed;
    }
    if (wzku.liveRowCount() > 0) return TrialOutcome::Unbalanced;
    messages.show(year + QStringLiteral("年") + month + QStringLiteral("月料单收支平衡!!!"), BoxKind::PlainOk);
    return TrialOutcome::Balanced;
}

std::optional<MonthRun> trialRun(const AppDir& dir, const Period& today) {
    Period last = today;
    while (last.year > 2000 && !hasSlips(dir, last)) last = last.previous();
    if (last.year <= 2000) return std::nullopt;
    Period first = last;
    while (first.previous().year > 2000 && hasSlips(dir, first.previous())) first = first.previous();
    return MonthRun{first, last};
}

TrialOutcome trialAllMonths(const AppDir& dir, const Period& today, Table& wzku, Messages& messages) {
    QString error;
    auto fail = [&](const QString& why) {
        messages.show(why, BoxKind::PlainOk);
        return TrialOutcome::Failed;
    };
    // The months matched: from the first of the run until one has no file.
    std::vector<Period> months;
    if (const auto run = trialRun(dir, today))
        for (Period p = run->first; hasSlips(dir, p); p = next(p)) months.push_back(p);

    // The lines left so far, and their keys in sorted order. Each month's lines, sorted on their
    // own, are merged in behind the lines before them that share their key; a month's lines are
    // numbered after the lines left, and only those it leaves unmatched are copied. Lines left
    // that a later month matches are marked, and the table packed once they outnumber the others.
    Table left(wzku.fieldDefs());
    std::vector<Line> leftKeys, all;
    std::vector<char> gone;
    int marked = 0;

    // Months are read, and their lines sorted, on the other cores while one is matched.
    struct Month {
        std::optional<Table> table;
        std::vector<Line> lines; // rows numbered by the table's live rows
        std::vector<int> live;   // the table's row of each live row
        QString error;
    };
    RareKeys rareKeys;
    auto read = [&](std::size_t i, Month& m) {
        m.table = openMonth(dir, months[i], &m.error);
        if (!m.table) return true; // the message is taken in its turn
        for (int r = 0; r < m.table->rowCount(); ++r)
            if (!m.table->isDeleted(r)) m.live.push_back(r);
        m.lines = sortedLines(*m.table, 0, rareKeys);
        return true;
    };
    QString failure;
    auto match = [&](std::size_t, Month& month) {
        if (!month.table) {
            failure = month.error;
            return false;
        }
        const int start = left.rowCount();
        for (Line& l : month.lines) l.row += start;
        all.clear();
        all.reserve(leftKeys.size() + month.lines.size());
        std::merge(leftKeys.begin(), leftKeys.end(), month.lines.begin(), month.lines.end(), std::back_inserter(all),
                   [](const Line& a, const Line& b) { return compare(a, b, 4) < 0; });
        gone.assign(std::size_t(start) + month.live.size(), 0);
        matchSorted(all, gone);

        // The month's unmatched lines, copied in their stored order, take the rows after `start`.
        std::vector<char> keep(std::size_t(month.table->rowCount()), 0);
        std::vector<int> rowOf(month.live.size(), -1);
        for (std::size_t k = 0, n = 0; k < month.live.size(); ++k) {
            if (gone[std::size_t(start) + k]) continue;
            keep[std::size_t(month.live[k])] = 1;
            rowOf[k] = start + int(n++);
        }
        if (!left.appendFrom(*month.table, &error,
                             [&keep](const Table&, int r) { return keep[std::size_t(r)] != 0; })) {
            failure = error;
            return false;
        }
        leftKeys.clear();
        for (Line l : all) {
            if (l.row >= start) {
                if (gone[std::size_t(l.row)]) continue;
                l.row = rowOf[std::size_t(l.row - start)];
            } else if (gone[std::size_t(l.row)]) {
                left.setDeleted(l.row, true);
                ++marked;
                continue;
            }
            leftKeys.push_back(l);
        }
        if (marked > int(leftKeys.size())) {
            std::vector<int> renumber(std::size_t(left.rowCount()), -1);
            std::vector<char> packed(std::size_t(left.rowCount()), 0);
            for (int r = 0, n = 0; r < left.rowCount(); ++r) {
                if (left.isDeleted(r))
                    packed[std::size_t(r)] = 1;
                else
                    renumber[std::size_t(r)] = n++;
            }
            if (!left.removeRows(packed, &error)) {
                failure = error;
                return false;
            }
            for (Line& l : leftKeys) l.row = renumber[std::size_t(l.row)];
            marked = 0;
        }
        return true;
    };
    runInOrder<Month>(months.size(), std::clamp(usableCores(), 1, 4), read, match);
    if (!failure.isEmpty()) return fail(failure);
    std::vector<int> order;
    order.reserve(leftKeys.size());
    for (const Line& l : leftKeys) order.push_back(l.row);
    if (!fill(wzku, left, order, &error)) return fail(error);
    if (wzku.liveRowCount() > 0) return TrialOutcome::Unbalanced;
    messages.show(QStringLiteral("料单收支平衡!!!"), BoxKind::PlainOk);
    return TrialOutcome::Balanced;
}

} // namespace tess::slips

#include "slips/trialbalance.h"

#include "slips/slipbook.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/gbk.h"

#include <algorithm>
#include <cstring>
#include <future>

namespace tess::slips {

namespace {

// The fields the matching reads.
struct Fields {
    int code, price, quantity, direction;
    explicit Fields(const Table& t)
        : code(t.fieldIndex(f::code)), price(t.fieldIndex(f::price)), quantity(t.fieldIndex(f::quantity)),
          direction(t.fieldIndex(f::direction)) {}
    std::vector<int> sortKey() const { return {code, price, quantity, direction}; }
};

// The first eight bytes of a field, as one number that orders as the bytes do.
std::uint64_t head(std::string_view b) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < b.size() ? std::uint8_t(b[i]) : 0);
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

// One line as the matching sees it: its sort key, and what it adds to its run's receipts
// minus issues (its quantity for "收", minus it for "支", nothing otherwise).
struct Line {
    std::uint64_t code;  // first bytes of the code; longer codes compare their bytes as well
    Decimal price;
    Decimal quantity;
    std::uint64_t direction;  // the direction's bytes, for the order
    int sign;
    int row;
};

class Keys {
public:
    explicit Keys(const Table& t) : t_(t), f_(t), longCode_(f_.code >= 0 && t.fields()[std::size_t(f_.code)].width > 8) {}

    Line line(int row) const {
        const std::string_view dir = t_.key(row, f_.direction);
        const int sign = dir == receiptBytes() ? 1 : dir == issueBytes() ? -1 : 0;
        return {head(t_.bytes(row, f_.code)), t_.number(row, f_.price), t_.number(row, f_.quantity),
                head(t_.bytes(row, f_.direction)), sign, row};
    }

    // -1, 0, 1 on the first `depth` keys: 2 code and price, 3 and quantity, 4 and direction.
    int compare(const Line& a, const Line& b, int depth) const {
        if (a.code != b.code) return a.code < b.code ? -1 : 1;
        if (longCode_) {
            const int c = t_.bytes(a.row, f_.code).compare(t_.bytes(b.row, f_.code));
            if (c != 0) return c < 0 ? -1 : 1;
        }
        if (a.price != b.price) return a.price < b.price ? -1 : 1;
        if (depth < 3) return 0;
        if (a.quantity != b.quantity) return a.quantity < b.quantity ? -1 : 1;
        if (depth < 4 || a.direction == b.direction) return 0;
        return a.direction < b.direction ? -1 : 1;
    }
    bool before(const Line& a, const Line& b) const { return compare(a, b, 4) < 0; }

private:
    const Table& t_;
    Fields f_;
    bool longCode_;
};

// The two passes over lines in sorted order; marks in `gone` (indexed by row) the lines of
// every run that balances.
void matchSorted(const Keys& keys, const std::vector<Line>& lines, std::vector<char>& gone) {
    for (const int depth : {3, 2}) {
        for (std::size_t i = 0; i < lines.size();) {
            std::size_t j = i;
            Decimal diff;
            for (; j < lines.size() && keys.compare(lines[i], lines[j], depth) == 0; ++j) {
                const Line& l = lines[j];
                if (gone[std::size_t(l.row)] || l.sign == 0) continue;
                if (l.sign > 0) diff += l.quantity;
                else diff -= l.quantity;
            }
            if (diff.isZero())
                for (std::size_t k = i; k < j; ++k) gone[std::size_t(lines[k].row)] = 1;
            i = j;
        }
    }
}

std::optional<Table> openMonth(const AppDir& dir, const Period& p, QString* error) {
    const QString path = monthSlipPath(dir, p);
    if (path.isEmpty()) return Table();
    return Table::open(path, OpenMode::ReadOnly, error);
}

Period next(const Period& p) { return p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1}; }

bool hasSlips(const AppDir& dir, const Period& p) { return fileExists(dir.data(), p.slipFile()); }

// Replaces the rows of `wzku` with those of `lines`.
bool fill(Table& wzku, const Table& lines, QString* error) {
    return wzku.zap(error) && wzku.appendFrom(lines, error);
}

} // namespace

Table unmatchedLines(const Table& lines) {
    Table sorted = lines.sortedBy(Fields(lines).sortKey());
    const Keys keys(sorted);
    std::vector<Line> all;
    all.reserve(std::size_t(sorted.rowCount()));
    for (int r = 0; r < sorted.rowCount(); ++r) all.push_back(keys.line(r));
    std::vector<char> gone(std::size_t(sorted.rowCount()), 0);
    matchSorted(keys, all, gone);
    sorted.removeRows(gone, nullptr);
    return sorted;
}

QString trialMonthHeading(const QString& yearText, const QString& monthText) {
    return yearText + QStringLiteral(" 年") + monthText + QStringLiteral("月不平料单");
}

TrialOutcome trialMonth(const AppDir& dir, const QString& yearText, const QString& monthText, Table& wzku,
                        Messages& messages) {
    const auto p = Period::fromBoxes(yearText, monthText);
    if (!p || monthSlipPath(dir, *p).isEmpty()) {
        messages.show(yearText + QStringLiteral("年") + monthText + QStringLiteral("月物资库不存在!!!"), BoxKind::PlainOk);
        return TrialOutcome::NoFile;
    }
    QString error;
    auto month = openMonth(dir, *p, &error);
    if (!month || !fill(wzku, unmatchedLines(*month), &error)) {
        messages.show(error, BoxKind::PlainOk);
        return TrialOutcome::Failed;
    }
    if (wzku.liveRowCount() > 0) return TrialOutcome::Unbalanced;
    messages.show(yearText + QStringLiteral("年") + monthText + QStringLiteral("月料单收支平衡!!!"), BoxKind::PlainOk);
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
    const auto run = trialRun(dir, today);
    // The lines left so far, and their keys in sorted order; each month's lines are appended,
    // sorted on their own and merged in behind the lines before them that share their key.
    Table left(wzku.fieldDefs());
    std::vector<Line> leftKeys;
    auto fail = [&](const QString& why) {
        messages.show(why, BoxKind::PlainOk);
        return TrialOutcome::Failed;
    };
    if (run) {
        // The next month's file is read while this one is matched.
        auto read = [&dir](Period p) {
            QString e;
            auto t = openMonth(dir, p, &e);
            return std::make_pair(std::move(t), e);
        };
        Period p = run->first;
        auto ahead = std::async(std::launch::async, read, p);
        while (true) {
            auto [month, why] = ahead.get();
            if (!month) return fail(why);
            const Period following = next(p);
            const bool more = hasSlips(dir, following);
            if (more) ahead = std::async(std::launch::async, read, following);

            const int before = left.rowCount();
            if (!left.appendFrom(*month, &error)) return fail(error);
            month.reset();
            const Keys keys(left);
            std::vector<Line> added;
            added.reserve(std::size_t(left.rowCount() - before));
            for (int r = before; r < left.rowCount(); ++r) added.push_back(keys.line(r));
            std::sort(added.begin(), added.end(), [&](const Line& a, const Line& b) {
                const int c = keys.compare(a, b, 4);
                return c != 0 ? c < 0 : a.row < b.row;
            });
            std::vector<Line> all;
            all.reserve(leftKeys.size() + added.size());
            std::merge(leftKeys.begin(), leftKeys.end(), added.begin(), added.end(), std::back_inserter(all),
                       [&](const Line& a, const Line& b) { return keys.before(a, b); });

            std::vector<char> gone(std::size_t(left.rowCount()), 0);
            matchSorted(keys, all, gone);
            // Rows keep their order when the matched ones go; renumber the keys to follow.
            std::vector<int> renumber(gone.size(), -1);
            int n = 0;
            for (std::size_t r = 0; r < gone.size(); ++r)
                if (!gone[r]) renumber[r] = n++;
            if (!left.removeRows(gone, &error)) return fail(error);
            leftKeys.clear();
            for (Line& l : all) {
                if (gone[std::size_t(l.row)]) continue;
                l.row = renumber[std::size_t(l.row)];
                leftKeys.push_back(l);
            }
            if (!more) break;
            p = following;
        }
    }
    // Rows of one key stand in the order of their keys, so a stable sort gives the merged order.
    if (!fill(wzku, left.sortedBy(Fields(left).sortKey()), &error)) return fail(error);
    if (wzku.liveRowCount() > 0) return TrialOutcome::Unbalanced;
    messages.show(QStringLiteral("料单收支平衡!!!"), BoxKind::PlainOk);
    return TrialOutcome::Balanced;
}

} // namespace tess::slips

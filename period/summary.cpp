// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/summary.h"

#include "period/monthwork.h"
#include "store/commit.h"
#include "store/files.h"
#include "store/keyedrows.h"
#include "store/keytable.h"
#include "store/largemem.h"
#include "store/parallel.h"
#include "store/readahead.h"
#include "store/table.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

// The team summary of month m (汇总):
//   1. the month slip file must exist;
//   2. its lines totalled per summary key (team, material code, direction), in the order of the
//      key text;
//   3. the previous month's summary carried: this month's figures start at 0 in every row, and
//      in January the year's too;
//   4. each total onto the first carried row with its key, or onto a new row: this month's
//      figures are the total's, the year's and the cumulative ones add it;
//   5. every row whose six figures are all 0 goes;
//   6. the result written as the month summary file, with the working table's companion files.
// The rules of each step come first below, one row at a time; the driver after them runs the
// rows on all cores (store/parallel.h) and reports what one row after another would report.

namespace tess::period {

namespace {

// ================================================================ the rules

struct SummaryFields {
    int code, team, dir;
    int mQty, mAmt; // 本月: this month
    int yQty, yAmt; // 本年: since January
    int cQty, cAmt; // 累计: since the accounts were opened
    std::vector<int> all() const { return {mQty, mAmt, yQty, yAmt, cQty, cAmt}; }
    // Step 3: the figures a carried row starts the month with at 0, and those it keeps.
    std::vector<int> zeroedAtStart(bool january) const {
        return january ? std::vector<int>{mQty, mAmt, yQty, yAmt} : std::vector<int>{mQty, mAmt};
    }
    std::vector<int> keptAtStart(bool january) const {
        return january ? std::vector<int>{cQty, cAmt} : std::vector<int>{yQty, yAmt, cQty, cAmt};
    }
};

// One summary key's month: its first slip line, team, quantity and amount.
struct Total {
    int first;
    Decimal team, qty, amt;
};

// Step 4, a row with its total: this month's figures are the total's; the year's (from 0 in
// January) and the cumulative ones add it. In the order the fields would fail one by one.
bool addTotal(Table& h, const SummaryFields& f, int r, const Total& t, bool yearFromZero, QString* e) {
    const Decimal yQty = yearFromZero ? t.qty : h.number(r, f.yQty) + t.qty;
    const Decimal yAmt = yearFromZero ? t.amt : h.number(r, f.yAmt) + t.amt;
    return h.setNumber(r, f.mQty, t.qty, e) && h.setNumber(r, f.mAmt, t.amt, e) && h.setNumber(r, f.yQty, yQty, e) &&
           h.setNumber(r, f.cQty, h.number(r, f.cQty) + t.qty, e) && h.setNumber(r, f.yAmt, yAmt, e) &&
           h.setNumber(r, f.cAmt, h.number(r, f.cAmt) + t.amt, e);
}

// Step 5: a row goes when all these figures are 0.
bool allZero(const Table& h, int row, const std::vector<int>& figures) {
    return std::all_of(figures.begin(), figures.end(), [&](int f) { return h.isZero(row, f); });
}

// ================================================================ the steps

// No Decimal prints longer than this (19 digits, sign and point).
constexpr std::size_t kTeamText = 24;

// The team number as the key text writes it ("7", "12"), without allocating in the usual case.
std::size_t teamText(const Decimal& team, char (&out)[kTeamText]) {
    if (team.scale() == 0) return std::size_t(std::to_chars(out, out + sizeof out, team.units()).ptr - out);
    if (const auto whole = team.rescaled(0))
        return std::size_t(std::to_chars(out, out + sizeof out, whole->units()).ptr - out);
    const std::string s = team.toString();
    std::memcpy(out, s.data(), std::min(s.size(), sizeof out));
    return std::min(s.size(), sizeof out);
}

// Step 2: the month's lines totalled by the key text team + code + direction, in that text's order.
LargeVector<Total> monthTotals(const Table& slips, int sCode, int sTeam, int sDir, int sQty, int sAmt) {
    const std::size_t rows = std::size_t(slips.rowCount());
    struct Figures {
        Decimal team, qty, amt;
    };
    LargeVector<Figures> figures(rows); // side by side: the sums read them in key order
    // Room for the longest team text a value can print as, so one pass reads and lays out each line.
    const std::size_t stride =
        kTeamText + slips.fields()[std::size_t(sCode)].width + slips.fields()[std::size_t(sDir)].width;
    const KeyedRows lines(rows, stride, [&](std::size_t r, char* k) {
        if (slips.isDeleted(int(r))) return -1;
        Figures& f = figures[r];
        f = {slips.number(int(r), sTeam), slips.number(int(r), sQty), slips.number(int(r), sAmt)};
        char buf[kTeamText];
        const std::size_t n = teamText(f.team, buf);
        std::memcpy(k, buf, n);
        char* at = k + n;
        for (const std::string_view part : {slips.bytes(int(r), sCode), slips.bytes(int(r), sDir)}) {
            std::memcpy(at, part.data(), part.size());
            at += part.size();
        }
        return int(at - k);
    });
    const std::vector<std::size_t> runStart = lines.runs();
    LargeVector<Total> totals(runStart.size() - 1);
    parallelFor(totals.size(), kRowPass, [&](std::size_t b, std::size_t end) {
        for (std::size_t t = b; t < end; ++t) {
            if (t + kAhead < end) __builtin_prefetch(&figures[std::size_t(lines.row(runStart[t + kAhead]))]);
            const int first = lines.row(runStart[t]);
            totals[t] = {first, figures[std::size_t(first)].team, {}, {}};
            for (std::size_t i = runStart[t]; i < runStart[t + 1]; ++i) {
                const Figures& f = figures[std::size_t(lines.row(i))];
                totals[t].qty += f.qty;
                totals[t].amt += f.amt;
            }
        }
    });
    return totals;
}

// A row matches a key when its code, trimmed, equals the key's, its direction equals the key's
// and its team number equals the key's.
struct SummaryKey {
    std::string_view code, dir;
    Decimal team;
    bool operator==(const SummaryKey& o) const { return code == o.code && dir == o.dir && team == o.team; }
    std::uint64_t hash() const {
        KeyHash h;
        h.add(std::uint64_t(code.size() | (dir.size() << 16))).add(code).add(dir);
        // Equal values hash alike whatever their scale; team numbers are whole in practice.
        const auto whole = team.scale() == 0 ? std::optional<Decimal>(team) : team.rescaled(0);
        h.add(std::uint64_t(whole ? whole->units() : team.units()));
        return h.value();
    }
};

// Step 4's look-up: which total each carried row takes, and which row each total goes to.
struct Matches {
    static constexpr int kGone = FirstKeys<SummaryKey>::kSkipped; // a row the file had marked deleted
    LargeVector<int> totalOf;                                     // per carried row: its total, -1 for none, or kGone
    LargeVector<int> rowOfTotal; // per total: the first carried row with its key, or -1
    LargeVector<int> withTotal;  // the carried rows that found a total, in order
    LargeVector<int> totalOfNew; // per new row, in the totals' order: its total
    PackedTexts code, dir;       // per total: its code and direction, as its first line stores them
};

// Each total goes to the first carried row with its key (a later carried row with the same key
// takes nothing), so no row takes two totals. The month's keys are fewer than the carried rows,
// so the look-up is built over them and the rows are looked up on all cores. A row that finds
// no total is handed to `withoutTotal(row, gone)` as soon as it is looked up, while it is at hand.
template <class WithoutTotal>
Matches matchTotals(const Table& h, const SummaryFields& f, const Table& slips, int sCode, int sDir,
                    const LargeVector<Total>& totals, const WithoutTotal& withoutTotal) {
    Matches m;
    m.totalOf.assign(std::size_t(h.rowCount()), -1);
    m.rowOfTotal.assign(totals.size(), -1);
    // The keys taken out of the month's lines once, so neither the look-up nor the new rows go
    // back to lines that lie anywhere in the month's file.
    m.code = PackedTexts(totals.size(), std::size_t(slips.fields()[std::size_t(sCode)].width));
    m.dir = PackedTexts(totals.size(), std::size_t(slips.fields()[std::size_t(sDir)].width));
    LargeVector<SummaryKey> keys(totals.size());
    parallelFor(keys.size(), kRowPass, [&](std::size_t b, std::size_t end) {
        for (std::size_t i = b; i < end; ++i) {
            if (i + kAhead < end) __builtin_prefetch(slips.bytes(totals[i + kAhead].first, sCode).data());
            m.code.set(i, slips.key(totals[i].first, sCode));
            m.dir.set(i, slips.key(totals[i].first, sDir));
            keys[i] = {m.code[i], m.dir[i], totals[i].team};
        }
    });
    const FirstKeys<SummaryKey> month(std::move(keys));
    constexpr std::size_t kAtHand = 256; // rows looked up, then handed on, while in the core's cache
    parallelFor(m.totalOf.size(), kRowPass, [&](std::size_t b, std::size_t end) {
        for (std::size_t from = b; from < end; from += kAtHand) {
            const std::size_t to = std::min(end, from + kAtHand);
            month.findAll(
                from, to,
                [&](std::size_t r, SummaryKey& k) {
                    if (h.isDeleted(int(r))) return false;
                    k = {h.key(int(r), f.code), h.key(int(r), f.dir), h.number(int(r), f.team)};
                    return true;
                },
                m.totalOf.data());
            for (std::size_t r = from; r < to; ++r) {
                if (m.totalOf[r] < 0) withoutTotal(int(r), m.totalOf[r] == Matches::kGone);
            }
        }
    });
    for (std::size_t r = 0; r < m.totalOf.size(); ++r) {
        if (m.totalOf[r] < 0) continue;
        m.withTotal.push_back(int(r));
        int& first = m.rowOfTotal[std::size_t(m.totalOf[r])];
        if (first < 0) first = int(r);
    }
    for (std::size_t i = 0; i < totals.size(); ++i) {
        if (m.rowOfTotal[i] < 0) m.totalOfNew.push_back(int(i));
    }
    return m;
}

// Steps 3 to 5, each row on its own, on all cores: which rows go. A carried row without a total
// is done as it is looked up (startMonth); the rows with a total and the new rows after the
// look-up (run). The first failure in the totals' order is the one reported, as it would be one
// by one.
class MonthFigures {
public:
    MonthFigures(Table& h, const SummaryFields& f, bool january, const LargeVector<Total>& totals)
        : h_(h), f_(f), january_(january), totals_(totals), zeroed_(f.zeroedAtStart(january)),
          kept_(f.keptAtStart(january)), all_(f.all()) {}

    bool layOut(QString* e) {
        // The zeros of step 3 laid out once, and set only where a row does not hold them already.
        for (const int field : zeroed_) {
            auto z = h_.formatNumber(field, Decimal(), e);
            if (!z) return false;
            zeros_.push_back(std::move(*z));
        }
        const auto sameLayout = [&](int a, int b) {
            const Field &x = h_.fields()[std::size_t(a)], &y = h_.fields()[std::size_t(b)];
            return x.type == y.type && x.width == y.width && x.decimals == y.decimals;
        };
        alike_ = sameLayout(f_.mQty, f_.yQty) && sameLayout(f_.mQty, f_.cQty) && sameLayout(f_.mAmt, f_.yAmt) &&
                 sameLayout(f_.mAmt, f_.cAmt);
        return true;
    }

    // Step 3, a carried row without a total: it starts the month at 0; true when it goes.
    bool startMonth(int row) {
        for (std::size_t i = 0; i < zeroed_.size(); ++i) {
            if (h_.bytes(row, zeroed_[i]) != zeros_[i]) h_.setFormatted(row, zeroed_[i], zeros_[i], nullptr);
        }
        return allZero(h_, row, kept_);
    }

    // The carried rows with a total and the new rows (from `carried` on): which go, into `drop`;
    // false with the first failure's message.
    bool run(const Matches& m, int carried, std::vector<char>& drop, QString* error) {
        const std::size_t withTotal = m.withTotal.size();
        parallelFor(withTotal + m.totalOfNew.size(), kRowPass, [&](std::size_t b, std::size_t end) {
            QString e;
            for (std::size_t i = b; i < end; ++i) {
                askAhead(m, i, end);
                if (i < withTotal) {
                    const int row = m.withTotal[i];
                    drop[std::size_t(row)] = carriedRow(m, row, &e);
                } else {
                    const int k = int(i - withTotal);
                    drop[std::size_t(carried + k)] = newRow(m, m.totalOfNew[std::size_t(k)], carried + k, &e);
                }
            }
        });
        if (failure_.failed()) *error = failure_.message();
        return !failure_.failed();
    }

private:
    // A carried row that found a total: it takes it when it is the first with its key (step 4),
    // else it starts the month at 0 (step 3); true when it goes.
    bool carriedRow(const Matches& m, int row, QString* e) {
        const int t = m.totalOf[std::size_t(row)];
        if (m.rowOfTotal[std::size_t(t)] != row) return startMonth(row);
        if (addTotal(h_, f_, row, totals_[std::size_t(t)], january_, e)) return allZero(h_, row, all_);
        failure_.offer(t, *e); // the rest still runs: a later row may hold an earlier total
        return false;
    }

    // A new row: total i's code, team and direction, and its figures from 0 (step 4); true when it goes.
    bool newRow(const Matches& m, int i, int row, QString* e) {
        const Total& t = totals_[std::size_t(i)];
        // All three quantities are the month's, and so are the three amounts: laid out once and
        // copied where the fields are alike.
        const bool ok = h_.setBytes(row, f_.code, m.code[std::size_t(i)], e) && h_.setNumber(row, f_.team, t.team, e) &&
                        h_.setBytes(row, f_.dir, m.dir[std::size_t(i)], e) &&
                        (alike_ ? h_.setNumber(row, f_.mQty, t.qty, e) && h_.setNumber(row, f_.mAmt, t.amt, e) &&
                                      h_.setFormatted(row, f_.yQty, h_.bytes(row, f_.mQty), e) &&
                                      h_.setFormatted(row, f_.cQty, h_.bytes(row, f_.mQty), e) &&
                                      h_.setFormatted(row, f_.yAmt, h_.bytes(row, f_.mAmt), e) &&
                                      h_.setFormatted(row, f_.cAmt, h_.bytes(row, f_.mAmt), e)
                                : addTotal(h_, f_, row, t, true, e));
        if (!ok) {
            failure_.offer(i, *e);
            return false;
        }
        return alike_ ? h_.isZero(row, f_.mQty) && h_.isZero(row, f_.mAmt) : allZero(h_, row, all_);
    }

    // The row and total that carried row i a few steps on reads, asked for now.
    void askAhead(const Matches& m, std::size_t i, std::size_t end) const {
        const std::size_t ahead = i + kAhead;
        if (ahead >= end || ahead >= m.withTotal.size()) return;
        const int row = m.withTotal[ahead];
        __builtin_prefetch(h_.bytes(row, f_.mQty).data());
        __builtin_prefetch(&totals_[std::size_t(m.totalOf[std::size_t(row)])]);
    }

    Table& h_;
    const SummaryFields& f_;
    const bool january_;
    const LargeVector<Total>& totals_;
    const std::vector<int> zeroed_, kept_, all_;
    std::vector<std::string> zeros_;
    bool alike_ = false;
    FirstFailure failure_;
};

} // namespace

// ================================================================ the team summary

bool deriveSummary(Table& h, std::optional<Table> previous, const Table& slips, bool january, QString* error) {
    QString& e = *error;
    Fields sf{slips, {}};
    const int sCode = sf("材料编号"), sTeam = sf("队伍编号"), sDir = sf("收支"), sQty = sf("数量"), sAmt = sf("金额");
    if (!sf.missing.isEmpty()) {
        e = sf.missing;
        return false;
    }

    // Step 2: the month's totals.
    const LargeVector<Total> totals = monthTotals(slips, sCode, sTeam, sDir, sQty, sAmt);

    // Step 3: the previous month's summary carried into the working table's structure.
    Fields hf{h, {}};
    const SummaryFields f{hf("材料编号"), hf("队伍编号"), hf("收支"),     hf("本月数量"), hf("本月金额"),
                          hf("本年数量"), hf("本年金额"), hf("累计数量"), hf("累计金额")};
    if (!hf.missing.isEmpty()) {
        e = hf.missing;
        return false;
    }
    if (previous) {
        if (previous->sameStructure(h)) {
            h = std::move(*previous); // the usual case: no copy of a large summary
        } else if (!h.appendFrom(*previous, &e)) {
            return false;
        }
    }

    // Steps 3 to 5: each total onto its row, the rows without one from 0, as they are looked
    // up; totals without a carried row get new rows, in the totals' order. Then the rows left
    // with no figure at all go.
    const int carried = h.rowCount();
    MonthFigures figures(h, f, january, totals);
    if (!figures.layOut(&e)) return false;
    std::vector<char> drop(std::size_t(carried), 0);
    Matches m = matchTotals(h, f, slips, sCode, sDir, totals,
                            [&](int row, bool gone) { drop[std::size_t(row)] = gone || figures.startMonth(row); });
    h.reserve(carried + int(m.totalOfNew.size()));
    h.appendBlank(int(m.totalOfNew.size()));
    drop.resize(std::size_t(h.rowCount()));
    if (!figures.run(m, carried, drop, &e)) return false;
    return h.removeRows(drop, &e);
}

bool summariseMonth(const AppDir& dir, const Period& p, Messages& messages) {
    // Step 1: the month's slips. The month before is the largest read; it comes in while the
    // month's lines are totalled.
    const QString data = dir.data();
    const QString slipPath = findFile(data, p.slipFile());
    if (slipPath.isEmpty()) return stop(messages, QStringLiteral("本月物资库文件不存在"));
    const QString prevPath = findFile(data, p.previousSummaryFile());
    ReadAhead prevRead(prevPath);
    QString e;
    auto slips = Table::openInPlace(slipPath, &e);
    if (!slips) return stop(messages, e);
    messages.status(QStringLiteral("正在进行统计处理......"));

    auto working = workingTable(dir, u"hzku", &e);
    if (!working) return stop(messages, e);
    Table h = working->emptyCopy();
    std::optional<Table> prev;
    if (!prevPath.isEmpty()) {
        prev = prevRead.take(&e);
        if (!prev) return stop(messages, e);
    }
    if (!deriveSummary(h, std::move(prev), *slips, p.month == 1, &e)) return stop(messages, e);

    // Step 6: the working table becomes the month summary file, with every companion file the
    // working table has (hzku.*); the table itself is written straight to the month's name, which
    // gives the same file as saving it and copying it, with one write instead of three.
    const QString hzkuPath =
        working->path().isEmpty() ? QDir(dir.root()).filePath(QStringLiteral("hzku.dbf")) : working->path();
    const QString base = QFileInfo(hzkuPath).completeBaseName();
    const QString target = QFileInfo(p.summaryFile()).completeBaseName();
    const QString tableExt = QStringLiteral(".") + QFileInfo(hzkuPath).suffix();
    const QString existing = findFile(data, target + tableExt);
    commit::MultiSave save(dir);
    save.add(h, existing.isEmpty() ? QDir(data).filePath(target + tableExt) : existing);
    save.addCompanions(dir.root(), base, data, target, tableExt);
    if (working->rowCount() > 0 && !working->path().isEmpty()) {
        if (!working->zap(&e)) return stop(messages, e);
        save.add(*working, working->path());
    }
    if (!save.commit(&e)) return stop(messages, e);

    messages.status(QStringLiteral("统计处理完成......"));
    messages.show(QStringLiteral("统计处理完毕"), BoxKind::Notice);
    messages.status(QStringLiteral("输入汇总的年份、月份"));
    return true;
}

} // namespace tess::period

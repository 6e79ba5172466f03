// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/usagecharts.h"

#include "store/catalogue.h"
#include "store/fields.h"
#include "store/files.h"
#include "store/gbk.h"

#include <algorithm>
#include <map>
#include <string>

namespace tess::queries {

namespace {

// Computes the figures behind four charts of material use, in amounts by team or by month, as
// categories, series, a title and a note. chartFigures checks the class prefix, reads the month
// files the chart kind needs and hands them to that kind's function, which sums the matching rows.
// Where there is nothing to draw, the reason is put in `missing` and no series is added. In the
// yearly charts a month without a file stays an empty value, distinct from a month whose sum is
// zero.
std::string bytesOf(const QString& text) {
    std::string out;
    gbk::encode(text, out);
    return out;
}

// Falls back by steps: team 0 has a fixed label, and a team not in the table, or there with a
// blank name, is shown by its number, as "7号队伍".
QString teamName(const Table& sgdwku, const Decimal& team) {
    if (team.isZero()) return QStringLiteral("未填队伍");
    const int hit = sgdwku.findFirst(sgdwku.fieldIndex(fld::队伍编号), team);
    const QString name = hit >= 0 ? sgdwku.trimmed(hit, sgdwku.fieldIndex(fld::队伍名称)) : QString();
    return name.isEmpty() ? QStringLiteral("%1号队伍").arg(QString::fromStdString(team.toString(0))) : name;
}

// "01类（钢材）" when kmdmku names the class itself, else "01类".
QString className(const Table& kmdmku, const QString& prefix) {
    const int hit = kmdmku.findFirst(kmdmku.fieldIndex(fld::材料编号), prefix);
    const QString name = hit >= 0 ? kmdmku.trimmed(hit, kmdmku.fieldIndex(fld::材料名称)) : QString();
    return name.isEmpty() ? QStringLiteral("%1类").arg(prefix) : QStringLiteral("%1类（%2）").arg(prefix, name);
}

// "01类（钢材）材料" placed in a title; nothing without a class.
QString classPart(const Table& kmdmku, const QString& prefix) {
    return prefix.isEmpty() ? QString() : className(kmdmku, prefix) + QStringLiteral("材料");
}

QStringList monthNames() {
    QStringList out;
    for (int m = 1; m <= 12; ++m) out << QStringLiteral("%1月").arg(m);
    return out;
}

// "5月至12月未登帐", "3、5月至12月未汇总": the months without a file, in runs.
QString missingMonths(const std::array<const Table*, 12>& files, const QString& what) {
    QStringList runs;
    for (int m = 0; m < 12;) {
        if (files[std::size_t(m)]) {
            ++m;
            continue;
        }
        // Finds the last month of the gap. With files for months 1, 2 and 4 only, the runs are
        // "3月" and "5月至12月"; a gap of just months 3 and 4 gives "3、4月".
        int end = m;
        while (end + 1 < 12 && !files[std::size_t(end + 1)]) ++end;
        runs << (end > m + 1 ? QStringLiteral("%1月至%2月").arg(m + 1).arg(end + 1)
                 : end == m  ? QStringLiteral("%1月").arg(m + 1)
                             : QStringLiteral("%1、%2月").arg(m + 1).arg(end + 1));
        m = end + 1;
    }
    return runs.isEmpty() ? QString() : runs.join(QStringLiteral("、")) + what;
}

// Months without a file add nothing, so the total covers only the months present.
Decimal yearTotal(const ChartSeries& s) {
    Decimal sum(0, 2);
    for (const auto& v : s.values)
        if (v) sum += *v;
    return sum;
}

QString joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(QStringLiteral("；"));
}

bool anyFile(const std::array<const Table*, 12>& files) {
    return std::any_of(files.begin(), files.end(), [](const Table* t) { return t != nullptr; });
}

// Sum of one field over the rows of a balance file whose code starts with the prefix.
std::optional<Decimal> balanceSum(const Table* t, const QString& field, const std::string& prefix) {
    // No file gives no value, while a file without matching rows gives 0. The yearly charts and
    // their totals rely on the difference.
    if (!t) return std::nullopt;
    const int code = t->fieldIndex(fld::材料编号), f = t->fieldIndex(field);
    Decimal sum(0, 2);
    if (code < 0 || f < 0) return sum;
    // An empty prefix matches every code, which is how a chart without a class covers all
    // materials.
    for (int r = 0; r < t->rowCount(); ++r)
        if (!t->isDeleted(r) && t->key(r, code).starts_with(prefix)) sum += t->number(r, f);
    return sum;
}

// The "支" rows of a summary file within the prefix that moved this month, as (team, month
// amount); rows carried from earlier months with nothing this month are not a draw.
template <class Fn>
void eachIssue(const Table& t, const std::string& prefix, Fn fn) {
    const int code = t.fieldIndex(fld::材料编号), team = t.fieldIndex(fld::队伍编号), dir = t.fieldIndex(fld::收支),
              quantity = t.fieldIndex(fld::本月数量), amount = t.fieldIndex(fld::本月金额);
    if (code < 0 || team < 0 || dir < 0 || amount < 0) return;
    // Encoded once, since the rows are compared as GBK bytes.
    static const std::string issue = bytesOf(QStringLiteral("支"));
    for (int r = 0; r < t.rowCount(); ++r) {
        if (t.isDeleted(r) || t.key(r, dir) != issue || !t.key(r, code).starts_with(prefix)) continue;
        // Both must be zero for a row to be passed over: a row with a quantity but no amount still
        // counts, and its team appears with 0.
        if (t.isZero(r, amount) && t.isZero(r, quantity)) continue;
        fn(t.number(r, team), t.number(r, amount));
    }
}

// Gives nothing both when the file is missing and when it cannot be opened; callers treat the two
// alike.
std::optional<Table> readOnly(const QString& dir, const QString& name) {
    const QString path = findFile(dir, name);
    if (path.isEmpty()) return std::nullopt;
    QString error;
    return Table::open(path, OpenMode::ReadOnly, &error);
}

// A code table of the folder; a missing one reads as empty (names fall back to numbers).
Table codeTable(const AppDir& dir, const char16_t* name) {
    QString error;
    if (auto t = Table::open(catalogue::pathOf(dir, name), OpenMode::ReadOnly, &error)) return std::move(*t);
    return Table(catalogue::find(name)->fields);
}

} // namespace

// chartFigures indexes this list with the value of ChartKind, so the order here must follow that
// enumeration.
QStringList chartNames() {
    return {QStringLiteral("本月各队领料金额"), QStringLiteral("全年分类出库金额"), QStringLiteral("全年队伍领料金额"),
            QStringLiteral("全年收入与出库对比")};
}

// Returns the message for a bad prefix, or nothing when it is acceptable. "01" and "0101" pass and
// "011" does not; an empty text passes only where the class is optional.
std::optional<QString> classPrefixError(const QString& prefix, bool required) {
    const QString p = prefix.trimmed();
    if (p.isEmpty() && !required) return std::nullopt;
    const bool digits = std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits && (p.size() == 2 || p.size() == 4)) return std::nullopt;
    return QStringLiteral("材料类别须为两位或四位数字的编号前缀");
}

QString amountText(const Decimal& amount) {
    // When the amount cannot be brought to two places, its own digits are used.
    const auto two = amount.rescaled(2);
    QString s = QString::fromStdString(two ? two->toString() : amount.toString());
    const bool negative = s.startsWith(u'-');
    // The sign is taken off while grouping; otherwise -123456.00 would get a comma right after the
    // minus.
    if (negative) s.remove(0, 1);
    int point = s.indexOf(u'.');
    if (point < 0) point = s.size();
    // Goes from the point to the left, so that a comma put in does not shift the places still to
    // come. In 1234567.50 the point is at 7, commas go in at 4 and then at 1, and the result is
    // 1,234,567.50.
    for (int i = point - 3; i > 0; i -= 3) s.insert(i, u',');
    return negative ? QStringLiteral("-") + s : s;
}

ChartFigures teamIssues(const Table& summary, const Table& sgdwku, const Table& kmdmku, const Period& p,
                        const QString& prefix) {
    ChartFigures f;
    f.kind = ChartKind::TeamIssues;
    f.title = QStringLiteral("%1年%2月%3各施工队伍领料金额").arg(p.year).arg(p.month).arg(classPart(kmdmku, prefix));
    // The map leaves the teams in number order, which the stable sort below keeps for equal
    // amounts.
    std::map<Decimal, Decimal> byTeam;
    eachIssue(summary, bytesOf(prefix), [&](const Decimal& team, const Decimal& amount) { byTeam[team] += amount; });
    std::vector<std::pair<Decimal, Decimal>> teams(byTeam.begin(), byTeam.end());
    // Largest first; equal amounts by team number.
    std::stable_sort(teams.begin(), teams.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (teams.empty()) {
        f.missing = QStringLiteral("%1年%2月没有队伍领料").arg(p.year).arg(p.month);
        return f;
    }
    ChartSeries s{QStringLiteral("领料金额"), {}};
    Decimal total(0, 2), rest(0, 2);
    int restCount = 0;
    for (std::size_t i = 0; i < teams.size(); ++i) {
        total += teams[i].second;
        // One team over the limit still gets its own bar, since a rest bar would take the same
        // room. With two over, the first kMaxTeamBars are shown and the rest bar stands for two,
        // so it never stands for a single team.
        if (int(i) < kMaxTeamBars || teams.size() == std::size_t(kMaxTeamBars) + 1) {
            f.categories << teamName(sgdwku, teams[i].first);
            s.values.push_back(teams[i].second);
        } else {
            rest += teams[i].second;
            ++restCount;
        }
    }
    // The rest bar is the last category; restBar marks it as one that is not a team.
    if (restCount) {
        f.categories << QStringLiteral("其余%1个队伍").arg(restCount);
        s.values.push_back(rest);
        f.restBar = true;
    }
    f.series.push_back(std::move(s));
    f.note = QStringLiteral("%1个队伍领料，合计 %2 元").arg(teams.size()).arg(amountText(total));
    return f;
}

// Expects one table pointer for each month, January first, null where the month has no file. Each
// gives exactly one value, so values and month names stay in step.
ChartFigures classMonthly(const std::array<const Table*, 12>& balances, const Table& kmdmku, int year,
                          const QString& prefix) {
    ChartFigures f;
    f.kind = ChartKind::ClassMonthly;
    f.title = QStringLiteral("%1年%2各月出库金额").arg(year).arg(classPart(kmdmku, prefix));
    if (!anyFile(balances)) {
        f.missing = QStringLiteral("%1年没有登帐的月份").arg(year);
        return f;
    }
    f.categories = monthNames();
    const std::string pre = bytesOf(prefix);
    ChartSeries s{QStringLiteral("出库金额"), {}};
    for (const Table* t : balances) s.values.push_back(balanceSum(t, fld::BYCKJE, pre));
    // The note reads the series, so it must be made before the series is moved into the result.
    f.note = joined({QStringLiteral("全年出库合计 %1 元").arg(amountText(yearTotal(s))),
                     missingMonths(balances, QStringLiteral("未登帐"))});
    f.series.push_back(std::move(s));
    return f;
}

// Sums one team's draws month by month. Team 0 selects the rows without a team, which the title
// names accordingly.
ChartFigures teamMonthly(const std::array<const Table*, 12>& summaries, const Table& sgdwku, const Table& kmdmku,
                         int year, int team, const QString& prefix) {
    ChartFigures f;
    f.kind = ChartKind::TeamMonthly;
    const Decimal number = Decimal::fromInt(team);
    f.title = QStringLiteral("%1年%2%3各月领料金额").arg(year).arg(teamName(sgdwku, number), classPart(kmdmku, prefix));
    if (!anyFile(summaries)) {
        f.missing = QStringLiteral("%1年没有汇总的月份").arg(year);
        return f;
    }
    f.categories = monthNames();
    const std::string pre = bytesOf(prefix);
    ChartSeries s{QStringLiteral("领料金额"), {}};
    for (const Table* t : summaries) {
        if (!t) {
            // Keeps the month's place in the series; leaving it out would shift later months to
            // the left.
            s.values.push_back(std::nullopt);
            continue;
        }
        Decimal sum(0, 2);
        eachIssue(*t, pre, [&](const Decimal& who, const Decimal& amount) {
            if (who == number) sum += amount;
        });
        s.values.push_back(sum);
    }
    f.note = joined({QStringLiteral("全年领料合计 %1 元").arg(amountText(yearTotal(s))),
                     missingMonths(summaries, QStringLiteral("未汇总"))});
    f.series.push_back(std::move(s));
    return f;
}

// Both series are filled in one pass over the same files, so they are empty in the same months.
// Receipts come first, then issues.
ChartFigures receiptsIssues(const std::array<const Table*, 12>& balances, const Table& kmdmku, int year,
                            const QString& prefix) {
    ChartFigures f;
    f.kind = ChartKind::ReceiptsIssues;
    f.title = prefix.isEmpty() ? QStringLiteral("%1年各月材料收入与出库金额").arg(year)
                               : QStringLiteral("%1年%2各月收入与出库金额").arg(year).arg(classPart(kmdmku, prefix));
    if (!anyFile(balances)) {
        f.missing = QStringLiteral("%1年没有登帐的月份").arg(year);
        return f;
    }
    f.categories = monthNames();
    const std::string pre = bytesOf(prefix);
    ChartSeries in{QStringLiteral("收入金额"), {}}, out{QStringLiteral("出库金额"), {}};
    for (const Table* t : balances) {
        in.values.push_back(balanceSum(t, fld::BYSRJE, pre));
        out.values.push_back(balanceSum(t, fld::BYCKJE, pre));
    }
    f.note =
        joined({QStringLiteral("全年收入 %1 元，出库 %2 元").arg(amountText(yearTotal(in)), amountText(yearTotal(out))),
                missingMonths(balances, QStringLiteral("未登帐"))});
    f.series.push_back(std::move(in));
    f.series.push_back(std::move(out));
    return f;
}

ChartFigures chartFigures(const AppDir& dir, const ChartRequest& r) {
    const QString prefix = r.prefix.trimmed();
    // A class is compulsory only for the monthly class chart. A bad prefix is reported through
    // `missing`, before any file is read.
    if (auto bad = classPrefixError(prefix, r.kind == ChartKind::ClassMonthly)) {
        ChartFigures f;
        f.kind = r.kind;
        f.title = chartNames()[int(r.kind)];
        f.missing = *bad;
        return f;
    }
    // The one kind that needs a single month; it returns here, so the code below deals with whole
    // years.
    if (r.kind == ChartKind::TeamIssues) {
        const Period p{r.year, r.month};
        auto summary = readOnly(dir.data(), p.summaryFile());
        if (!summary) {
            ChartFigures f;
            f.title = QStringLiteral("%1年%2月各施工队伍领料金额").arg(r.year).arg(r.month);
            f.missing = QStringLiteral("本月没有进行汇总!");
            return f;
        }
        return teamIssues(*summary, codeTable(dir, u"sgdwku"), codeTable(dir, u"kmdmku"), p, prefix);
    }
    // Only the team's yearly chart reads summary files; the other two read balance files.
    const bool summaries = r.kind == ChartKind::TeamMonthly;
    std::array<std::optional<Table>, 12> files;
    // These point into `files`, which owns the opened tables and must stay unchanged until the
    // figures are computed.
    std::array<const Table*, 12> months{};
    for (int m = 1; m <= 12; ++m) {
        const Period p{r.year, m};
        files[std::size_t(m - 1)] = readOnly(dir.data(), summaries ? p.summaryFile() : p.balanceFile());
        months[std::size_t(m - 1)] = files[std::size_t(m - 1)] ? &*files[std::size_t(m - 1)] : nullptr;
    }
    switch (r.kind) {
    case ChartKind::ClassMonthly:
        return classMonthly(months, codeTable(dir, u"kmdmku"), r.year, prefix);
    case ChartKind::TeamMonthly:
        return teamMonthly(months, codeTable(dir, u"sgdwku"), codeTable(dir, u"kmdmku"), r.year, r.team, prefix);
    // Only ReceiptsIssues is left here, as TeamIssues has returned above.
    default:
        return receiptsIssues(months, codeTable(dir, u"kmdmku"), r.year, prefix);
    }
}

} // namespace tess::queries

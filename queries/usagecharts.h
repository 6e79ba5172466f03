// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures behind the consumption charts: what the teams drew this month, what a material
// class or a team drew month by month over a year, receipts against issues per month. They
// read the month balance files and the month summary files that posting and summarising
// write, and write nothing. Amounts only: quantities of a class mix units.

#include "store/appdir.h"
#include "store/decimal.h"
#include "store/period.h"
#include "store/table.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace tess::queries {

enum class ChartKind {
    TeamIssues,     // 本月各队领料金额: bars
    ClassMonthly,   // 全年分类出库金额: a line
    TeamMonthly,    // 全年队伍领料金额: a line
    ReceiptsIssues, // 全年收入与出库对比: bars side by side
};

// The charts' names, in ChartKind order, as the chart window lists them.
QStringList chartNames();

struct ChartRequest {
    ChartKind kind = ChartKind::TeamIssues;
    int year = 0;
    int month = 0;  // TeamIssues
    QString prefix; // a 2- or 4-digit class; empty: every material (required for ClassMonthly)
    int team = 0;   // TeamMonthly
};

struct ChartSeries {
    QString name;
    std::vector<std::optional<Decimal>> values; // one per category; nullopt: no figure (month not processed)
};

struct ChartFigures {
    ChartKind kind = ChartKind::TeamIssues;
    QString title;
    QString note;           // shown under the title (months without files, teams grouped, …)
    QStringList categories; // teams, or "1月" … "12月"
    std::vector<ChartSeries> series;
    QString valueTitle = QStringLiteral("金额（元）");
    QString missing;      // when not empty: no figures, and why
    bool restBar = false; // the last bar sums the teams beyond kMaxTeamBars
};

// A class prefix as typed: two or four digits, or empty. The message when it is not.
std::optional<QString> classPrefixError(const QString& prefix, bool required);

// Bars beyond this many teams are summed into one "其余 N 个队伍" bar.
constexpr int kMaxTeamBars = 15;

// Over tables -------------------------------------------------------------------------
// The month's issues ("支" rows of a month summary file, 本月金额) per team, largest first,
// materials narrowed to `prefix` when given; team names from sgdwku, class names from kmdmku.
ChartFigures teamIssues(const Table& summary, const Table& sgdwku, const Table& kmdmku, const Period& p,
                        const QString& prefix);
// A year's months of balance files (nullptr: not posted): the issues (BYCKJE) of the class.
ChartFigures classMonthly(const std::array<const Table*, 12>& balances, const Table& kmdmku, int year,
                          const QString& prefix);
// A year's months of summary files (nullptr: not summarised): the team's issues (本月金额 of "支").
ChartFigures teamMonthly(const std::array<const Table*, 12>& summaries, const Table& sgdwku, const Table& kmdmku,
                         int year, int team, const QString& prefix);
// A year's months of balance files: receipts (BYSRJE) against issues (BYCKJE).
ChartFigures receiptsIssues(const std::array<const Table*, 12>& balances, const Table& kmdmku, int year,
                            const QString& prefix);

// Over an application folder: reads what the request needs (never writes).
ChartFigures chartFigures(const AppDir& dir, const ChartRequest& request);

// The declared operation of a chart (`tessaline chart FORM`; the chart window runs its "year"
// step): its step prepares the ChartFigures (Job::prepared) from the inputs "year", "month",
// "team" and "class".
QString chartOperationId(ChartKind kind);

// "1,234,567.89": an amount as the charts label it.
QString amountText(const Decimal& amount);

} // namespace tess::queries

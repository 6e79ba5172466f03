// SPDX-License-Identifier: GPL-3.0-or-later
// The chart window as `tessaline shot` shows it: each chart over the latest summarised month.

#include "queries/screens/chartwindow.h"
#include "shell/shots.h"

#include <QDir>
#include <QRegularExpression>

namespace tess::queries {
namespace {

// Registers four chart window shots, one per chart kind, each opened on the newest month that has
// a summary file in the data folder. The month comes from file names alone, such as 2024hz3.dbf in
// either letter case, and January 2025 stands in when no name fits. The folder is scanned again
// for each shot.
Period latestSummarised(const AppDir& dir) {
    Period best{2025, 1};
    bool found = false;
    static const QRegularExpression name(QStringLiteral("^(\\d{4})hz(\\d{1,2})\\.dbf$"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString& f : QDir(dir.data()).entryList(QDir::Files)) {
        const auto m = name.match(f);
        const Period p{m.captured(1).toInt(), m.captured(2).toInt()};
        // A name that does not match yields empty captures and so 0 for both numbers; 2024hz13.dbf
        // matches but falls out on its month.
        if (!m.hasMatch() || p.month < 1 || p.month > 12) continue;
        // `found` lets the first real file replace the default even when it is older than January
        // 2025.
        if (!found || p.number() > best.number()) best = p;
        found = true;
    }
    return best;
}

QWidget* window(shell::ShotContext& c, ChartKind kind, const QString& prefix = {}) {
    const Period p = latestSummarised(c.dir);
    return new ChartWindow(c.dir, {kind, p.year, p.month, prefix, 1});
}

const shell::ShotRegistration teams{"queries.charts.teamIssues",
                                    [](shell::ShotContext& c) { return window(c, ChartKind::TeamIssues); }};
const shell::ShotRegistration byClass{"queries.charts.classMonthly",
                                      [](shell::ShotContext& c) { return window(c, ChartKind::ClassMonthly, "01"); }};
const shell::ShotRegistration byTeam{"queries.charts.teamMonthly",
                                     [](shell::ShotContext& c) { return window(c, ChartKind::TeamMonthly); }};
const shell::ShotRegistration flows{"queries.charts.receiptsIssues",
                                    [](shell::ShotContext& c) { return window(c, ChartKind::ReceiptsIssues); }};

} // namespace
} // namespace tess::queries

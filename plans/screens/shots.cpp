// SPDX-License-Identifier: GPL-3.0-or-later
// The plan screens with work on them, as `tessaline shot` shows them: the plan entry on the
// first stored plan, the analyses on the latest month that has its period file.

#include "plans/screens/planscreens.h"
#include "store/fields.h"
#include "shell/shots.h"
#include "store/files.h"
#include "ui/yearmonthboxes.h"

#include <QLineEdit>

namespace tess::plans {
namespace {

// The latest period whose balance file (or summary file) exists.
std::optional<Period> latest(const AppDir& dir, bool summary) {
    for (Period p{2099, 12}; p.year >= 2000; p = p.previous())
        if (fileExists(dir.data(), summary ? p.summaryFile() : p.balanceFile())) return p;
    return std::nullopt;
}

QWidget* analysis(shell::ShotContext& c, bool perTeam) {
    auto* s = new PlanAnalysisScreen(perTeam);
    s->open();
    if (auto p = latest(c.dir, perTeam)) {
        s->periodBoxes()->yearBox()->setText(p->yearText());
        s->periodBoxes()->monthBox()->setText(p->monthText());
        if (perTeam) s->teamBox()->setText(QStringLiteral("5"));
        s->compute();
    }
    return s;
}

const shell::ShotRegistration entry{
    "plans.entry.selected", [](shell::ShotContext&) -> QWidget* {
        PlanEntryScreen* s = PlanEntryScreen::make();
        if (!s) return nullptr;
        s->open();
        const Table& t = s->plans();
        if (t.rowCount() > 0) {
            s->boxes()->yearBox()->setText(t.trimmed(0, fld::nf));
            s->boxes()->monthBox()->setText(t.trimmed(0, fld::yf));
            s->teamBox()->setText(QString::fromStdString(t.number(0, fld::dwbh).toString(0)));
            s->planBox()->setText(t.trimmed(0, fld::jhbh));
            s->applySelection();
        }
        return s;
    }};
const shell::ShotRegistration total{"plans.analysis.total.computed",
                                    [](shell::ShotContext& c) { return analysis(c, false); }};
const shell::ShotRegistration team{"plans.analysis.team.computed",
                                   [](shell::ShotContext& c) { return analysis(c, true); }};

} // namespace
} // namespace tess::plans

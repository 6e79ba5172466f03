// SPDX-License-Identifier: GPL-3.0-or-later
// The opening screens with a period accepted, as `tessaline shot` shows them: a month without
// files of its own, so the grid holds every material code and no question is asked. And the
// consumption report computed for the latest posted month.

#include "period/screens/auditscreen.h"
#include "period/screens/consumptionscreen.h"
#include "period/screens/openingscreens.h"
#include "shell/shots.h"
#include "store/files.h"
#include "ui/yearmonthboxes.h"

#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>

namespace tess::period {
namespace {

// The first month from 2000 on that has neither a balance nor a summary file.
Period freshMonth(const AppDir& dir) {
    for (Period p{2000, 1}; p.year < 2100; p = p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1})
        if (!fileExists(dir.data(), p.balanceFile()) && !fileExists(dir.data(), p.summaryFile())) return p;
    return {2000, 1};
}

template <class S>
QWidget* filled(shell::ShotContext& c) {
    auto* s = new S;
    s->open();
    const Period p = freshMonth(c.dir);
    s->boxes()->yearBox()->setText(p.yearText());
    s->boxes()->monthBox()->setText(p.monthText());
    s->acceptPeriod(p);
    return s;
}

const shell::ShotRegistration balance{"period.openingBalance.filled",
                                      [](shell::ShotContext& c) { return filled<OpeningBalanceScreen>(c); }};
const shell::ShotRegistration summary{"period.openingSummary.filled",
                                      [](shell::ShotContext& c) { return filled<OpeningSummaryScreen>(c); }};

} // namespace
} // namespace tess::period

// The consumption report computed for the latest posted month, as the clerk sees it after
// leaving the month box.
namespace tess::period {
namespace {

std::optional<Period> latestPosted(const AppDir& dir) {
    std::optional<Period> best;
    static const QRegularExpression name(QStringLiteral("^(\\d{4})ye(\\d{1,2})\\.dbf$"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString& f : QDir(dir.data()).entryList(QDir::Files)) {
        const auto m = name.match(f);
        if (!m.hasMatch()) continue;
        const Period p{m.captured(1).toInt(), m.captured(2).toInt()};
        if (p.month < 1 || p.month > 12 || !fileExists(dir.data(), p.slipFile())) continue;
        if (!best || p.number() > best->number()) best = p;
    }
    return best;
}

const shell::ShotRegistration report{"period.report.computed", [](shell::ShotContext& c) -> QWidget* {
                                         auto* s = new ConsumptionScreen;
                                         s->open();
                                         if (const auto p = latestPosted(c.dir)) {
                                             s->boxes()->yearBox()->setText(p->yearText());
                                             s->boxes()->monthBox()->setText(p->monthText());
                                             s->compute(*p);
                                         }
                                         return s;
                                     }};

} // namespace
} // namespace tess::period

// The audit run over every year of the folder, its findings listed.
namespace tess::period {
namespace {

const shell::ShotRegistration auditRun{"maintenance.audit.run", [](shell::ShotContext&) {
                                           auto* s = new AuditScreen;
                                           s->open();
                                           s->run();
                                           return s;
                                       }};

} // namespace
} // namespace tess::period

// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline trial-balance: the unmatched slip lines of a month, or of all slips, in the dump
// format; the screens' balance message when none is left.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "app/tsv.h"
#include "slips/trialbalance.h"
#include "store/catalogue.h"

#include <QDate>
#include <QRegularExpression>

namespace tess::app {
namespace {

// Prints a month's or all months' unmatched slip lines as a table. runTrialBalance checks the
// arguments, lets the slips check fill an empty wzku table in memory, and passes outcome and table
// to finish, which prints the rows and picks the exit code. The command registers with the default
// Access::Writes, so asking for the folder takes its lock.
constexpr const char* kUsage = "[--app-dir DIR] trial-balance YEAR MONTH | trial-balance --all [--today YEAR-MONTH]";

// Unmatched lines are a result, not a failure: both Unbalanced and Balanced end with 0, so a
// script must look at the output to tell them apart.
int finish(slips::TrialOutcome outcome, const Table& wzku) {
    switch (outcome) {
    case slips::TrialOutcome::Unbalanced:
        if (!printTable(wzku)) {
            err(QStringLiteral("输出失败"));
            return 1;
        }
        return 0;
    case slips::TrialOutcome::Balanced:
        return 0;
    case slips::TrialOutcome::NoFile:
    case slips::TrialOutcome::Failed:
        return 1;
    }
    return 1;
}

int runTrialBalance(const Invocation& inv) {
    CommandArgs a(inv, kUsage);
    a.flag(QStringLiteral("all")).option(QStringLiteral("today"), QStringLiteral("YEAR-MONTH"));
    if (!a.parse()) return kUsageError;
    Table wzku = catalogue::blank(u"wzku");
    PrintedMessages messages;
    if (a.isSet(QStringLiteral("today")) && !a.isSet(QStringLiteral("all"))) return a.usage();
    if (a.isSet(QStringLiteral("all"))) {
        if (a.size() != 0) return a.usage();
        Period today{QDate::currentDate().year(), QDate::currentDate().month()};
        if (a.isSet(QStringLiteral("today"))) {
            // "2005-3" gives "2005" and "3"; "2005-13" also matches here, so Period::fromBoxes has
            // to refuse the month.
            const auto m =
                QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{1,2})$")).match(a.value(QStringLiteral("today")));
            const auto p = m.hasMatch() ? Period::fromBoxes(m.captured(1), m.captured(2)) : std::nullopt;
            if (!p) {
                err(QStringLiteral("--today 须为 YEAR-MONTH，如 2005-3"));
                return 2;
            }
            today = *p;
        }
        return finish(slips::trialAllMonths(inv.appDir(), today, wzku, messages), wzku);
    }
    if (a.size() != 2) return a.usage();
    // Only a check: the month's trial takes the two texts themselves, not the Period.
    if (!periodArgs(a[0], a[1])) return kBadArguments;
    return finish(slips::trialMonth(inv.appDir(), a[0], a[1], wzku, messages), wzku);
}

const Registration reg{"trial-balance", kUsage, runTrialBalance};

} // namespace
} // namespace tess::app

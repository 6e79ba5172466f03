// tessaline trial-balance: the unmatched slip lines of a month, or of all slips, in the dump
// format; the screens' balance message when none is left.

#include "app/cmdsupport.h"
#include "app/commands.h"
#include "app/tsv.h"
#include "slips/trialbalance.h"
#include "store/catalogue.h"

#include <QDate>
#include <QRegularExpression>

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] trial-balance YEAR MONTH | trial-balance --all [--today YEAR-MONTH]";

int finish(slips::TrialOutcome outcome, const Table& wzku) {
    switch (outcome) {
    case slips::TrialOutcome::Unbalanced:
        if (!printTable(wzku)) {
            err(QStringLiteral("输出失败"));
            return 1;
        }
        return 0;
    case slips::TrialOutcome::Balanced: return 0;
    case slips::TrialOutcome::NoFile:
    case slips::TrialOutcome::Failed: return 1;
    }
    return 1;
}

int runTrialBalance(const Invocation& inv) {
    const QStringList& a = inv.args;
    Table wzku = catalogue::blank(u"wzku");
    PrintedMessages messages;
    if (!a.isEmpty() && a[0] == QLatin1String("--all")) {
        Period today{QDate::currentDate().year(), QDate::currentDate().month()};
        if (a.size() == 3 && a[1] == QLatin1String("--today")) {
            const auto m = QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{1,2})$")).match(a[2]);
            const auto p = m.hasMatch() ? Period::fromBoxes(m.captured(1), m.captured(2)) : std::nullopt;
            if (!p) {
                err(QStringLiteral("--today 须为 YEAR-MONTH，如 2005-3"));
                return 2;
            }
            today = *p;
        } else if (a.size() != 1) {
            return usageError(QString::fromUtf8(kUsage));
        }
        return finish(slips::trialAllMonths(inv.appDir(), today, wzku, messages), wzku);
    }
    if (a.size() != 2) return usageError(QString::fromUtf8(kUsage));
    if (!periodArgs(a[0], a[1])) return kBadArguments;
    return finish(slips::trialMonth(inv.appDir(), a[0], a[1], wzku, messages), wzku);
}

const Registration reg{"trial-balance", kUsage, runTrialBalance};

} // namespace
} // namespace tess::app

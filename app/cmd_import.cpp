// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline import-slips / import-opening: a month's slips or opening balances from a workbook.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "maintenance/workbookimport.h"

namespace tess::app {
namespace {

// Both import commands run through runImport(), which reads the arguments, plans the import from
// the workbook and then either prints the plan or commits it. The plan that planImport() fills is
// the one commitImport() receives, so what a dry run previews comes from the same planning step as
// a real import.
constexpr const char* kSlipsUsage =
    "[--app-dir DIR] import-slips FILE YEAR MONTH [--map HEADING=FIELD,...] [--add-codes] [--append] [--dry-run]";
constexpr const char* kOpeningUsage =
    "[--app-dir DIR] import-opening FILE YEAR MONTH [--map HEADING=FIELD,...] [--add-codes] [--yes] [--dry-run]";

// The preview's first rows on a dry run.
constexpr int kPreviewRows = 10;

int runImport(const Invocation& inv, maintenance::ImportKind kind, const char* usage) {
    const bool slipsKind = kind == maintenance::ImportKind::Slips;
    CommandArgs a(inv, usage);
    a.option(QStringLiteral("map"), QStringLiteral("HEADING=FIELD,..."))
        .flag(QStringLiteral("add-codes"))
        .flag(QStringLiteral("dry-run"))
        .flag(slipsKind ? QStringLiteral("append") : QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 3) return a.usage();
    const auto p = periodArgs(a[1], a[2]);
    if (!p) return kBadArguments;
    maintenance::ImportRequest req;
    req.kind = kind;
    req.path = a[0];
    req.period = *p;
    req.addCodes = a.isSet(QStringLiteral("add-codes"));
    QString e;
    if (!maintenance::parseMap(a.value(QStringLiteral("map")), kind, &req.map, &e)) {
        err(e);
        return kUsageError;
    }
    const AppDir dir = inv.appDir();
    maintenance::ImportPlan plan;
    if (!maintenance::planImport(dir, req, &plan, &e)) {
        out(e);
        return 1;
    }
    const bool dry = a.isSet(QStringLiteral("dry-run"));
    // A plan that does not fit is printed even without --dry-run, with a row limit of 0 instead of
    // 10, and the exit code is 1. A dry run returns 0 only if the plan fits; neither case reaches
    // commitImport().
    if (dry || !plan.fits()) {
        for (const QString& line : maintenance::previewLines(plan, dry ? kPreviewRows : 0)) out(line);
        return plan.fits() ? 0 : 1;
    }
    PrintedMessages m(PrintedMessages::consent(a.isSet(slipsKind ? QStringLiteral("append") : QStringLiteral("yes"))));
    return maintenance::commitImport(dir, plan, m) == maintenance::ImportOutcome::Imported ? 0 : 1;
}

// A handler receives only the Invocation, so the lambda supplies the kind and the matching usage
// text.
const Registration importSlips{"import-slips", kSlipsUsage, [](const Invocation& inv) {
                                   return runImport(inv, maintenance::ImportKind::Slips, kSlipsUsage);
                               }};
const Registration importOpening{"import-opening", kOpeningUsage, [](const Invocation& inv) {
                                     return runImport(inv, maintenance::ImportKind::Opening, kOpeningUsage);
                                 }};

} // namespace
} // namespace tess::app

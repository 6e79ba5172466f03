// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline export-codes / import-codes / snapshots / restore: data management without the
// screens. (backup, delete-year, delete-payments and delete-plans are declared with their
// screens in maintenance/operations.cpp.)

#include "app/cmdsupport.h"
#include "app/args.h"
#include "app/commands.h"
#include "maintenance/codes.h"
#include "maintenance/restore.h"
#include "store/catalogue.h"
#include "store/snapshots.h"

namespace tess::app {
namespace {

// Four commands that check their arguments, take the application folder from the Invocation, hand
// the work to the maintenance and snapshot functions and turn the result into an exit code. Export
// and import both work on the table kmdmku. The ID that restore takes is the first column printed
// by snapshots.
constexpr const char* kExportUsage = "[--app-dir DIR] export-codes OUT.xlsx";
constexpr const char* kImportUsage = "[--app-dir DIR] import-codes FILE [--clear] [--skip-header]";
constexpr const char* kSnapshotsUsage = "[--app-dir DIR] snapshots";
constexpr const char* kRestoreUsage = "[--app-dir DIR] restore ID --yes";

int runExportCodes(const Invocation& inv) {
    CommandArgs a(inv, kExportUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    const AppDir dir = inv.appDir();
    QString e;
    // Opened read-only, in keeping with the Access::Reads this command is registered with.
    auto codes = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, &e);
    if (!codes) {
        err(e);
        return 1;
    }
    PrintedMessages m;
    // exportCodes() reports failure by an empty result, which becomes exit code 1.
    return maintenance::exportCodes(*codes, a[0], m).isEmpty() ? 1 : 0;
}

int runImportCodes(const Invocation& inv) {
    CommandArgs a(inv, kImportUsage);
    a.flag(QStringLiteral("clear")).flag(QStringLiteral("skip-header"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    const AppDir dir = inv.appDir();
    maintenance::ImportOptions o;
    o.clear = a.isSet(QStringLiteral("clear"));
    o.skipFirstRow = a.isSet(QStringLiteral("skip-header"));
    PrintedMessages m;
    int rows = 0;
    // The count in rows is printed only after a result of Imported; any other result ends with 1
    // and no total.
    if (maintenance::importCodes(dir, catalogue::pathOf(dir, u"kmdmku"), a[0], o, m, &rows) !=
        maintenance::ImportResult::Imported)
        return 1;
    out(QStringLiteral("共有材料%1 种").arg(rows));
    return 0;
}

int runSnapshots(const Invocation& inv) {
    CommandArgs a(inv, kSnapshotsUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() != 0) return a.usage();
    const auto all = snapshots::list(inv.appDir());
    if (all.empty()) out(QStringLiteral("没有快照"));
    // The tab sets the ID apart from the description, so a script can cut it out. An empty list is
    // no error: the command still returns 0.
    for (const auto& e : all) out(e.id + QLatin1Char('\t') + maintenance::describe(e));
    return 0;
}

int runRestore(const Invocation& inv) {
    CommandArgs a(inv, kRestoreUsage);
    a.flag(QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    const AppDir dir = inv.appDir();
    // A missing --yes is not a usage error: the command goes on with consent(false), and
    // restoreSnapshot() is still called. Any result other than Restored gives exit code 1.
    PrintedMessages m(PrintedMessages::consent(a.isSet(QStringLiteral("yes"))));
    return maintenance::restoreSnapshot(dir, a[0], m) == maintenance::RestoreResult::Restored ? 0 : 1;
}

// The writing commands hold the folder's lock from inv.appDir() on (commands.h); the others
// only read.
const Registration exportCodes{"export-codes", kExportUsage, runExportCodes, Access::Reads};
const Registration importCodes{"import-codes", kImportUsage, runImportCodes};
const Registration snapshotList{"snapshots", kSnapshotsUsage, runSnapshots, Access::Reads};
const Registration restore{"restore", kRestoreUsage, runRestore};

} // namespace
} // namespace tess::app

// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline backup / delete-year / export-codes / import-codes / delete-payments / delete-plans /
// snapshots / restore: data management without the screens.

#include "app/cmdsupport.h"
#include "app/args.h"
#include "app/commands.h"
#include "maintenance/codes.h"
#include "maintenance/datafiles.h"
#include "maintenance/restore.h"
#include "maintenance/rowdeletion.h"
#include "store/catalogue.h"
#include "store/snapshots.h"

namespace tess::app {
namespace {

constexpr const char* kBackupUsage = "[--app-dir DIR] backup YEAR MONTH DIR";
constexpr const char* kDeleteYearUsage = "[--app-dir DIR] delete-year YEAR --yes";
constexpr const char* kExportUsage = "[--app-dir DIR] export-codes OUT.xlsx";
constexpr const char* kImportUsage = "[--app-dir DIR] import-codes FILE [--clear] [--skip-header]";
constexpr const char* kPaymentsUsage = "[--app-dir DIR] delete-payments [YEAR MONTH] --yes";
constexpr const char* kPlansUsage = "[--app-dir DIR] delete-plans [YEAR MONTH] --yes";
constexpr const char* kSnapshotsUsage = "[--app-dir DIR] snapshots";
constexpr const char* kRestoreUsage = "[--app-dir DIR] restore ID --yes";

int runBackup(const Invocation& inv) {
    CommandArgs a(inv, kBackupUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() != 3) return a.usage();
    const auto p = periodArgs(a[0], a[1]);
    if (!p) return kBadArguments;
    // Under the folder's lock, so the copy is of one state: no posting can be half done meanwhile.
    const AppDir dir = inv.appDir();
    PrintedMessages m;
    return maintenance::backupMonth(dir, *p, a[2], m) == maintenance::BackupResult::Done ? 0 : 1;
}

int runDeleteYear(const Invocation& inv) {
    CommandArgs a(inv, kDeleteYearUsage);
    a.flag(QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    const auto year = maintenance::yearOf(a[0]);
    if (!year) {
        err(QStringLiteral("年份须为 2000 年以后的四位数"));
        return 2;
    }
    const AppDir dir = inv.appDir();
    PrintedMessages m(PrintedMessages::consent(a.isSet(QStringLiteral("yes"))));
    return maintenance::deleteYear(dir, *year, m) == maintenance::DeleteYearResult::Deleted ? 0 : 1;
}

int runExportCodes(const Invocation& inv) {
    CommandArgs a(inv, kExportUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    const AppDir dir = inv.appDir();
    QString e;
    auto codes = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, &e);
    if (!codes) {
        err(e);
        return 1;
    }
    PrintedMessages m;
    return maintenance::exportCodes(*codes, a[0], m).isEmpty() ? 1 : 0;
}

int runImportCodes(const Invocation& inv) {
    CommandArgs a(inv, kImportUsage);
    a.flag(QStringLiteral("clear")).flag(QStringLiteral("skip-header"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    const AppDir dir = inv.appDir();
    QString e;
    auto codes = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::Exclusive, &e);
    if (!codes) {
        err(e);
        return 1;
    }
    maintenance::ImportOptions o;
    o.clear = a.isSet(QStringLiteral("clear"));
    o.skipFirstRow = a.isSet(QStringLiteral("skip-header"));
    PrintedMessages m;
    if (maintenance::importCodes(dir, *codes, a[0], o, m) != maintenance::ImportResult::Imported) return 1;
    out(QStringLiteral("共有材料%1 种").arg(codes->rowCount()));
    return 0;
}

int runDeleteRows(const Invocation& inv, maintenance::RowKind kind, const char* usage) {
    CommandArgs a(inv, usage);
    a.flag(QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 0 && a.size() != 2) return a.usage();
    if (a.size() == 2 && !periodArgs(a[0], a[1])) return kBadArguments;
    const AppDir dir = inv.appDir();
    PrintedMessages m(PrintedMessages::consent(a.isSet(QStringLiteral("yes"))));
    int removed = 0;
    maintenance::DeleteRowsResult r;
    if (a.size() == 0) {
        r = maintenance::deleteAllRows(dir, kind, m, &removed);
    } else {
        QString e;
        auto table = Table::open(catalogue::pathOf(dir, maintenance::tableName(kind)), OpenMode::Exclusive, &e);
        if (!table) {
            err(e);
            return 1;
        }
        r = maintenance::deleteMonthRows(dir, kind, *table, Period::typed(a[0], a[1]), m, &removed);
    }
    if (r != maintenance::DeleteRowsResult::Deleted) return 1;
    out(QStringLiteral("删除了 %1 行").arg(removed));
    return 0;
}

int runSnapshots(const Invocation& inv) {
    CommandArgs a(inv, kSnapshotsUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() != 0) return a.usage();
    const auto all = snapshots::list(inv.appDir());
    if (all.empty()) out(QStringLiteral("没有快照"));
    for (const auto& e : all) out(e.id + QLatin1Char('\t') + maintenance::describe(e));
    return 0;
}

int runRestore(const Invocation& inv) {
    CommandArgs a(inv, kRestoreUsage);
    a.flag(QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    const AppDir dir = inv.appDir();
    PrintedMessages m(PrintedMessages::consent(a.isSet(QStringLiteral("yes"))));
    return maintenance::restoreSnapshot(dir, a[0], m) == maintenance::RestoreResult::Restored ? 0 : 1;
}

// The writing commands hold the folder's lock from inv.appDir() on (commands.h), the backup
// among them (it writes its target and must copy one state); the others only read.
const Registration backup{"backup", kBackupUsage, runBackup};
const Registration deleteYear{"delete-year", kDeleteYearUsage, runDeleteYear};
const Registration exportCodes{"export-codes", kExportUsage, runExportCodes, Access::Reads};
const Registration importCodes{"import-codes", kImportUsage, runImportCodes};
const Registration deletePayments{"delete-payments", kPaymentsUsage, [](const Invocation& inv) {
                                      return runDeleteRows(inv, maintenance::RowKind::Payments, kPaymentsUsage);
                                  }};
const Registration deletePlans{"delete-plans", kPlansUsage, [](const Invocation& inv) {
                                   return runDeleteRows(inv, maintenance::RowKind::Plans, kPlansUsage);
                               }};
const Registration snapshotList{"snapshots", kSnapshotsUsage, runSnapshots, Access::Reads};
const Registration restore{"restore", kRestoreUsage, runRestore};

} // namespace
} // namespace tess::app

// tessaline backup / delete-year / export-codes / import-codes / delete-payments / delete-plans /
// snapshots / restore: data management without the screens.

#include "app/cmdsupport.h"
#include "app/commands.h"
#include "maintenance/codes.h"
#include "maintenance/datafiles.h"
#include "maintenance/restore.h"
#include "maintenance/rowdeletion.h"
#include "store/catalogue.h"
#include "store/snapshots.h"

namespace tess::app {
namespace {

// Takes out the flags; what is left are the positional arguments.
QStringList withoutFlags(const QStringList& args, std::initializer_list<const char*> flags, QStringList* seen) {
    QStringList rest;
    for (const QString& a : args) {
        bool flag = false;
        for (const char* f : flags) {
            if (a == QLatin1String(f)) {
                *seen << a;
                flag = true;
            }
        }
        if (!flag) rest << a;
    }
    return rest;
}

bool hasUnknownOption(const QStringList& positional) {
    for (const QString& a : positional) {
        if (a.startsWith(QLatin1String("--"))) return true;
    }
    return false;
}

constexpr const char* kBackupUsage = "[--app-dir DIR] backup YEAR MONTH DIR";
constexpr const char* kDeleteYearUsage = "[--app-dir DIR] delete-year YEAR --yes";
constexpr const char* kExportUsage = "[--app-dir DIR] export-codes OUT.xlsx";
constexpr const char* kImportUsage = "[--app-dir DIR] import-codes FILE [--clear] [--skip-header]";
constexpr const char* kPaymentsUsage = "[--app-dir DIR] delete-payments [YEAR MONTH] --yes";
constexpr const char* kPlansUsage = "[--app-dir DIR] delete-plans [YEAR MONTH] --yes";
constexpr const char* kSnapshotsUsage = "[--app-dir DIR] snapshots";
constexpr const char* kRestoreUsage = "[--app-dir DIR] restore ID --yes";

int runBackup(const Invocation& inv) {
    if (inv.args.size() != 3) return usageError(QString::fromUtf8(kBackupUsage));
    const auto p = periodArgs(inv.args[0], inv.args[1]);
    if (!p) return kBadArguments;
    // Under the folder's lock, so the copy is of one state: no posting can be half done meanwhile.
    const AppDir dir = inv.appDir();
    PrintedMessages m;
    return maintenance::backupMonth(dir, *p, inv.args[2], m) == maintenance::BackupResult::Done ? 0 : 1;
}

int runDeleteYear(const Invocation& inv) {
    QStringList flags;
    const QStringList a = withoutFlags(inv.args, {"--yes"}, &flags);
    if (a.size() != 1 || hasUnknownOption(a)) return usageError(QString::fromUtf8(kDeleteYearUsage));
    const auto year = maintenance::yearOf(a[0]);
    if (!year) {
        err(QStringLiteral("年份须为 2000 年以后的四位数"));
        return 2;
    }
    const AppDir dir = inv.appDir();
    PrintedMessages m(PrintedMessages::consent(!flags.isEmpty()));
    return maintenance::deleteYear(dir, *year, m) == maintenance::DeleteYearResult::Deleted ? 0 : 1;
}

int runExportCodes(const Invocation& inv) {
    if (inv.args.size() != 1 || hasUnknownOption(inv.args)) return usageError(QString::fromUtf8(kExportUsage));
    const AppDir dir = inv.appDir();
    QString e;
    auto codes = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, &e);
    if (!codes) {
        err(e);
        return 1;
    }
    PrintedMessages m;
    return maintenance::exportCodes(*codes, inv.args[0], m).isEmpty() ? 1 : 0;
}

int runImportCodes(const Invocation& inv) {
    QStringList flags;
    const QStringList a = withoutFlags(inv.args, {"--clear", "--skip-header"}, &flags);
    if (a.size() != 1 || hasUnknownOption(a)) return usageError(QString::fromUtf8(kImportUsage));
    const AppDir dir = inv.appDir();
    QString e;
    auto codes = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::Exclusive, &e);
    if (!codes) {
        err(e);
        return 1;
    }
    maintenance::ImportOptions o;
    o.clear = flags.contains(QStringLiteral("--clear"));
    o.skipFirstRow = flags.contains(QStringLiteral("--skip-header"));
    PrintedMessages m;
    if (maintenance::importCodes(dir, *codes, a[0], o, m) != maintenance::ImportResult::Imported) return 1;
    out(QStringLiteral("共有材料%1 种").arg(codes->rowCount()));
    return 0;
}

int runDeleteRows(const Invocation& inv, maintenance::RowKind kind, const char* usage) {
    QStringList flags;
    const QStringList a = withoutFlags(inv.args, {"--yes"}, &flags);
    if ((a.size() != 0 && a.size() != 2) || hasUnknownOption(a)) return usageError(QString::fromUtf8(usage));
    if (a.size() == 2 && !periodArgs(a[0], a[1])) return kBadArguments;
    const AppDir dir = inv.appDir();
    PrintedMessages m(PrintedMessages::consent(!flags.isEmpty()));
    int removed = 0;
    maintenance::DeleteRowsResult r;
    if (a.isEmpty()) {
        r = maintenance::deleteAllRows(dir, kind, m, &removed);
    } else {
        QString e;
        auto table = Table::open(catalogue::pathOf(dir, maintenance::tableName(kind)), OpenMode::Exclusive, &e);
        if (!table) {
            err(e);
            return 1;
        }
        r = maintenance::deleteMonthRows(dir, kind, *table, a[0], a[1], m, &removed);
    }
    if (r != maintenance::DeleteRowsResult::Deleted) return 1;
    out(QStringLiteral("删除了 %1 行").arg(removed));
    return 0;
}

int runSnapshots(const Invocation& inv) {
    if (!inv.args.isEmpty()) return usageError(QString::fromUtf8(kSnapshotsUsage));
    const auto all = snapshots::list(inv.appDir());
    if (all.empty()) out(QStringLiteral("没有快照"));
    for (const auto& e : all) out(e.id + QLatin1Char('\t') + maintenance::describe(e));
    return 0;
}

int runRestore(const Invocation& inv) {
    QStringList flags;
    const QStringList a = withoutFlags(inv.args, {"--yes"}, &flags);
    if (a.size() != 1 || hasUnknownOption(a)) return usageError(QString::fromUtf8(kRestoreUsage));
    const AppDir dir = inv.appDir();
    PrintedMessages m(PrintedMessages::consent(!flags.isEmpty()));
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

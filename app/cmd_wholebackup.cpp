// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline backup-all / verify-backup / restore-all: the whole folder in one archive.

#include "app/args.h"
#include "app/commands.h"
#include "maintenance/wholebackup.h"

#include <QLocale>

namespace tess::app {
namespace {

constexpr const char* kBackupUsage = "[--app-dir DIR] backup-all ARCHIVE.zip";
constexpr const char* kVerifyUsage = "[--app-dir DIR] verify-backup ARCHIVE.zip";
constexpr const char* kRestoreUsage = "[--app-dir DIR] restore-all ARCHIVE.zip --yes";

QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

int runBackupAll(const Invocation& inv) {
    CommandArgs a(inv, kBackupUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    maintenance::WholeBackup b;
    QString error;
    if (!maintenance::backupAll(inv.appDir(), a[0], &b, &error)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("全部数据备份成功：%1 个文件，%2，已保存到 %3").arg(b.files).arg(sizeText(b.bytes), b.archive));
    return 0;
}

int runVerifyBackup(const Invocation& inv) {
    CommandArgs a(inv, kVerifyUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() != 1) return a.usage();
    maintenance::WholeBackup about;
    const QStringList faults = maintenance::verifyBackup(a[0], &about);
    for (const QString& f : faults) out(f);
    if (!faults.isEmpty()) return 1;
    out(QStringLiteral("备份文件完好：%1 个文件，%2，备份于 %3")
            .arg(about.files)
            .arg(sizeText(about.bytes), about.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return 0;
}

int runRestoreAll(const Invocation& inv) {
    CommandArgs a(inv, kRestoreUsage);
    a.flag(QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 1 || !a.isSet(QStringLiteral("yes"))) return a.usage();
    maintenance::WholeRestore r;
    QString error;
    if (!maintenance::restoreAll(inv.appDir(), a[0], &r, &error)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("已从备份恢复 %1 个文件").arg(r.files));
    if (!r.snapshot.isEmpty()) out(QStringLiteral("恢复前的文件已存入快照 %1").arg(r.snapshot));
    if (!r.untouched.isEmpty())
        out(QStringLiteral("备份中没有、因此未改动的文件：%1").arg(r.untouched.join(QStringLiteral("、"))));
    return 0;
}

const Registration backupAll{"backup-all", kBackupUsage, runBackupAll};
const Registration verifyBackup{"verify-backup", kVerifyUsage, runVerifyBackup, Access::Reads};
const Registration restoreAll{"restore-all", kRestoreUsage, runRestoreAll};

} // namespace
} // namespace tess::app

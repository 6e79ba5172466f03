// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline verify-backup: whether a whole-folder archive is sound. (backup-all and restore-all
// are declared with their screens in maintenance/operations.cpp.)

#include "app/args.h"
#include "app/commands.h"
#include "maintenance/wholebackup.h"

#include <QLocale>

namespace tess::app {
namespace {

constexpr const char* kVerifyUsage = "[--app-dir DIR] verify-backup ARCHIVE.zip";

QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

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

const Registration verifyBackup{"verify-backup", kVerifyUsage, runVerifyBackup, Access::Reads};

} // namespace
} // namespace tess::app

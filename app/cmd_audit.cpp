// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline audit: every posted month worked out again from its slips and set against what is
// stored. It reads only, under the folder's lock shared with other readers.

#include "app/args.h"
#include "app/commands.h"
#include "period/audit.h"
#include "store/commit.h"

#include <QDir>

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] audit [YEAR]";

int runAudit(const Invocation& inv) {
    CommandArgs a(inv, kUsage);
    if (!a.parse()) return kUsageError;
    if (a.size() > 1) return a.usage();
    int year = 0;
    if (a.size() == 1) {
        year = Period::yearValue(a[0]);
        if (year < 2000 || a[0].trimmed().size() != 4) {
            err(QStringLiteral("年份须为 2000 年以后的四位数"));
            return kUsageError;
        }
    }
    const AppDir dir = inv.appDir();
    if (!QDir(dir.data()).exists()) {
        out(QStringLiteral("应用文件夹 %1 中没有数据文件夹 data").arg(QDir::toNativeSeparators(dir.root())));
        return 1;
    }
    // Half a save's files may be in place: the figures would be neither the old nor the new ones.
    if (commit::pending(dir)) {
        out(QStringLiteral("文件夹中有一次未完成的保存，请先运行 tessaline check 完成它，再核对"));
        return 1;
    }
    const period::AuditReport report = period::auditFolder(dir, year);
    for (const QString& line : report.lines()) out(line);
    return report.clean() ? 0 : 1;
}

const Registration reg{"audit", kUsage, runAudit, Access::ReadsLocked};

} // namespace
} // namespace tess::app

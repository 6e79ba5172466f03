// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline check: every table of the application folder and any interrupted save, one line
// per fault. It repairs nothing but an interrupted save, which it finishes as every run does.

#include "app/args.h"
#include "app/commands.h"
#include "store/commit.h"
#include "store/verify.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] check";

int runCheck(const Invocation& inv) {
    CommandArgs args(inv, kUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 0) return args.usage();
    const AppDir dir = inv.appDir();
    QStringList faults = commit::inspect(dir);
    if (faults.isEmpty()) {
        QStringList notes;
        QString error;
        if (!commit::prepareFolder(dir, &notes, &error)) faults << error;
        for (const QString& n : notes) out(n);
    }
    QStringList notes;
    faults << verify::tablesOf(dir, &notes);
    for (const QString& n : notes) out(n);
    for (const QString& f : faults) out(f);
    if (faults.isEmpty()) {
        out(QStringLiteral("检查完毕，未发现问题"));
        return 0;
    }
    out(QStringLiteral("检查完毕，发现 %1 处问题").arg(faults.size()));
    return 1;
}

const Registration reg{"check", kUsage, runCheck, Access::Repairs};

} // namespace
} // namespace tess::app

// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline dump FILE: a table as UTF-8 TSV, for diffs, scripts and eyes.

#include "app/args.h"
#include "app/commands.h"
#include "app/tsv.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "dump FILE";

int runDump(const Invocation& inv) {
    CommandArgs args(inv, kUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 1 || args[0].isEmpty()) return args.usage();
    QString error;
    switch (printTableFile(args[0], &error)) {
    case PrintOutcome::Printed:
        break;
    case PrintOutcome::Unreadable:
        err(error);
        return 1;
    case PrintOutcome::OutputFailed:
        err(QStringLiteral("输出失败"));
        return 1;
    }
    return 0;
}

const Registration reg{"dump", kUsage, runDump, Access::Reads};

} // namespace
} // namespace tess::app

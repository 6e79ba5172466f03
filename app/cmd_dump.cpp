// tessaline dump FILE: a table as UTF-8 TSV, for diffs, scripts and eyes.

#include "app/commands.h"
#include "app/tsv.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "dump FILE";

int runDump(const Invocation& inv) {
    if (inv.args.size() != 1 || inv.args.front().isEmpty()) return usageError(QString::fromUtf8(kUsage));
    QString error;
    switch (printTableFile(inv.args.front(), &error)) {
    case PrintOutcome::Printed: break;
    case PrintOutcome::Unreadable: err(error); return 1;
    case PrintOutcome::OutputFailed: err(QStringLiteral("输出失败")); return 1;
    }
    return 0;
}

const Registration reg{"dump", kUsage, runDump, Access::Reads};

} // namespace
} // namespace tess::app

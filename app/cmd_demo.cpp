// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline demo: fills an application folder with the demo data set.

#include "app/cmdsupport.h"
#include "app/args.h"
#include "app/commands.h"
#include "demo/demo.h"
#include "shell/help.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] demo [--scale N]";

std::optional<int> parseScale(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1 || n > demo::kMaxScale) return std::nullopt;
    return n;
}

int runDemo(const Invocation& inv) {
    demo::Options options;
    CommandArgs a(inv, kUsage);
    a.option(QStringLiteral("scale"), QStringLiteral("N"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 0) return a.usage();
    if (a.isSet(QStringLiteral("scale"))) {
        const std::optional<int> scale = parseScale(a.value(QStringLiteral("scale")));
        if (!scale) {
            err(QStringLiteral("规模应为 1 到 %1 的整数").arg(demo::kMaxScale));
            return a.usage();
        }
        options.scale = *scale;
    }
    const AppDir dir = inv.appDir();
    // Progress lines go to standard error, so standard output is the summary alone.
    PrintedMessages messages(shell::Questions::Default, PrintedMessages::StatusLines::ToErrors);
    demo::Summary summary;
    QString error;
    if (!demo::generate(dir, options, &error, &messages, &summary)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("演示数据已生成：%1").arg(dir.root()));
    for (const auto& [file, rows] : summary.files) out(QStringLiteral("%1\t%2 条").arg(file).arg(rows));
    out(QStringLiteral("材料 %1 种，队伍 %2 个，供应商 %3 家，料单行 %4 条")
            .arg(summary.materials)
            .arg(summary.teams)
            .arg(summary.suppliers)
            .arg(summary.slipLines));
    out(summary.posting);
    // A demo folder is used like a real one: its manual comes with it.
    if (!shell::installHelpFile(dir, &error)) err(error);
    return 0;
}

const Registration reg{"demo", kUsage, runDemo};

} // namespace
} // namespace tess::app

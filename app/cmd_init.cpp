// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline init: the folders and every missing table of an application folder.

#include "app/args.h"
#include "app/commands.h"
#include "shell/help.h"
#include "store/catalogue.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] init";

int runInit(const Invocation& inv) {
    CommandArgs args(inv, kUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 0) return args.usage();
    const AppDir dir = inv.appDir();
    QStringList created;
    QString error;
    if (!catalogue::init(dir, &created, &error)) {
        for (const QString& f : created) out(QStringLiteral("已建立 %1").arg(f));
        err(error);
        return 1;
    }
    for (const QString& f : created) out(QStringLiteral("已建立 %1").arg(f));
    if (created.isEmpty()) out(QStringLiteral("所有数据表均已存在，未作改动"));
    // The manual comes with the program; a folder made here should have it too.
    if (!shell::installHelpFile(dir, &error)) err(error);
    return 0;
}

const Registration reg{"init", kUsage, runInit};

} // namespace
} // namespace tess::app

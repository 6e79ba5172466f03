// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline slips YEAR MONTH: a month's slips as text, for checking a month without the screens.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "store/fields.h"
#include "app/commands.h"
#include "slips/slipbook.h"
#include "store/catalogue.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] slips YEAR MONTH";

int runSlips(const Invocation& inv) {
    CommandArgs args(inv, kUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 2) return args.usage();
    const auto p = periodArgs(args[0], args[1]);
    if (!p) return kBadArguments;
    const AppDir dir = inv.appDir();
    const QString path = slips::monthSlipPath(dir, *p);
    if (path.isEmpty()) {
        err(QStringLiteral("%1年%2月没有料单文件（%3）").arg(p->year).arg(p->month).arg(p->slipFile()));
        return 1;
    }
    QString error;
    auto lines = Table::open(path, OpenMode::ReadOnly, &error);
    if (!lines) {
        err(error);
        return 1;
    }
    if (const QString why = slips::missingSlipField(*lines); !why.isEmpty()) {
        err(why);
        return 1;
    }
    // Names are a convenience: a missing code table only leaves them out.
    auto materials = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, nullptr);
    auto suppliers = Table::open(catalogue::pathOf(dir, u"hysbmku"), OpenMode::ReadOnly, nullptr);
    // A code table whose code is a date or logical field is damaged, not missing: say so.
    if (materials) {
        const int code = materials->fieldIndex(fld::材料编号);
        const FieldType type = code >= 0 ? materials->fields()[std::size_t(code)].type : FieldType::Char;
        if (type == FieldType::Date || type == FieldType::Logical) {
            err(QStringLiteral("文件 kmdmku.dbf 的字段“材料编号”不是字符型，不能按它查找"));
            return 1;
        }
    }
    out(QStringLiteral("%1年%2月料单").arg(p->year).arg(p->month));
    for (const QString& l :
         slips::formatMonth(*lines, materials ? &*materials : nullptr, suppliers ? &*suppliers : nullptr))
        out(l);
    return 0;
}

const Registration reg{"slips", kUsage, runSlips, Access::Reads};

} // namespace
} // namespace tess::app

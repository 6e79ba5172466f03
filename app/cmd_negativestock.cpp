// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline negative-stock: the materials a month's issues take below nothing, one line each.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "store/fields.h"
#include "app/commands.h"
#include "slips/negativestock.h"
#include "store/catalogue.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] negative-stock YEAR MONTH";

int runNegativeStock(const Invocation& inv) {
    CommandArgs args(inv, kUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 2) return args.usage();
    const auto p = periodArgs(args[0], args[1]);
    if (!p) return kBadArguments;
    const AppDir dir = inv.appDir();
    QString error;
    const auto month = slips::monthShortfalls(dir, *p, &error);
    if (!month) {
        err(error);
        return 1;
    }
    // Names beside the codes when the code table can be read; the codes alone otherwise.
    auto codes = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, nullptr);
    const auto name = [&](const QString& code) {
        if (!codes) return QString();
        const int r = codes->findFirst(codes->fieldIndex(fld::材料编号), code);
        return r < 0 ? QString() : codes->trimmed(r, codes->fieldIndex(fld::材料名称));
    };
    const auto& found = month->found;
    for (const slips::Shortfall& s : found) {
        QString line = slips::shortfallText(s.code, name(s.code), s.date, s.slip, s.first);
        if (s.lowest < s.first)
            line += QStringLiteral("，本月最低 %1").arg(QString::fromStdString(s.lowest.toString(3)));
        out(line);
    }
    if (found.empty()) out(QStringLiteral("%1年%2月没有负库存").arg(p->year).arg(p->month));
    return found.empty() ? 0 : 1;
}

const Registration reg{"negative-stock", kUsage, runNegativeStock, Access::Reads};

} // namespace
} // namespace tess::app

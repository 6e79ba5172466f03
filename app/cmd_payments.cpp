// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline settle / arrears: the goods-payment settlement of a month and the arrears per
// supplier, without the screens.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "payments/arrears.h"
#include "payments/settlement.h"

namespace tess::app {
namespace {

bool digits(const QString& s, int maxLength) {
    if (s.isEmpty() || s.size() > maxLength) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

constexpr const char* kSettleUsage = "[--app-dir DIR] settle YEAR MONTH";
constexpr const char* kArrearsUsage = "[--app-dir DIR] arrears YEAR MONTH";

int runSettle(const Invocation& inv) {
    CommandArgs args(inv, kSettleUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 2) return args.usage();
    const QString year = args[0].trimmed(), month = args[1].trimmed();
    // As the screen's boxes take them: up to four digits and up to two; the month is not
    // checked further (a month without slip file simply settles nothing).
    if (!digits(year, 4) || !digits(month, 2)) {
        err(QStringLiteral("年份须为至多四位数字，月份须为至多两位数字"));
        return 2;
    }
    PrintedMessages messages;
    return payments::settleMonth(inv.appDir(), year, month, messages) ? 0 : 1;
}

int runArrears(const Invocation& inv) {
    CommandArgs args(inv, kArrearsUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 2) return args.usage();
    const QString year = args[0].trimmed(), month = args[1].trimmed();
    if (!digits(year, 4) || year.toInt() < 2000 || year.size() != 4 || !digits(month, 2)) {
        err(QStringLiteral("年份须为 2000 年以后的四位数，月份须为至多两位数字"));
        return 2;
    }
    PrintedMessages messages;
    std::vector<payments::ArrearsLine> lines;
    if (!payments::analyseArrears(inv.appDir(), year, month, messages, &lines)) return 1;
    // number, short code, supplied, paid, owed
    for (const payments::ArrearsLine& l : lines)
        out(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                .arg(l.hysbh, l.hysjm, QString::fromStdString(l.supplied.toString(2)),
                     QString::fromStdString(l.paid.toString(2)), QString::fromStdString(l.owed().toString(2))));
    return 0;
}

const Registration settle{"settle", kSettleUsage, runSettle};
const Registration arrears{"arrears", kArrearsUsage, runArrears};

} // namespace
} // namespace tess::app

// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline arrears: the arrears per supplier, without the screen. (settle is declared with
// its screen in payments/operations.cpp.)

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "payments/arrears.h"

namespace tess::app {
namespace {

// Accepts 1 to maxLength ASCII digits, so a sign, an inner space or a full-width digit is refused,
// as is empty text.
bool digits(const QString& s, int maxLength) {
    if (s.isEmpty() || s.size() > maxLength) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

constexpr const char* kArrearsUsage = "[--app-dir DIR] arrears YEAR MONTH";

int runArrears(const Invocation& inv) {
    CommandArgs args(inv, kArrearsUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 2) return args.usage();
    const QString year = args[0].trimmed(), month = args[1].trimmed();
    // The digit test comes first, so toInt sees at most four plain digits and cannot overflow;
    // "0999" has the length but fails the 2000 bound. The month is checked for form alone: "7" and
    // "07" both pass.
    if (!digits(year, 4) || year.toInt() < 2000 || year.size() != 4 || !digits(month, 2)) {
        err(QStringLiteral("年份须为 2000 年以后的四位数，月份须为至多两位数字"));
        return 2;
    }
    PrintedMessages messages;
    std::vector<payments::ArrearsLine> lines;
    // A false result ends with exit code 1 before any row is printed.
    if (!payments::analyseArrears(inv.appDir(), Period::typed(year, month), messages, &lines)) return 1;
    // number, short code, supplied, paid, owed
    for (const payments::ArrearsLine& l : lines)
        out(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                .arg(l.hysbh, l.hysjm, QString::fromStdString(l.supplied.toString(2)),
                     QString::fromStdString(l.paid.toString(2)), QString::fromStdString(l.owed().toString(2))));
    // A month that yields no lines prints no rows and still succeeds.
    return 0;
}

const Registration arrears{"arrears", kArrearsUsage, runArrears};

} // namespace
} // namespace tess::app

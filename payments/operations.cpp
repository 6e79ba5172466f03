// SPDX-License-Identifier: GPL-3.0-or-later
// The goods-payment settlement "统计货款结算": a year and a month; the month is settled when
// the cursor leaves the month box, and the screen stays open for further months until Esc.

#include "ops/operation.h"
#include "payments/settlement.h"

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_payments;
const char tess_operations_payments = 0;
}

namespace tess::payments {
namespace {

using ops::Job;
using ops::Operation;
using ops::Outcome;
using Cursor = ops::Outcome::Cursor;

bool digits(const QString& s, int maxLength) {
    if (s.isEmpty() || s.size() > maxLength) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

const ops::Declaration settlement{[] {
    Operation o;
    o.id = QStringLiteral("payments.settlement");
    o.title = QStringLiteral("统计货款结算");
    o.objectName = QStringLiteral("settlementScreen");
    o.heading = QStringLiteral("统计结算货款");
    o.escLine = QStringLiteral("按ESC键退出！！！");
    o.queued = true;
    o.command = QStringLiteral("settle");
    ops::Input period = ops::periodInput();
    period.plainBoxes = true;
    period.startsSaved = true;
    period.yearLeft = [](Job& j) {
        j.keepYear(j.yearText);
        return Outcome::ok();
    };
    period.monthEntered = [](Job& j) {
        return j.yearText.trimmed().isEmpty() ? Outcome::ok(Cursor::Year) : Outcome::ok();
    };
    period.left = [](Job& j) {
        const QString year = j.yearText.trimmed(), month = j.monthText.trimmed();
        if (month.isEmpty() || year.isEmpty()) return Outcome::stopped(Cursor::Year);
        if (j.keepMonth) j.keepMonth(j.monthText);
        // A month without slip file simply settles nothing.
        return settleMonth(j.dir, j.typedPeriod(), *j.messages) ? Outcome::ok() : Outcome::stopped(Cursor::Year);
    };
    // As the screen's boxes take them: up to four digits and up to two.
    period.periodCheck = [](const QString& year, const QString& month) {
        return digits(year.trimmed(), 4) && digits(month.trimmed(), 2)
                   ? QString()
                   : QStringLiteral("年份须为至多四位数字，月份须为至多两位数字");
    };
    o.inputs = {period};
    return o;
}()};

} // namespace
} // namespace tess::payments

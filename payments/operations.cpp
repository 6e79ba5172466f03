// SPDX-License-Identifier: GPL-3.0-or-later
// The goods-payment settlement "统计货款结算": a year and a month; the month is settled when
// the cursor leaves the month box, and the screen stays open for further months until Esc.

#include "ops/operation.h"
#include "payments/arrears.h"
#include "payments/settlement.h"
#include "store/digits.h"
#include "store/catalogue.h"
#include "store/commit.h"
#include "store/fields.h"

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
        return allDigits(year.trimmed(), 4) && allDigits(month.trimmed(), 2)
                   ? QString()
                   : QStringLiteral("年份须为至多四位数字，月份须为至多两位数字");
    };
    o.inputs = {period};
    return o;
}()};

// The arrears analysis "货款分析": per supplier, up to and including the month, the goods
// supplied against the money paid, into hkhz and hkfkhz. Its screen is a query grid of its own
// (payments/screens/paymentscreens.cpp) that holds both while open (hkhz as Job::work(), hkfkhz
// as the table the job holds) and gives hfjs and hysfkku as it read them; `tessaline arrears`
// analyses the folder's and prints the lines.
Outcome arrears(Job& j) {
    QString error;
    if (j.fromCommandLine) {
        std::vector<ArrearsLine> lines;
        if (!analyseArrears(j.dir, j.typedPeriod(), *j.messages, &lines)) return Outcome::stopped();
        Table paid = catalogue::blank(u"hkfkhz");
        if (!fillArrearsTables(lines, j.work(), paid, &error)) {
            j.messages->stopWith(error);
            return Outcome::stopped();
        }
        return Outcome::ok();
    }
    const int period = Period::yearValue(j.yearText.trimmed()) * 100 + Period::monthValue(j.monthText.trimmed());
    Table& hkhz = j.work();
    Table& hkfkhz = *j.held;
    // Both tables in one step: never the goods of this run beside the payments of another.
    commit::MultiSave save(j.dir);
    if (!hkfkhz.path().isEmpty()) save.add(hkfkhz, hkfkhz.path());
    if (!hkhz.path().isEmpty()) save.add(hkhz, hkhz.path());
    if (!fillArrearsTables(arrearsLines(j.read(QStringLiteral("hfjs")), j.read(QStringLiteral("hysfkku")), period),
                           hkhz, hkfkhz, &error) ||
        !save.commit(&error)) {
        j.messages->stopWith(error);
        return Outcome::stopped();
    }
    return Outcome::ok();
}

QString amount(const Job& j, int row, QStringView field) {
    return QString::fromStdString(j.work().number(row, field).toString(2));
}

const ops::Declaration arrearsRun{[] {
    Operation o;
    o.id = QStringLiteral("payments.arrears");
    o.title = QStringLiteral("货款分析");
    o.objectName = QStringLiteral("arrearsScreen");
    o.ownScreen = true;
    o.produces = ops::Produces::Rows;
    o.printTable = QStringLiteral("hkhz");
    o.command = QStringLiteral("arrears");
    ops::Input period = ops::periodInput();
    period.periodCheck = [](const QString& y, const QString& m) {
        const QString year = y.trimmed(), month = m.trimmed();
        return allDigits(year, 4) && year.toInt() >= 2000 && allDigits(month, 2)
                   ? QString()
                   : QStringLiteral("年份须为 2000 年以后的四位数，月份须为至多两位数字");
    };
    period.left = arrears;
    o.inputs = {period};
    // number, short code, supplied, paid, owed
    o.headed = false;
    o.columns = {
        {QString(), [](const Job& j, int r) { return j.work().trimmed(r, fld::hysbh); }},
        {QString(), [](const Job& j, int r) { return j.work().trimmed(r, fld::hysjm); }},
        {QString(), [](const Job& j, int r) { return amount(j, r, fld::je); }},
        {QString(), [](const Job& j, int r) { return amount(j, r, fld::fkje); }},
        {QString(),
         [](const Job& j, int r) {
             return QString::fromStdString((j.work().number(r, fld::je) - j.work().number(r, fld::fkje)).toString(2));
         }},
    };
    return o;
}()};

} // namespace
} // namespace tess::payments

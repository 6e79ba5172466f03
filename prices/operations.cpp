// SPDX-License-Identifier: GPL-3.0-or-later
// The price difference statistics "材料差价统计": the month's receipts against the budget
// prices, into clyscj. Its screen is a query grid of its own (prices/screens/pricescreens.cpp)
// that holds clyscj while open; `tessaline price-diff` opens the folder's for the run.

#include "ops/operation.h"
#include "prices/differences.h"
#include "store/fields.h"

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_prices;
const char tess_operations_prices = 0;
}

namespace tess::prices {
namespace {

using ops::Job;

ops::Outcome differences(Job& j) {
    const Outcome o = monthDifferences(j.dir, j.typedPeriod(), j.read(QStringLiteral("ysdj")), j.work(), *j.messages);
    QString e;
    // A month without its balance file leaves nothing computed in sight on the screen; the
    // command leaves the file as it was.
    if (o == Outcome::Missing && !j.fromCommandLine && j.work().zap(&e) && !j.work().path().isEmpty())
        j.work().save(&e);
    if (o != Outcome::Done) return ops::Outcome::stopped();
    return ops::saveWork(j);
}

const ops::Declaration differencesRun{[] {
    ops::Operation o;
    o.id = QStringLiteral("prices.differences");
    o.title = QStringLiteral("材料差价统计");
    o.objectName = QStringLiteral("priceDifferenceScreen");
    o.ownScreen = true;
    o.produces = ops::Produces::Rows;
    o.printTable = QStringLiteral("clyscj");
    o.printTableFile = true;
    o.reads = {QStringLiteral("ysdj")};
    o.lookups = {QStringLiteral("kmdmku")};
    o.command = QStringLiteral("price-diff");
    ops::Input period = ops::periodInput();
    period.left = differences;
    o.inputs = {period};
    o.columns = {
        {QStringLiteral("材料编号"), [](const Job& j, int r) { return j.work().trimmed(r, 0); }},
        {QStringLiteral("材料名称"),
         [](const Job& j, int r) {
             const Table& names = j.read(QStringLiteral("kmdmku"));
             const int m = names.fieldCount() > 1 ? names.findFirst(0, j.work().trimmed(r, 0)) : -1;
             return m >= 0 ? names.trimmed(m, 1) : QString();
         }},
    };
    const char* headings[] = {"本月收入数量", "本月收入金额", "本月材料差价",
                              "累计收入数量", "累计收入金额", "累计材料差价"};
    for (int f = 1; f <= 6; ++f)
        o.columns.push_back({QString::fromUtf8(headings[f - 1]),
                             [f](const Job& j, int r) { return j.work().display(r, f).trimmed(); }});
    return o;
}()};

} // namespace
} // namespace tess::prices

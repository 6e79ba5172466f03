// SPDX-License-Identifier: GPL-3.0-or-later
// "打印料单": a slip of a month printed on its form, ten lines a page.

#include "ops/operation.h"
#include "slips/slipprint.h"
#include "store/files.h"

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_slips;
const char tess_operations_slips = 0;
}

namespace tess::slips {
namespace {

using ops::Job;
using ops::Outcome;

const QString kPages = QStringLiteral("dyldyh");
const QString kPrepared = QStringLiteral("preparedSlip");

void say(Job& j, const QString& text) { j.messages->show(text, BoxKind::Notice, QStringLiteral("提示信息")); }

// The slip in the box totalled and numbered into pages; the page count kept as dyldyh.
Outcome prepare(Job& j) {
    QString error;
    SlipPrint slip;
    int pages = j.note(kPages).toInt();
    const QString text = j.value(QStringLiteral("slip"));
    if (!prepareSlip(j.table, text, &slip, &pages, &error)) {
        say(j, error);
        return Outcome::stopped();
    }
    j.prepared = slip;
    j.notes.insert(kPages, QString::number(pages));
    j.notes.insert(kPrepared, text);
    return Outcome::ok();
}

const ops::Declaration slipPrint{[] {
    ops::Operation o;
    o.id = QStringLiteral("slips.print");
    o.title = QStringLiteral("打印料单");
    o.objectName = QStringLiteral("slipPrint");
    o.produces = ops::Produces::Report;
    o.printTable = QStringLiteral("wzku");
    o.reads = {QStringLiteral("kmdmku")};
    o.readsQuietly = true;
    o.saved = {kPages};
    o.buttons = {QStringLiteral("预览"), QStringLiteral("打印"), QStringLiteral("退出")};
    o.command = QStringLiteral("print");
    o.form = QStringLiteral("slip");
    o.writes = false;
    o.commandRefusal = [](const Job& j) {
        const auto p = j.period();
        return p && fileExists(j.dir.data(), p->slipFile())
                   ? QString()
                   : QStringLiteral("%1年%2月的料单文件不存在").arg(j.yearText.trimmed(), j.monthText.trimmed());
    };
    // The month box saves vyf itself; leaving it also reloads the month's lines.
    ops::Input period = ops::periodInput();
    period.whenMonthLeft = true;
    period.left = [](Job& j) {
        QString error;
        const bool loaded = loadSlipMonth(j.dir, j.yearText, j.monthText, j.table, &error);
        if (!loaded) say(j, error);
        j.prepared.reset();
        j.notes.remove(kPrepared);
        return loaded ? Outcome::ok() : Outcome::stopped();
    };
    ops::Input slip;
    slip.key = QStringLiteral("slip");
    slip.label = QStringLiteral("料单号");
    slip.labelName = QStringLiteral("slipLabel");
    slip.boxName = QStringLiteral("slipBox");
    slip.maxLength = 6;
    slip.width = 90;
    slip.valueName = QStringLiteral("SLIPNO");
    slip.left = prepare;
    o.inputs = {period, slip};
    o.report = [](Job& j, QString* warning, QString* error) {
        // The slip in the box now, prepared again when it is not the one prepared last.
        if (!j.prepared.has_value() || j.note(kPrepared) != j.value(QStringLiteral("slip"))) prepare(j);
        error->clear();
        const SlipPrint* slip = std::any_cast<SlipPrint>(&j.prepared);
        return slipReport(j.dir.root(), j.vdwmc, j.table, j.read(QStringLiteral("kmdmku")), slip ? *slip : SlipPrint(),
                          j.note(kPrepared), slipPeriodText(j.yearText, j.monthText), j.note(kPages).toInt(), warning,
                          error);
    };
    return o;
}()};

} // namespace
} // namespace tess::slips

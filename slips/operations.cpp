// SPDX-License-Identifier: GPL-3.0-or-later
// "打印料单": a slip of a month printed on its form, ten lines a page.

#include "ops/operation.h"
#include "slips/negativestock.h"
#include "slips/slipprint.h"
#include "slips/trialbalance.h"
#include "store/catalogue.h"
#include "store/fields.h"
#include "store/files.h"

#include <QDate>
#include <QRegularExpression>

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
    // First in the usage of `tessaline print`, last in its list of built-in layouts.
    o.usageOrder = -1;
    o.layoutOrder = 100;
    o.printLayout = slipLayout;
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

// The trial balances "审核料单": the slip lines whose receipts and issues do not match, of a
// month or of every month back from today; their screens are query grids of their own
// (queries/screens/trialscreens.cpp) that run these steps, `tessaline trial-balance` prints the
// lines in the dump format.
namespace tess::slips {
namespace {

bool matched(TrialOutcome o) { return o == TrialOutcome::Balanced || o == TrialOutcome::Unbalanced; }

// "2005-3" as the month the all-slips trial runs back from; the calendar's month when empty.
std::optional<Period> trialToday(const QString& text) {
    if (text.isEmpty()) return Period{QDate::currentDate().year(), QDate::currentDate().month()};
    const auto m = QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{1,2})$")).match(text);
    return m.hasMatch() ? Period::fromBoxes(m.captured(1), m.captured(2)) : std::nullopt;
}

ops::Operation trial(const char* id) {
    ops::Operation o;
    o.id = QString::fromUtf8(id);
    o.title = QStringLiteral("审核料单");
    o.produces = ops::Produces::Rows;
    o.printTable = QStringLiteral("wzku");
    o.ownScreen = true;
    o.command = QStringLiteral("trial-balance");
    return o;
}

const ops::Declaration trialMonthRun{[] {
    ops::Operation o = trial("slips.trial.month");
    o.objectName = QStringLiteral("trialMonth");
    ops::Input period = ops::periodInput();
    period.left = [](Job& j) {
        return matched(trialMonth(j.dir, j.yearText, j.monthText, j.table, *j.messages))
                   ? Outcome::ok()
                   : Outcome::stopped(Outcome::Cursor::Year);
    };
    o.inputs = {period};
    return o;
}()};

const ops::Declaration trialAllRun{[] {
    ops::Operation o = trial("slips.trial.all");
    o.objectName = QStringLiteral("trialAll");
    ops::Input all;
    all.kind = ops::Input::Kind::Flag;
    all.key = all.option = QStringLiteral("all");
    all.required = true;
    // The month the matching runs back from: the calendar's unless given.
    ops::Input today;
    today.key = today.option = QStringLiteral("today");
    today.valueName = QStringLiteral("YEAR-MONTH");
    today.commandCheck = [](const QString& v) {
        return trialToday(v) ? QString() : QStringLiteral("--today 须为 YEAR-MONTH，如 2005-3");
    };
    today.left = [](Job& j) {
        const auto p = trialToday(j.value(QStringLiteral("today")));
        return p && matched(trialAllMonths(j.dir, *p, j.table, *j.messages)) ? Outcome::ok() : Outcome::stopped();
    };
    o.inputs = {all, today};
    return o;
}()};

} // namespace
} // namespace tess::slips

// `tessaline negative-stock`: the materials a month's issues take below nothing, one line each;
// it ends with exit code 1 when there are any. The trial screens show the same shortfalls.
namespace tess::slips {
namespace {

const ops::Declaration negativeStock{[] {
    ops::Operation o;
    o.id = QStringLiteral("slips.negativeStock");
    o.commandOnly = true;
    o.command = QStringLiteral("negative-stock");
    o.writes = false;
    ops::Input period = ops::periodInput();
    period.left = [](Job& j) {
        const auto p = j.period();
        if (!p) return Outcome::stopped();
        QString error;
        const auto month = monthShortfalls(j.dir, *p, &error);
        if (!month) {
            j.failure = error;
            return Outcome::stopped();
        }
        // Names beside the codes when the code table can be read; the codes alone otherwise.
        auto codes = Table::open(catalogue::pathOf(j.dir, u"kmdmku"), OpenMode::ReadOnly, nullptr);
        const auto name = [&](const QString& code) {
            if (!codes) return QString();
            const int r = codes->findFirst(codes->fieldIndex(fld::材料编号), code);
            return r < 0 ? QString() : codes->trimmed(r, codes->fieldIndex(fld::材料名称));
        };
        for (const Shortfall& s : month->found) {
            QString line = shortfallText(s.code, name(s.code), s.date, s.slip, s.first);
            if (s.lowest < s.first)
                line += QStringLiteral("，本月最低 %1").arg(QString::fromStdString(s.lowest.toString(3)));
            j.messages->show(line, BoxKind::PlainOk);
        }
        if (month->found.empty()) {
            j.messages->show(QStringLiteral("%1年%2月没有负库存").arg(p->year).arg(p->month), BoxKind::PlainOk);
            return Outcome::ok();
        }
        return Outcome::stopped();
    };
    o.inputs = {period};
    return o;
}()};

} // namespace
} // namespace tess::slips

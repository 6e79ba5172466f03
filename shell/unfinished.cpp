// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/unfinished.h"

#include "shell/menu.h"
#include "shell/session.h"
#include "store/worklog.h"
#include "ui/yearmonthboxes.h"

#include <QStringList>

namespace tess::shell {

namespace {

// Searches the bar and everything nested below it, so an entry several levels down still counts as
// belonging to the pad at the top.
bool holds(const BarDef& b, const QString& id) {
    if (b.id == id) return true;
    for (const BarDef& c : b.children)
        if (holds(c, id)) return true;
    return false;
}

// Whether the operator logged in may open the bar: its pad's gate is open.
bool mayOpen(const QString& id) {
    // Gate 0 means the pad has no gate. Otherwise a set flag in the session's a array closes it.
    // An id found under no pad gives false, so its work is not offered.
    for (const PadDef& pad : mainMenu())
        for (const BarDef& b : pad.bars)
            if (holds(b, id)) return pad.gate == 0 || !session().a[std::size_t(pad.gate)];
    return false;
}

} // namespace

std::vector<UnfinishedWork> unfinishedWork(const AppDir& dir) {
    std::vector<UnfinishedWork> out;
    for (const WorkLog::Owner& o : WorkLog::unfinishedAll(dir)) {
        const BarDef* bar = findBar(o.screen);
        // findBar may give null, so it is tested before the caption is read.
        if (bar && hasAction(o.screen) && mayOpen(o.screen)) out.push_back({o.screen, bar->caption, o.period});
    }
    return out;
}

QString unfinishedWorkQuestion(const std::vector<UnfinishedWork>& work) {
    QStringList lines;
    for (const UnfinishedWork& w : work)
        lines << QStringLiteral("%1：%2年%3月").arg(w.caption).arg(w.period.year).arg(w.period.month);
    // With one entry %2 is empty; with several it names the first, the one offerUnfinishedWork
    // opens. Both texts go in with one arg call, so a percent mark inside a caption is not taken
    // for a placeholder.
    return QStringLiteral("上次有未正常结束的录入：\n%1\n现在打开%2吗？")
        .arg(lines.join(QLatin1Char('\n')), work.size() > 1 ? QStringLiteral("第一项") : QString());
}

void offerUnfinishedWork(const AppDir& dir, Messages& messages) {
    const auto work = unfinishedWork(dir);
    if (work.empty()) return;
    // 是 preselected: Enter goes back to the work.
    if (messages.show(unfinishedWorkQuestion(work), BoxKind::YesNo) != Answer::Yes) return;
    const UnfinishedWork& w = work.front();
    Session& g = session();
    // The period is stored before the screen opens, because acceptShown below is given no period
    // and takes what the boxes show.
    g.vnf = w.period.yearText();
    g.vyf = w.period.monthText();
    g.saveVars();
    ui::Screen* s = openScreen(w.screen);
    // The screen may not have opened, or may already be closing; its boxes are then left alone.
    if (!s || s->isClosing()) return;
    if (auto* boxes = s->findChild<ui::YearMonthBoxes*>()) boxes->acceptShown();
}

} // namespace tess::shell

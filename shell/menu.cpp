// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/menu.h"

#include <QHash>
#include <QObject>

namespace tess::shell {

namespace {

// Holds the fixed menu tree and the registry that ties its bar ids to code. build lays the pads
// out once; other parts of the program then register actions, screens or sources under the same
// ids. runBar resolves an id through actionFor first and falls back on screenFactory; in both, a
// direct registration wins over the sources. After a bar has run, gatesChanged calls the one
// listener so that the menu can follow the changed flags. A bar whose id nothing answers for makes
// runBar return false.
BarDef bar(const char* id, const char* caption) { return {QString::fromUtf8(id), QString::fromUtf8(caption), {}}; }
// A list has an empty id, so it can be neither run nor found itself; findIn and collect only pass
// through it to its children.
BarDef list(const char* caption, std::vector<BarDef> children) {
    return {QString(), QString::fromUtf8(caption), std::move(children)};
}

std::vector<PadDef> build() {
    std::vector<PadDef> m;
    // An entry holds the pad's number, its caption, its gate flag and its bars. The main window
    // disables the pad while the session's a[gate] is true.
    m.push_back(
        {1,
         QStringLiteral("输入料单"),
         1,
         {bar("slips.entry", "输入(修改)料单"), bar("slips.adjust", "调整材料差价"), bar("slips.print", "打印料单"),
          list("试算平衡", {bar("slips.trial.month", "按月查询"), bar("slips.trial.all", "全部查询")})}});
    m.push_back(
        {2,
         QStringLiteral("登帐处理"),
         2,
         {bar("period.posting", "登帐处理"), bar("period.summary", "统计汇总"), bar("period.report", "产生报表")}});
    m.push_back({3,
                 QStringLiteral("查询处理"),
                 3,
                 {bar("queries.balance", "材料汇总台帐"), bar("queries.ledger", "物资明细帐"),
                  bar("queries.store", "物资库查询"), bar("queries.teamUsage", "队伍用料查询"),
                  bar("queries.materials", "材料编号查询"), bar("queries.teams", "施工单位查询"),
                  bar("queries.suppliers", "供应商查询")}});
    m.push_back(
        {4,
         QStringLiteral("系统设置"),
         4,
         {list("初次建帐", {bar("period.openingBalance", "材料余额"), bar("period.openingSummary", "材料汇总")}),
          bar("master.materials", "材料编号"), bar("master.teams", "队伍编号"), bar("master.suppliers", "供应商编号"),
          bar("shell.orgName", "单位名称")}});
    m.push_back({5,
                 QStringLiteral("打印报表"),
                 5,
                 {list("材料明细帐",
                       {bar("queries.printLedger.chosen", "按科目打印"), bar("queries.printLedger.all", "全部打印")}),
                  bar("queries.printSummary", "材料汇总台帐"), bar("queries.printTeamUsage", "队伍用料表"),
                  bar("queries.printMaterials", "材料编号表"), bar("queries.printTeams", "队伍编号表")}});
    // The deleting bars have maintenance ids but sit in this pad. The gate comes from the pad and
    // not from the id, so flag 6 governs them.
    m.push_back({6,
                 QStringLiteral("货款管理"),
                 6,
                 {bar("payments.entry", "支付货款录入"), bar("payments.settlement", "货款统计汇总"),
                  bar("payments.payable", "应付货款查询"), bar("payments.query", "支付情况查询"),
                  bar("payments.arrears", "货款欠付分析"),
                  list("删除货款数据", {bar("maintenance.payments.month", "按年月份删除"),
                                        bar("maintenance.payments.all", "全部删除")})}});
    m.push_back({7,
                 QStringLiteral("材差管理"),
                 7,
                 {bar("prices.differences", "材料预算差价"), bar("prices.budget", "预算单价录入")}});
    m.push_back({8,
                 QStringLiteral("计划管理"),
                 8,
                 {bar("plans.entry", "材料计划录入"), bar("plans.query", "材料计划查询"),
                  list("计划（进货)分析", {bar("plans.analysis.total", "总量需要计划分析"),
                                           bar("plans.analysis.team", "队伍需要计划分析")}),
                  list("删除计划数据",
                       {bar("maintenance.plans.month", "按年月删除"), bar("maintenance.plans.all", "全部删除")})}});
    // The order of the bars sets their keys: these nine get 1 to 9, and a tenth would get A.
    // Inserting one in the middle shifts the keys after it.
    m.push_back({9,
                 QStringLiteral("数据管理"),
                 9,
                 {bar("maintenance.backup", "数据备份"), bar("maintenance.deleteYear", "数据删除"),
                  bar("maintenance.importExport", "导入导出"), bar("maintenance.snapshots", "恢复快照"),
                  bar("maintenance.wholeBackup", "全部数据备份"), bar("maintenance.wholeRestore", "从备份恢复"),
                  bar("maintenance.importOpening", "从工作簿导入期初余额"),
                  bar("maintenance.importSlips", "从工作簿导入料单"), bar("maintenance.audit", "数据核对")}});
    m.push_back({10,
                 QStringLiteral("操作管理"),
                 10,
                 {bar("shell.register", "注册操作员"), bar("shell.password", "修改密码"),
                  bar("shell.deregister", "注销操作员")}});
    // Gate 0 means no flag at all, so the help pad can be opened whatever the operator's rights.
    m.push_back({11, QStringLiteral("系统帮助"), 0, {bar("shell.help", "使用说明"), bar("shell.about", "作者简介")}});
    // Number and gate differ here because the help pad uses no flag: pad 12 is governed by flag
    // 11. Having no bars makes the main window build a plain exit action instead of a drop-down.
    m.push_back({12, QStringLiteral("退出系统"), 11, {}});
    return m;
}

// The maps hold one entry per id, and a later registration replaces the earlier one. The source
// lists are asked in the order of registration, and the first non-empty answer is taken.
struct Registry {
    QHash<QString, BarAction> actions;
    std::vector<std::function<bool()>> exitChecks;
    QHash<QString, ScreenFactory> screens;
    std::vector<std::function<ScreenFactory(const QString&)>> sources;
    std::vector<std::function<BarAction(const QString&)>> actionSources;
    std::function<void()> gateListener;
};

// Created at the first call, so a registration made during static initialisation already finds it
// constructed.
Registry& registry() {
    static Registry r;
    return r;
}

// Searches depth first. The pointer returned leads into the given tree, so it is valid only as
// long as that tree is.
const BarDef* findIn(const std::vector<BarDef>& bars, const QString& id) {
    for (const auto& b : bars) {
        if (!b.id.isEmpty() && b.id == id) return &b;
        if (const BarDef* c = findIn(b.children, id)) return c;
    }
    return nullptr;
}

// Keeps the menu's order: pad 1 yields its three plain bars, then slips.trial.month and
// slips.trial.all from its list.
void collect(const std::vector<BarDef>& bars, QStringList& out) {
    for (const auto& b : bars) {
        if (!b.id.isEmpty()) out << b.id;
        collect(b.children, out);
    }
}

} // namespace

// The tree is built once and is const afterwards, which keeps the pointers from findBar valid.
const std::vector<PadDef>& mainMenu() {
    static const std::vector<PadDef> m = build();
    return m;
}

const BarDef* findBar(const QString& id) {
    for (const auto& p : mainMenu())
        if (const BarDef* b = findIn(p.bars, id)) return b;
    return nullptr;
}

QStringList barIds() {
    QStringList out;
    for (const auto& p : mainMenu()) collect(p.bars, out);
    return out;
}

void registerScreen(const QString& id, ScreenFactory factory) {
    registry().screens.insert(id, factory);
    // With this action runBar reaches the screen by way of actionFor. It also replaces an action
    // registered earlier under the same id.
    registerAction(id, [id] { openScreen(id); });
}

// A source returns an empty function for an id it does not serve, which lets the next one be
// asked.
void registerScreenSource(std::function<ScreenFactory(const QString& id)> source) {
    registry().sources.push_back(std::move(source));
}

void registerActionSource(std::function<BarAction(const QString& id)> source) {
    registry().actionSources.push_back(std::move(source));
}

namespace {
BarAction actionFor(const QString& id) {
    if (const auto it = registry().actions.constFind(id); it != registry().actions.constEnd()) return *it;
    for (const auto& source : registry().actionSources)
        if (BarAction a = source(id)) return a;
    return {};
}
} // namespace

ui::Screen* openScreen(const QString& id) {
    const ScreenFactory factory = screenFactory(id);
    ui::Screen* s = factory ? factory() : nullptr;
    if (!s) {
        // The screen could not be built (it said why); nothing stays locked.
        gatesChanged();
        return nullptr;
    }
    // Connected before open(), so a screen that closes while it is opening still refreshes the
    // pads.
    QObject::connect(s, &ui::Screen::closed, [] { gatesChanged(); });
    // A screen may already be closing when its factory returns; it is then not opened, though its
    // pointer is still returned.
    if (!s->isClosing()) s->open();
    gatesChanged(); // the pads show the lock the screen took
    return s;
}

void registerExitCheck(std::function<bool()> check) { registry().exitChecks.push_back(std::move(check)); }

// The first check that refuses ends the round, and later ones are not asked. With no checks
// registered, leaving is allowed.
bool exitAllowed() {
    for (const auto& check : registry().exitChecks)
        if (!check()) return false;
    return true;
}

void registerAction(const QString& id, BarAction action) { registry().actions.insert(id, std::move(action)); }

// Asks the sources afresh without running anything. The main window calls this for its bars at
// each refresh, so a source should answer quickly and open nothing.
bool hasAction(const QString& id) { return bool(actionFor(id)) || bool(screenFactory(id)); }

bool runBar(const QString& id) {
    const BarAction action = actionFor(id); // a copy: the action may register others
    if (!action) {
        // Reached by ids that only a screen source knows, since registerScreen also adds an
        // action.
        if (!screenFactory(id)) return false;
        openScreen(id);
        gatesChanged();
        return true;
    }
    action();
    gatesChanged();
    return true;
}

ScreenFactory screenFactory(const QString& id) {
    if (const auto it = registry().screens.constFind(id); it != registry().screens.constEnd()) return *it;
    for (const auto& source : registry().sources)
        if (ScreenFactory f = source(id)) return f;
    return {};
}

// There is one listener: a new one replaces the old, and an empty function removes it, as the main
// window does when it is destroyed.
void setGateListener(std::function<void()> listener) { registry().gateListener = std::move(listener); }

void gatesChanged() {
    if (registry().gateListener) registry().gateListener();
}

} // namespace tess::shell

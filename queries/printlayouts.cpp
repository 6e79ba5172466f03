// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/printlayouts.h"

#include "store/fields.h"

namespace tess::queries::printing {

namespace {

using report::Align;
using report::band;
using report::column;
using report::figure;
using report::Layout;

// Describes the printed reports as data: title, header and footer bands, columns with widths, and
// grouping. Braced names are placeholders: {BT1}, {period} and {team} match variables set by the
// functions that make the reports, so a renamed one must change in both places. Names starting
// with kmdmku. read the linked code table and need that link on the report. The three ledgers and
// usage reports are landscape, while the two code lists leave that setting at its default.
const char* const kPage = "第 {page} 页 共 {pages} 页";

} // namespace

Layout ledgerLayout() {
    Layout l;
    l.name = QStringLiteral("明细帐报表");
    l.landscape = true;
    l.title = QStringLiteral("材料明细帐");
    l.header = {band("单位：{vdwmc}", "{period}", kPage), band("材料编号：{材料编号}　　材料名称：{kmdmku.材料名称}",
                                                               "规格：{kmdmku.规格}", "计量单位：{kmdmku.单位}")};
    // The widths add up to 268, the same total as in the summary ledger.
    l.columns = {column("日期", "日期", 22, Align::Center),
                 column("料单编号", "料单编号", 18, Align::Center),
                 column("摘要", "摘要", 44),
                 figure("队伍编号", "队伍", 12),
                 figure("单价", "单价", 22),
                 figure("收入数量", "收入数量", 24),
                 figure("收入金额", "收入金额", 26),
                 figure("支出数量", "支出数量", 24),
                 figure("支出金额", "支出金额", 26),
                 figure("结存数量", "结存数量", 24),
                 figure("结存金额", "结存金额", 26)};
    // Index 3 is 队伍编号, a code rather than an amount, so it is centred after `figure` has built it.
    // Inserting a column before it means changing this index.
    l.columns[3].align = Align::Center;
    l.rowHeight = 6;
    l.group.field = fld::材料编号;
    // With the group on the material code, a change of code starts a new page, so the header's
    // material name, specification and unit belong to one material per page.
    l.group.newPage = true;
    l.footer = {band("打印日期：{today}", "", "")};
    return l;
}

Layout summaryLayout() {
    Layout l;
    l.name = QStringLiteral("nfsljebb");
    l.landscape = true;
    l.title = QStringLiteral("{BT1}");
    l.header = {band("单位：{vdwmc}", "", kPage)};
    l.columns = {column("材料编号", "材料编号", 18),   column("kmdmku.材料名称", "材料名称", 34),
                 column("kmdmku.规格", "规格", 22),    column("kmdmku.单位", "单位", 10, Align::Center),
                 figure("SYJZSL", "上月结存数量", 23), figure("SYJZJE", "上月结存金额", 23),
                 figure("BYSRSL", "本月收入数量", 23), figure("BYSRJE", "本月收入金额", 23),
                 figure("BYCKSL", "本月发出数量", 23), figure("BYCKJE", "本月发出金额", 23),
                 figure("BYJZSL", "本月结存数量", 23), figure("BYJZJE", "本月结存金额", 23)};
    l.rowHeight = 6;
    l.footer = {band("打印日期：{today}", "", "")};
    return l;
}

Layout teamUsageLayout() {
    Layout l;
    l.name = QStringLiteral("各队用料");
    l.landscape = true;
    l.title = QStringLiteral("{BT1}");
    l.header = {band("单位：{vdwmc}", "队伍编号：{team}", kPage)};
    l.columns = {column("材料编号", "材料编号", 18),        column("kmdmku.材料名称", "材料名称", 44),
                 column("kmdmku.规格", "规格", 30),         column("kmdmku.单位", "单位", 12, Align::Center),
                 column("收支", "收支", 10, Align::Center), figure("本月数量", "本月数量", 24),
                 figure("本月金额", "本月金额", 26, true),  figure("本年数量", "本年数量", 24),
                 figure("本年金额", "本年金额", 26, true),  figure("累计数量", "累计数量", 24),
                 figure("累计金额", "累计金额", 26, true)};
    l.rowHeight = 6;
    // Grouping relies on the row order made by `teamUsageReport`: receipts and issues must each
    // stand together, or a kind would be broken into several groups with a 小计 each.
    l.group.field = fld::收支;
    l.group.footer = QStringLiteral("{收支} 小计");
    l.footer = {band("打印日期：{today}", "", "")};
    return l;
}

Layout materialCodesLayout() {
    Layout l;
    l.name = QStringLiteral("材料编号报表");
    l.title = QStringLiteral("材料编号信息");
    l.header = {band("单位：{vdwmc}", "", "打印日期：{today}")};
    l.columns = {column("材料编号", "材料编号", 24), column("材料名称", "材料名称", 72), column("规格", "规格", 50),
                 column("单位", "单位", 20, Align::Center)};
    l.footer = {band("", kPage, "")};
    return l;
}

Layout teamCodesLayout() {
    Layout l;
    l.name = QStringLiteral("施工单位报表");
    l.title = QStringLiteral("队伍编号信息");
    l.header = {band("单位：{vdwmc}", "", "打印日期：{today}")};
    l.columns = {column("队伍编号", "队伍编号", 20, Align::Center), column("队伍名称", "队伍名称", 70),
                 column("法人代表", "法人代表", 28), column("办公电话", "办公电话", 30),
                 column("手机号码", "手机号码", 30)};
    l.footer = {band("", kPage, "")};
    return l;
}

} // namespace tess::queries::printing

// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/layouts.h"
#include "store/fields.h"

namespace tess::queries {

namespace {

// Declares the export layouts as data and binds one of them to loaded tables. The small helpers
// write columns and relations in short form, build() lists the layouts through them, and
// layoutSpecs() keeps that list for the life of the program. bindLayout() then turns field names
// and positions counted from 1 into field indexes counted from 0, resolving the relations first
// because the related columns refer to them by index. A table, relation key or named field that is
// missing ends the binding with nullopt and a message. consumptionLayout() starts from such a
// bound layout and adds the columns and heading rows that depend on the month's data.
ColumnSpec M(int position) { return {ColumnSpec::From::Main, position, {}, {}, {}}; }
ColumnSpec R(const char* table, int position) {
    return {ColumnSpec::From::Related, position, QString::fromUtf8(table), {}, {}};
}
// The names are fields of the main table. An empty `minus` means nothing is subtracted: C("sjsl")
// exports the field itself, while C("sjsl", "ljsrsl") gives 40 for a row holding 100 and 60.
ColumnSpec C(const char* plus, const char* minus = "") {
    return {ColumnSpec::From::Computed, 0, {}, QString::fromUtf8(plus), QString::fromUtf8(minus)};
}
QStringList L(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}
// `own` is the key field in the main table and may differ from table to table: the payables pass
// "clbh". The field searched in kmdmku stays the same.
RelationSpec byCode(const char* own = "材料编号") {
    return {QStringLiteral("kmdmku"), QString::fromUtf8(own), fld::材料编号};
}
// The plans pass "dwbh" as their own key; the other layouts keep the default name.
RelationSpec byTeam(const char* own = "队伍编号") {
    return {QStringLiteral("sgdwku"), QString::fromUtf8(own), fld::队伍编号};
}
RelationSpec bySupplier() { return {QStringLiteral("hysbmku"), fld::hysbh, fld::hysbh}; }

// Slip lines and ledger lines: positions 1 to 4, the material's name, specification and unit,
// the team's name in place of its number, positions 6 to 11.
std::vector<ColumnSpec> slipLineColumns() {
    // Position 5 is missing on purpose, since the team's name stands in its place. The columns
    // need both kmdmku and sgdwku, so a layout using this list must declare both relations or
    // bindLayout() refuses it.
    return {M(1),           M(2), M(3), M(4), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4),
            R("sgdwku", 2), M(6), M(7), M(8), M(9),           M(10),          M(11)};
}

// Shared by the ledger, the store query and the two audit layouts, so a change to the columns here
// changes all four. The captions stay empty, which makes bindLayout() leave the header unset.
LayoutSpec slipLines(Layout id, const char* caption, const char* main, bool zeroBlank) {
    LayoutSpec s{id,
                 QString::fromUtf8(caption),
                 QStringLiteral("导出到EXCEL"),
                 QString::fromUtf8(main),
                 {byCode(), byTeam()},
                 slipLineColumns(),
                 {},
                 {{1, 10}, {3, 20}},
                 {2, 4},
                 zeroBlank,
                 false};
    return s;
}

// Nine columns under nine captions: three stored fields, three looked up in kmdmku and three
// computed. The last is the second computed column taken from the first, so a need of 100 with 60
// received shows 40.
LayoutSpec planAnalysis(Layout id) {
    return {
        id,
        QStringLiteral("材料计划、进货量分析"),
        QStringLiteral("导出到EXCEL"),
        QStringLiteral("cljhclku"),
        {byCode()},
        {M(1), M(2), M(3), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4), C("sjsl"), C("ljsrsl"), C("sjsl", "ljsrsl")},
        L({"年份", "月份", "材料编号", "材料名称", "规格型号", "单位", "设计数量", "累计进货量", "差      量"}),
        {{1, 10}, {2, 10}},
        {3, 4},
        false,
        false};
}

// Captions and columns are separate lists matched only by their order. Adding or moving a column
// means making the same change in the captions and checking the column numbers in `widths` and
// `textColumns`.
std::vector<LayoutSpec> build() {
    const QString button = QStringLiteral("导出到EXCEL");
    std::vector<LayoutSpec> v;
    // The three kmdmku columns stand between the code and the fifteen stored fields' remaining
    // fourteen, which gives 18 columns for the 18 captions.
    v.push_back({Layout::Balance,
                 QStringLiteral("材料消耗(库存）明细表"),
                 button,
                 QStringLiteral("yeku"),
                 {byCode()},
                 {M(1), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4), M(2), M(3), M(4), M(5), M(6), M(7), M(8), M(9),
                  M(10), M(11), M(12), M(13), M(14), M(15)},
                 L({"材料编号", "材料名称", "规格型号", "单位", "年初结存数量", "年初结存金额", "上月结存数量",
                    "上月结存金额", "累计收入数量", "累计收入金额", "本月收入数量", "本月收入金额", "累计出库数量",
                    "累计出库金额", "本月出库数量", "本月出库金额", "本月结存数量", "本月结存金额"}),
                 {{1, 10}, {2, 20}},
                 {1},
                 true,
                 false});
    // No columns are declared, so every stored field of kmdmku is exported and the captions must
    // follow the stored order of that table.
    v.push_back({Layout::MaterialCodes,
                 QStringLiteral("材料编号查询"),
                 button,
                 QStringLiteral("kmdmku"),
                 {},
                 {},
                 L({"材料编号", "材料名称", "规格型号", "单    位", "简    码"}),
                 {{1, 10}, {2, 20}},
                 {1},
                 false,
                 false});
    v.push_back(slipLines(Layout::Ledger, "明细帐查询", "wzmxzku", false));
    v.push_back(slipLines(Layout::Store, "材料库查询", "wzku", true));
    // Both columns and captions are empty: every field of sgdwku goes out, with no captions of its
    // own.
    v.push_back({Layout::Teams,
                 QStringLiteral("施工单位信息查询"),
                 button,
                 QStringLiteral("sgdwku"),
                 {},
                 {},
                 {},
                 {{1, 10}, {3, 20}},
                 {2, 4},
                 false,
                 false});
    // Position 2 of hzku is left out, and the team's name opens the row instead. The order of the
    // two relations does not matter, because columns find their relation by table name.
    v.push_back({Layout::TeamUsage,
                 QStringLiteral("队伍领用料查询"),
                 button,
                 QStringLiteral("hzku"),
                 {byTeam(), byCode()},
                 {R("sgdwku", 2), M(1), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4), M(3), M(4), M(5), M(6), M(7),
                  M(8), M(9)},
                 L({"队伍名称", "材料编号", "材料名称", "规格型号", "单位", "收支", "本月数量", "本月金额", "本年数量",
                    "本年金额", "累计数量", "累计金额"}),
                 {{1, 40}, {2, 10}},
                 {2},
                 true,
                 false});
    // The team columns follow the month's report; consumptionLayout() adds them.
    v.push_back({Layout::Consumption,
                 QStringLiteral("统计消耗报表"),
                 QStringLiteral("输出报表到EXCEL"),
                 QStringLiteral("wzbb"),
                 {byCode()},
                 {M(1), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4), M(2), M(3), M(4), M(5)},
                 L({"材料编号", "材料名称", "规格型号", "单    位", "上月库存", "", "本月收入", ""}),
                 {{1, 10}, {2, 20}},
                 {1, 2, 4},
                 true,
                 true});
    // The columns are listed although they are plain fields, which limits the export to the first
    // three fields of hysbmku.
    v.push_back({Layout::Suppliers,
                 QStringLiteral("供应商编码信息"),
                 button,
                 QStringLiteral("hysbmku"),
                 {},
                 {M(1), M(2), M(3)},
                 L({"供应商编号", "供应商名称", "供应商简码"}),
                 {{1, 10}, {2, 40}},
                 {1, 4},
                 false,
                 false});
    // Two lookups share the row: the supplier's name through hysbh and the material's name,
    // specification and unit through clbh. Both related tables must be handed to bindLayout().
    v.push_back({Layout::Payables,
                 QStringLiteral("应付材料款查询"),
                 button,
                 QStringLiteral("hfjs"),
                 {bySupplier(), byCode("clbh")},
                 {M(1), M(2), R("hysbmku", 2), M(3), M(4), M(5), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4), M(6),
                  M(7), M(8)},
                 L({"日期", "供应商编号", "供应商名称", "摘要", "料单编号", "材料编号", "材料名称", "规格型号", "单位",
                    "单价", "数量", "金额"}),
                 {{1, 10}, {2, 10}},
                 {2, 5, 6},
                 false,
                 false});
    v.push_back({Layout::PriceDifferences,
                 QStringLiteral("材料差价统计"),
                 button,
                 QStringLiteral("clyscj"),
                 {byCode()},
                 {M(1), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4), M(2), M(3), M(4), M(5), M(6), M(7)},
                 L({"材料编号", "材料名称", "规格型号", "单  位", "本月收入数量", "本月收入金额", "本月材料差价",
                    "累计收入数量", "累计收入金额", "累计材料差价"}),
                 {{1, 10}, {2, 15}},
                 {1},
                 false,
                 false});
    // Position 5 gives way to the team's name, found through dwbh, so the stored fields jump from
    // 4 to 6.
    v.push_back({Layout::Plans,
                 QStringLiteral("材料计划查询"),
                 button,
                 QStringLiteral("cljhku"),
                 {byCode(), byTeam("dwbh")},
                 {M(1), M(2), M(3), R("kmdmku", 2), R("kmdmku", 3), R("kmdmku", 4), M(4), R("sgdwku", 2), M(6)},
                 L({"年份", "月份", "材料编号", "材料名称", "规格型号", "单位", "设计数量", "队伍名称", "备注"}),
                 {{1, 6}, {2, 6}},
                 {3, 4},
                 false,
                 false});
    v.push_back(planAnalysis(Layout::PlanTotalNeed));
    // The last column is computed while exporting as je − fkje: 5000 supplied and 3200 paid gives
    // 1800.
    v.push_back({Layout::Arrears,
                 QStringLiteral("货款分析"),
                 button,
                 QStringLiteral("hkhz"),
                 {bySupplier()},
                 {M(1), R("hysbmku", 2), M(2), M(3), C("je", "fkje")},
                 L({"供应商编号", "供应商名称", "累计供货金额", "累计付款金额", "欠付款金额"}),
                 {{1, 10}, {2, 30}},
                 {1},
                 false,
                 false});
    v.push_back({Layout::Payments,
                 QStringLiteral("材料款支付情况查询"),
                 button,
                 QStringLiteral("hysfkku"),
                 {bySupplier()},
                 {M(1), M(2), R("hysbmku", 2), M(3), M(4)},
                 L({"日期", "供应商编号", "供应商名称", "支付方式", "付款金额"}),
                 {{1, 10}, {2, 10}, {3, 30}},
                 {2, 3},
                 false,
                 false});
    // The two audit layouts differ from each other only in their id, and from the store layout
    // only in id and caption. Which months the rows cover is decided by the table that is bound.
    v.push_back(slipLines(Layout::AuditByMonth, "审核料单", "wzku", true));
    v.push_back(slipLines(Layout::AuditAllMonths, "审核料单", "wzku", true));
    v.push_back(planAnalysis(Layout::PlanPerTeam));
    return v;
}

// Returns false so that a bool function can report and leave in one statement. Callers that return
// an optional ignore the result and return nullopt themselves. `error` may be null.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

} // namespace

// Built on the first call and never changed afterwards, so references into the list stay valid
// until the program ends.
const std::vector<LayoutSpec>& layoutSpecs() {
    static const std::vector<LayoutSpec> all = build();
    return all;
}

const LayoutSpec& layoutSpec(Layout id) {
    for (const LayoutSpec& s : layoutSpecs())
        if (s.id == id) return s;
    // An id without an entry gets the first layout, the balance, since a reference must be
    // returned. A new Layout value therefore needs its entry in build(), or it exports with the
    // wrong columns.
    return layoutSpecs().front();
}

// The result refers to the related tables through the caller's pointers, so those tables must
// outlive it. The main table is used only to resolve fields and is handed in again when a computed
// column is evaluated.
std::optional<ExportLayout> bindLayout(const LayoutSpec& spec, const Table& main,
                                       const std::map<QString, const Table*>& related, QString* error) {
    ExportLayout out;
    out.caption = spec.caption;
    out.widths = spec.widths;
    out.textColumns = spec.textColumns;
    out.zeroBlank = spec.zeroBlank;
    out.skipDeleted = spec.skipDeleted;
    // The captions form a single heading row. Without captions the header stays as ExportLayout
    // creates it.
    if (!spec.captions.isEmpty()) out.header = {spec.captions};

    std::map<QString, int> relationOf;
    for (const RelationSpec& r : spec.relations) {
        auto it = related.find(r.table);
        // A null pointer in the map counts as a missing table, so callers may pass a table that
        // was not loaded and get the message.
        if (it == related.end() || !it->second) {
            fail(error, QStringLiteral("导出缺少关联表 %1").arg(r.table));
            return std::nullopt;
        }
        Relation rel{it->second, main.fieldIndex(r.ownKey), it->second->fieldIndex(r.otherKey)};
        if (rel.ownKey < 0 || rel.otherKey < 0) {
            fail(error, QStringLiteral("导出关联 %1 缺少字段 %2").arg(r.table, r.ownKey));
            return std::nullopt;
        }
        // Codes are looked up as text (or numbers); a date or logical code field is a damaged table.
        const FieldType keyType = it->second->fields()[std::size_t(rel.otherKey)].type;
        if (keyType == FieldType::Date || keyType == FieldType::Logical) {
            fail(error, QStringLiteral("文件 %1 的字段“%2”不是字符型，不能按它查找")
                            .arg(r.table + QStringLiteral(".dbf"), r.otherKey));
            return std::nullopt;
        }
        // The size is read before the push, so it is the index the new relation is about to get: 0
        // for the first, 1 for the second.
        relationOf[r.table] = int(out.relations.size());
        out.relations.push_back(rel);
    }
    if (spec.columns.empty()) {
        // Stored order becomes column order; -1 marks a column without a relation.
        for (int f = 0; f < main.fieldCount(); ++f) out.columns.push_back({SheetColumn::From::Main, f, -1, {}});
        return out;
    }
    for (const ColumnSpec& c : spec.columns) {
        SheetColumn col;
        switch (c.from) {
        case ColumnSpec::From::Main:
            col.from = SheetColumn::From::Main;
            // Declared positions count from 1 and field indexes from 0, so M(1) reads field 0.
            // Positions depend on the stored field order: a field inserted into the table shifts
            // every position after it.
            col.field = c.position - 1;
            break;
        case ColumnSpec::From::Related: {
            col.from = SheetColumn::From::Related;
            auto it = relationOf.find(c.related);
            // A column may only use a table the same layout lists in its relations. Passing the
            // table in `related` is not enough.
            if (it == relationOf.end()) {
                fail(error, QStringLiteral("导出缺少关联表 %1").arg(c.related));
                return std::nullopt;
            }
            col.relation = it->second;
            col.field = c.position - 1;
            break;
        }
        case ColumnSpec::From::Computed: {
            col.from = SheetColumn::From::Computed;
            const int plus = main.fieldIndex(c.plus);
            // -1 stands both for "nothing to subtract" and for a field that was not found; the
            // next check tells them apart by whether a name was declared.
            const int minus = c.minus.isEmpty() ? -1 : main.fieldIndex(c.minus);
            if (plus < 0 || (!c.minus.isEmpty() && minus < 0)) {
                fail(error, QStringLiteral("导出缺少字段 %1").arg(plus < 0 ? c.plus : c.minus));
                return std::nullopt;
            }
            // The field indexes are captured by value, so the function does not depend on the
            // declaration or on the table it was bound with. The table passed at export time must
            // have the same field order.
            col.compute = [plus, minus](const Table& t, int row) -> std::optional<Decimal> {
                Decimal v = t.number(row, plus);
                if (minus >= 0) v -= t.number(row, minus);
                return v;
            };
            break;
        }
        }
        out.columns.push_back(col);
    }
    return out;
}

// Only kmdmku is bound as a relation. sgdwku is read here for the headings and is not needed by
// the finished layout.
std::optional<ExportLayout> consumptionLayout(const Table& wzbb, const Table& kmdmku, const Table& sgdwku,
                                              int teamPairs, const QString& title, QString* error) {
    auto layout = bindLayout(Layout::Consumption, wzbb, {{QStringLiteral("kmdmku"), &kmdmku}}, error);
    if (!layout) return std::nullopt;
    // The two heading rows grow in step with the columns. They start with 8 cells, each team pair
    // adds 2 and the month's balance adds 2, so three pairs give 16 cells in both rows over 16
    // columns.
    QStringList row2 = layoutSpec(Layout::Consumption).captions;
    QStringList row3 = L({"", "", "", "", "数量", "金额", "数量", "金额"});
    // Missing team fields do not stop the report; the team headings are then blank.
    const int teamNo = sgdwku.fieldIndex(fld::队伍编号), teamName = sgdwku.fieldIndex(fld::队伍名称);
    auto addMain = [&](const QString& field) -> bool {
        const int f = wzbb.fieldIndex(field);
        if (f < 0) return fail(error, QStringLiteral("导出缺少字段 %1").arg(field));
        layout->columns.push_back({SheetColumn::From::Main, f, -1, {}});
        return true;
    };
    for (int i = 1; i <= teamPairs; ++i) {
        if (!addMain(QStringLiteral("SL%1").arg(i)) || !addMain(QStringLiteral("JE%1").arg(i))) return std::nullopt;
        // The team of the column: the first row that names one.
        QString name;
        // Without the DWBH field the index is negative, the loop does not run and the pair keeps
        // an empty heading.
        const int dw = wzbb.fieldIndex(QStringLiteral("DWBH%1").arg(i));
        for (int r = 0; dw >= 0 && r < wzbb.rowCount(); ++r) {
            const Decimal n = wzbb.number(r, dw);
            if (n.isZero()) continue;
            const int hit = teamNo >= 0 ? sgdwku.findFirst(teamNo, n) : -1;
            if (hit >= 0 && teamName >= 0) name = sgdwku.trimmed(hit, teamName);
            // The search ends at the first number that is not 0, even when sgdwku lacks it. With
            // 0, 7, 9 in the rows the heading is team 7's name, or blank if 7 is unknown, but
            // never that of 9.
            break;
        }
        // The name stands over the quantity column and the empty cell over the amount column
        // beside it.
        row2 << name << QString();
        row3 << QStringLiteral("数量") << QStringLiteral("金额");
    }
    // The month's closing balance must be added after the loop, so that it stays to the right of
    // the last team pair.
    if (!addMain(fld::BYJZSL) || !addMain(fld::BYJZJE)) return std::nullopt;
    row2 << QStringLiteral("本月结存") << QString();
    row3 << QStringLiteral("数量") << QStringLiteral("金额");
    // Replaces the single caption row set by bindLayout() with the title and the two completed
    // heading rows.
    layout->header = {QStringList{title}, row2, row3};
    return layout;
}

} // namespace tess::queries

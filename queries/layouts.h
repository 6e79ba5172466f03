// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every export layout of the system, declared once as data. A screen names its layout and
// binds it to the tables it holds:
//
//     auto layout = queries::bindLayout(queries::Layout::Ledger, ledger, {{"kmdmku", &codes}, {"sgdwku", &teams}},
//     &error); queries::exportRows(*layout, ledger, grid->shownRows(), path, &error);

#include "queries/export.h"

#include <map>

namespace tess::ops {
struct Job;
struct Operation;
} // namespace tess::ops

namespace tess::queries {

enum class Layout {
    Balance,          // "材料消耗(库存）明细表"
    MaterialCodes,    // "材料编号查询"
    Ledger,           // "明细帐查询"
    Store,            // "材料库查询"
    Teams,            // "施工单位信息查询"
    TeamUsage,        // "队伍领用料查询"
    Consumption,      // "统计消耗报表" (its team columns: consumptionLayout)
    Suppliers,        // "供应商编码信息"
    Payables,         // "应付材料款查询"
    PriceDifferences, // "材料差价统计"
    Plans,            // "材料计划查询"
    PlanTotalNeed,    // "材料计划、进货量分析" (total need)
    Arrears,          // "货款分析"
    Payments,         // "材料款支付情况查询"
    AuditByMonth,     // "审核料单" (by month)
    AuditAllMonths,   // "审核料单" (over all months)
    PlanPerTeam,      // "材料计划、进货量分析" (per team)
};

// A column as declared: a field by its position (from 1) in the main table's or a related
// table's stored order, or a computed difference of two main-table fields.
struct ColumnSpec {
    enum class From { Main, Related, Computed };
    From from = From::Main;
    int position = 0;
    QString related;     // the related table's name (From::Related)
    QString plus, minus; // From::Computed: plus − minus (minus may be empty)
};

struct RelationSpec {
    QString table;    // kmdmku, sgdwku, hysbmku
    QString ownKey;   // the main table's key field
    QString otherKey; // the related table's index tag
};

struct LayoutSpec {
    Layout id;
    QString caption;
    QString button; // "导出到EXCEL" or "输出报表到EXCEL"
    QString mainTable;
    std::vector<RelationSpec> relations;
    std::vector<ColumnSpec> columns; // empty: every field of the main table in stored order
    QStringList captions;            // empty: the stored field names
    std::vector<std::pair<int, double>> widths;
    std::vector<int> textColumns;
    bool zeroBlank = false;
    bool skipDeleted = false;
};

// The seventeen layouts, in the order above.
const std::vector<LayoutSpec>& layoutSpecs();
const LayoutSpec& layoutSpec(Layout id);

// Binds a declared layout to a main table and its related tables (by name). nullopt with a
// message when a table or field it names is missing.
std::optional<ExportLayout> bindLayout(const LayoutSpec& spec, const Table& main,
                                       const std::map<QString, const Table*>& related, QString* error);
inline std::optional<ExportLayout> bindLayout(Layout id, const Table& main,
                                              const std::map<QString, const Table*>& related, QString* error) {
    return bindLayout(layoutSpec(id), main, related, error);
}

// The layout of the declared export of a query screen's bar (queries/operations.cpp), bound
// over the screen's tables; and over a job its steps built, with the tables it read.
std::optional<ExportLayout> bindExport(const QString& id, const Table& main,
                                       const std::map<QString, const Table*>& related, QString* error);
std::optional<ExportLayout> bindExport(const ops::Operation& op, const ops::Job& job, QString* error);

// The consumption report's sheet: a title row, two heading rows, then 10 columns plus two per
// team column pair in use (`teamPairs`); team column i is headed by the name of the team whose
// number DWBHi holds in the first row where it is not 0.
std::optional<ExportLayout> consumptionLayout(const Table& wzbb, const Table& kmdmku, const Table& sgdwku,
                                              int teamPairs, const QString& title, QString* error);

} // namespace tess::queries

// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline export: the balance table, the detailed ledger, the materials store, the team usage
// and the code lists written to a workbook, the same workbooks as the query screens'
// "导出到EXCEL" buttons write.

#include "app/cmdsupport.h"
#include "app/args.h"
#include "app/commands.h"
#include "queries/balance.h"
#include "queries/codelists.h"
#include "queries/condition.h"
#include "queries/layouts.h"
#include "queries/ledger.h"
#include "queries/storequery.h"
#include "queries/teamusage.h"
#include "store/catalogue.h"

#include <QElapsedTimer>

namespace tess::app {
namespace {

constexpr const char* kUsage =
    "[--app-dir DIR] export balance YEAR MONTH OUT.xlsx | export ledger YEAR OUT.xlsx [--where CONDITION] | "
    "export store YEAR MONTH OUT.xlsx [--where CONDITION] | export team YEAR MONTH OUT.xlsx [--team N] [--code PREFIX] "
    "| "
    "export codes|teams|suppliers OUT.xlsx";

int write(const queries::ExportLayout& layout, const Table& main, const std::vector<int>& rows, const QString& path) {
    QString error;
    queries::ExportResult result;
    QElapsedTimer clock;
    clock.start();
    if (!queries::exportRows(layout, main, rows, path, &error, &result)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("%1 条记录，%2 个工作表，%3 毫秒：%4")
            .arg(result.records)
            .arg(result.sheets)
            .arg(clock.elapsed())
            .arg(path));
    out(queries::exportDoneMessage());
    return 0;
}

int exportBalance(const AppDir& dir, const CommandArgs& a) {
    if (a.size() != 4 || a.isSet(QStringLiteral("where"))) return a.usage();
    const auto p = periodArgs(a[1], a[2]);
    if (!p) return kBadArguments;
    auto codes = readTable(dir, u"kmdmku");
    if (!codes) return 1;
    Table yeku = catalogue::blank(u"yeku");
    PrintedMessages messages;
    if (queries::loadBalanceMonth(dir, *p, yeku, messages) != queries::LoadOutcome::Loaded) return 1;
    QString error;
    auto layout = queries::bindLayout(queries::Layout::Balance, yeku, {{QStringLiteral("kmdmku"), &*codes}}, &error);
    if (!layout) {
        err(error);
        return 1;
    }
    return write(*layout, yeku, queries::allRows(yeku), a[3]);
}

int exportLedger(const AppDir& dir, const CommandArgs& a) {
    if (a.size() != 3) return a.usage();
    auto codes = readTable(dir, u"kmdmku");
    auto teams = readTable(dir, u"sgdwku");
    if (!codes || !teams) return 1;
    Table ledger = catalogue::blank(u"wzmxzku");
    PrintedMessages messages;
    if (!queries::loadLedgerYear(dir, Period::typed(a[1], QString()), ledger, messages)) return 1;
    std::vector<int> rows;
    if (a.isSet(QStringLiteral("where"))) {
        const QString condition = a.value(QStringLiteral("where"));
        auto c = queries::Condition::parse(condition, ledger);
        if (!c) {
            out(queries::conditionErrorMessage(condition));
            return 1;
        }
        for (int r = 0; r < ledger.rowCount(); ++r)
            if (c->holds(ledger, r)) rows.push_back(r);
    } else {
        rows = queries::allRows(ledger);
    }
    QString error;
    auto layout =
        queries::bindLayout(queries::Layout::Ledger, ledger,
                            {{QStringLiteral("kmdmku"), &*codes}, {QStringLiteral("sgdwku"), &*teams}}, &error);
    if (!layout) {
        err(error);
        return 1;
    }
    return write(*layout, ledger, rows, a[2]);
}

std::vector<int> liveRows(const Table& t) {
    std::vector<int> rows;
    for (int r = 0; r < t.rowCount(); ++r)
        if (!t.isDeleted(r)) rows.push_back(r);
    return rows;
}

// The rows of `t` that the condition (when given) holds for; false when it is not valid.
bool where(const Table& t, const QString* condition, std::vector<int>& rows) {
    rows = liveRows(t);
    if (!condition) return true;
    auto c = queries::Condition::parse(*condition, t);
    if (!c) {
        out(queries::conditionErrorMessage(*condition));
        return false;
    }
    std::erase_if(rows, [&](int r) { return !c->holds(t, r); });
    return true;
}

bool periodOk(const QString& year, const QString& month) { return periodArgs(year, month).has_value(); }

int exportStore(const AppDir& dir, const CommandArgs& a) {
    if (a.size() != 4) return a.usage();
    const auto p = periodArgs(a[1], a[2]);
    if (!p) return 2;
    auto codes = readTable(dir, u"kmdmku");
    auto teams = readTable(dir, u"sgdwku");
    if (!codes || !teams) return 1;
    Table wzku = catalogue::blank(u"wzku");
    PrintedMessages messages;
    if (!queries::loadStoreMonth(dir, *p, wzku, messages)) return 1;
    std::vector<int> rows;
    const QString condition = a.value(QStringLiteral("where"));
    if (!where(wzku, a.isSet(QStringLiteral("where")) ? &condition : nullptr, rows)) return 1;
    QString error;
    auto layout =
        queries::bindLayout(queries::Layout::Store, wzku,
                            {{QStringLiteral("kmdmku"), &*codes}, {QStringLiteral("sgdwku"), &*teams}}, &error);
    if (!layout) {
        err(error);
        return 1;
    }
    return write(*layout, wzku, rows, a[3]);
}

int exportTeam(const AppDir& dir, const CommandArgs& a) {
    if (a.size() != 4 || a.isSet(QStringLiteral("where"))) return a.usage();
    const QString team = a.value(QStringLiteral("team")), code = a.value(QStringLiteral("code"));
    const auto p = periodArgs(a[1], a[2]);
    if (!p) return 2;
    auto codes = readTable(dir, u"kmdmku");
    auto teams = readTable(dir, u"sgdwku");
    if (!codes || !teams) return 1;
    Table hzku = catalogue::blank(u"hzku");
    PrintedMessages messages;
    if (!queries::loadTeamUsageMonth(dir, *p, hzku, messages)) return 1;
    std::vector<int> rows = queries::teamUsageOrder(hzku);
    const RowPredicate keep = queries::teamUsageFilter(hzku, team, code);
    std::erase_if(rows, [&](int r) { return !keep(hzku, r); });
    QString error;
    auto layout =
        queries::bindLayout(queries::Layout::TeamUsage, hzku,
                            {{QStringLiteral("kmdmku"), &*codes}, {QStringLiteral("sgdwku"), &*teams}}, &error);
    if (!layout) {
        err(error);
        return 1;
    }
    return write(*layout, hzku, rows, a[3]);
}

int exportCodeList(const AppDir& dir, const CommandArgs& a) {
    if (a.size() != 2 || a.isSet(QStringLiteral("where"))) return a.usage();
    const bool materials = a[0] == QLatin1String("codes"), teams = a[0] == QLatin1String("teams");
    const char16_t* name = materials ? u"kmdmku" : teams ? u"sgdwku" : u"hysbmku";
    auto table = readTable(dir, name);
    if (!table) return 1;
    QString error;
    const auto id = materials ? queries::Layout::MaterialCodes
                    : teams   ? queries::Layout::Teams
                              : queries::Layout::Suppliers;
    auto layout = queries::bindLayout(id, *table, {}, &error);
    if (!layout) {
        err(error);
        return 1;
    }
    return write(*layout, *table, materials ? queries::codes::materialOrder(*table) : liveRows(*table), a[1]);
}

int runExport(const Invocation& inv) {
    CommandArgs a(inv, kUsage);
    a.option(QStringLiteral("where"), QStringLiteral("CONDITION"))
        .option(QStringLiteral("team"), QStringLiteral("N"))
        .option(QStringLiteral("code"), QStringLiteral("PREFIX"));
    if (!a.parse()) return kUsageError;
    if (a.size() == 0) return a.usage();
    // --team and --code belong to the team usage alone.
    if (a[0] != QLatin1String("team") && (a.isSet(QStringLiteral("team")) || a.isSet(QStringLiteral("code"))))
        return a.usage();
    if (a[0] == QLatin1String("balance")) return exportBalance(inv.appDir(), a);
    if (a[0] == QLatin1String("ledger")) return exportLedger(inv.appDir(), a);
    if (a[0] == QLatin1String("store")) return exportStore(inv.appDir(), a);
    if (a[0] == QLatin1String("team")) return exportTeam(inv.appDir(), a);
    if (a[0] == QLatin1String("codes") || a[0] == QLatin1String("teams") || a[0] == QLatin1String("suppliers"))
        return exportCodeList(inv.appDir(), a);
    return a.usage();
}

const Registration exportCommand{"export", kUsage, runExport, Access::Reads};

} // namespace
} // namespace tess::app

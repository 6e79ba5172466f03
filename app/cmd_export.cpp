// tessaline export: the balance table and the detailed ledger written to a workbook, the same
// workbooks as the query screens' "导出到EXCEL" buttons write.

#include "app/commands.h"
#include "queries/balance.h"
#include "queries/condition.h"
#include "queries/layouts.h"
#include "queries/ledger.h"
#include "store/catalogue.h"

#include <QElapsedTimer>

namespace tess::app {
namespace {

class PrintedMessages : public Messages {
public:
    Answer show(const QString& text, BoxKind, const QString&) override {
        out(text);
        return Answer::Ok;
    }
};

constexpr const char* kUsage =
    "[--app-dir DIR] export balance YEAR MONTH OUT.xlsx | export ledger YEAR OUT.xlsx [--where CONDITION]";

std::optional<Table> readTable(const AppDir& dir, const char16_t* name) {
    QString error;
    auto t = Table::open(catalogue::pathOf(dir, QStringView(name)), OpenMode::ReadOnly, &error);
    if (!t) err(error);
    return t;
}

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

int exportBalance(const AppDir& dir, const QStringList& a) {
    if (a.size() != 4) return usageError(QString::fromUtf8(kUsage));
    const auto p = Period::fromBoxes(a[1], a[2]);
    if (!p) {
        err(QStringLiteral("年份须为 2000 年以后的四位数，月份须为 1 到 12"));
        return 2;
    }
    auto codes = readTable(dir, u"kmdmku");
    if (!codes) return 1;
    Table yeku(catalogue::find(u"yeku")->fields);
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

int exportLedger(const AppDir& dir, const QStringList& a) {
    if (a.size() != 3 && !(a.size() == 5 && a[3] == QLatin1String("--where"))) return usageError(QString::fromUtf8(kUsage));
    auto codes = readTable(dir, u"kmdmku");
    auto teams = readTable(dir, u"sgdwku");
    if (!codes || !teams) return 1;
    Table ledger(catalogue::find(u"wzmxzku")->fields);
    PrintedMessages messages;
    if (!queries::loadLedgerYear(dir, a[1], ledger, messages)) return 1;
    std::vector<int> rows;
    if (a.size() == 5) {
        auto c = queries::Condition::parse(a[4], ledger);
        if (!c) {
            out(queries::conditionErrorMessage(a[4]));
            return 1;
        }
        for (int r = 0; r < ledger.rowCount(); ++r)
            if (c->holds(ledger, r)) rows.push_back(r);
    } else {
        rows = queries::allRows(ledger);
    }
    QString error;
    auto layout = queries::bindLayout(queries::Layout::Ledger, ledger,
                                      {{QStringLiteral("kmdmku"), &*codes}, {QStringLiteral("sgdwku"), &*teams}}, &error);
    if (!layout) {
        err(error);
        return 1;
    }
    return write(*layout, ledger, rows, a[2]);
}

int runExport(const Invocation& inv) {
    const QStringList& a = inv.args;
    if (a.isEmpty()) return usageError(QString::fromUtf8(kUsage));
    if (a[0] == QLatin1String("balance")) return exportBalance(inv.appDir(), a);
    if (a[0] == QLatin1String("ledger")) return exportLedger(inv.appDir(), a);
    return usageError(QString::fromUtf8(kUsage));
}

const Registration exportCommand{"export", kUsage, runExport, Access::Reads};

} // namespace
} // namespace tess::app

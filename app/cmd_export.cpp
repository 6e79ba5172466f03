// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline export: the balance table, the detailed ledger, the materials store, the team usage
// and the code lists written to a workbook, the same workbooks as the query screens'
// "导出到EXCEL" buttons write.

#include "app/cmdsupport.h"
#include "app/args.h"
#include "app/commands.h"
#include "ops/operation.h"
#include "queries/layouts.h"
#include "store/catalogue.h"

#include <QElapsedTimer>

namespace tess::app {
namespace {

// The export's forms, each a declared operation (queries/operations.cpp).
std::vector<const ops::Operation*> forms() {
    std::vector<const ops::Operation*> v;
    for (const ops::Operation* op : ops::all())
        if (op->command == QLatin1String("export") && op->produces == ops::Produces::Workbook) v.push_back(op);
    return v;
}

const std::string& usageText() {
    static const std::string u = "[--app-dir DIR] " + ops::usages(forms()).toStdString();
    return u;
}

// The numbers in rows index main, and layout must have been bound to that same table. The clock
// covers the export alone, not the loading before it.
int write(const queries::ExportLayout& layout, const Table& main, const std::vector<int>& rows, const QString& path) {
    QString error;
    queries::ExportResult result;
    QElapsedTimer clock;
    clock.start();
    if (!queries::exportRows(layout, main, rows, path, &error, &result)) {
        err(error);
        return 1;
    }
    // The path is filled in last: a "%1" inside a file name would otherwise be replaced by a later
    // arg().
    out(QStringLiteral("%1 条记录，%2 个工作表，%3 毫秒：%4")
            .arg(result.records)
            .arg(result.sheets)
            .arg(clock.elapsed())
            .arg(path));
    out(queries::exportDoneMessage());
    return 0;
}

bool hasPeriod(const ops::Operation& op) {
    for (const ops::Input& in : op.inputs)
        if (in.kind == ops::Input::Kind::Period) return true;
    return false;
}

// The declared export of the form named first: its steps over the command line's inputs, then
// every row they left written in its layout.
int runExport(const Invocation& inv) {
    const auto all = forms();
    CommandArgs a(inv, usageText().c_str());
    QStringList options;
    for (const ops::Operation* op : all)
        for (const ops::Input& in : op->inputs)
            if (!in.option.isEmpty() && !options.contains(in.option)) {
                a.option(in.option, in.valueName);
                options << in.option;
            }
    if (!a.parse()) return kUsageError;
    if (a.size() == 0) return a.usage();
    ops::CommandLine line;
    line.positional = a.positional().mid(1);
    for (const QString& o : options)
        if (a.isSet(o)) line.options.insert(o, a.value(o));
    const ops::Operation* op = ops::choose(ops::ofCommand(QStringLiteral("export"), a[0]), line);
    if (!op || line.positional.size() != ops::positionalCount(*op)) return a.usage();
    if (hasPeriod(*op) && !periodArgs(line.positional[0], line.positional[1])) return kBadArguments;
    const AppDir dir = inv.appDir();
    ops::Job job;
    PrintedMessages messages;
    job.messages = &messages;
    job.dir = dir;
    if (const QString refused = ops::fill(*op, line, job); !refused.isEmpty()) {
        err(refused);
        return kBadArguments;
    }
    if (!op->source.isEmpty()) {
        auto t = readTable(dir, op->source);
        if (!t) return 1;
        job.table = std::move(*t);
    } else if (!op->printTable.isEmpty()) {
        job.table = catalogue::blank(op->printTable);
    }
    for (const QString& name : op->reads) {
        auto t = readTable(dir, name);
        if (!t) return 1;
        job.tables[name] = std::make_shared<const Table>(std::move(*t));
    }
    if (!ops::runSteps(*op, job)) return 1;
    QString error;
    auto layout = queries::bindExport(*op, job, &error);
    if (!layout) {
        err(error);
        return 1;
    }
    return write(*layout, job.work(), job.rows, job.value(QStringLiteral("out")));
}

} // namespace

// Registered once the declarations are: its usage is theirs.
void registerExportCommand() { Registration("export", usageText().c_str(), runExport, Access::Reads); }
} // namespace tess::app

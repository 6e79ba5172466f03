// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of the declared operations that report by messages alone (summarise, …):
// YEAR MONTH and the declared options, the steps run in order, exit code 1 when one stopped.
// The declared prints are forms of `tessaline print` (cmd_print.cpp).

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "ops/operation.h"

#include <set>

namespace tess::app {
namespace {

bool hasPeriod(const ops::Operation& op) {
    for (const ops::Input& in : op.inputs)
        if (in.kind == ops::Input::Kind::Period) return true;
    return false;
}

int runDeclared(const ops::Operation& op, const std::string& usage, const Invocation& inv) {
    CommandArgs a(inv, usage.c_str());
    for (const ops::Input& in : op.inputs)
        if (in.kind != ops::Input::Kind::Period && !in.option.isEmpty()) a.option(in.option, in.valueName);
    if (!a.parse()) return kUsageError;
    if (a.size() != ops::positionalCount(op)) return a.usage();
    if (hasPeriod(op) && !periodArgs(a[0], a[1])) return kBadArguments;
    ops::CommandLine line;
    line.positional = a.positional();
    for (const ops::Input& in : op.inputs)
        if (!in.option.isEmpty() && a.isSet(in.option)) line.options.insert(in.option, a.value(in.option));
    for (const ops::Input& in : op.inputs)
        if (in.required && !line.options.contains(in.option)) return a.usage();
    ops::Job job;
    PrintedMessages messages;
    job.messages = &messages;
    if (const QString refused = ops::fill(op, line, job); !refused.isEmpty()) {
        err(refused);
        return kBadArguments;
    }
    job.dir = inv.appDir();
    return ops::runSteps(op, job) ? 0 : 1;
}

} // namespace

void registerOperationCommands() {
    std::set<QString> seen;
    for (const ops::Operation* op : ops::all()) {
        if (op->command.isEmpty() || op->produces != ops::Produces::Messages || !seen.insert(op->command).second)
            continue;
        const std::string usage = "[--app-dir DIR] " + ops::usage(*op).toStdString();
        Registration(
            op->command.toUtf8().constData(), usage.c_str(),
            [op, usage](const Invocation& inv) { return runDeclared(*op, usage, inv); },
            op->writes ? Access::Writes : Access::Reads);
    }
}

} // namespace tess::app

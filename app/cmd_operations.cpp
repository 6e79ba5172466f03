// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of the declared operations that report by messages alone (summarise, …):
// YEAR MONTH and the declared options, the steps run in order, exit code 1 when one stopped.
// The declared prints are forms of `tessaline print` (cmd_print.cpp).

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "ops/operation.h"

#include <algorithm>
#include <set>

namespace tess::app {
namespace {

const ops::Input* periodOf(const ops::Operation& op) {
    for (const ops::Input& in : op.inputs)
        if (in.kind == ops::Input::Kind::Period) return &in;
    return nullptr;
}

// The usage of a command with one or more forms told apart by their positional arguments
// ("delete-payments [YEAR MONTH] --yes"): the longest, the words the others lack in brackets.
QString usageOf(const std::vector<const ops::Operation*>& forms) {
    const ops::Operation* longest = forms.front();
    int fewest = ops::positionalCount(*longest);
    for (const ops::Operation* op : forms) {
        if (ops::positionalCount(*op) > ops::positionalCount(*longest)) longest = op;
        fewest = std::min(fewest, ops::positionalCount(*op));
    }
    const QString all = ops::usage(*longest);
    if (fewest == ops::positionalCount(*longest)) return all;
    // The positional words follow the command's name.
    QStringList words = all.split(u' ');
    QStringList positional;
    for (const ops::Input& in : longest->inputs) {
        if (in.kind == ops::Input::Kind::Period)
            positional << QStringLiteral("YEAR") << QStringLiteral("MONTH");
        else if (in.positional || in.kind == ops::Input::Kind::Path)
            positional << in.valueName;
    }
    const int from = 1 + fewest, to = int(positional.size()); // after the command's name
    words[from] = u'[' + words[from];
    words[to] += u']';
    return words.join(u' ');
}

int runDeclared(const std::vector<const ops::Operation*>& forms, const std::string& usage, const Invocation& inv) {
    CommandArgs a(inv, usage.c_str());
    bool asks = false;
    std::set<QString> options;
    for (const ops::Operation* op : forms) {
        asks = asks || op->asks;
        for (const ops::Input& in : op->inputs)
            if (in.kind == ops::Input::Kind::Text && !in.positional && !in.option.isEmpty() &&
                options.insert(in.option).second)
                a.option(in.option, in.valueName);
    }
    if (asks) a.flag(QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    const ops::Operation* chosen = nullptr;
    for (const ops::Operation* op : forms)
        if (ops::positionalCount(*op) == a.size()) {
            chosen = op;
            break;
        }
    if (!chosen) return a.usage();
    const ops::Operation& op = *chosen;
    const ops::Input* period = periodOf(op);
    if (period && !period->periodCheck && !periodArgs(a[0], a[1])) return kBadArguments;
    ops::CommandLine line;
    line.positional = a.positional();
    for (const ops::Input& in : op.inputs)
        if (!in.option.isEmpty() && a.isSet(in.option)) line.options.insert(in.option, a.value(in.option));
    for (const ops::Input& in : op.inputs)
        if (in.required && !line.options.contains(in.option)) return a.usage();
    ops::Job job;
    PrintedMessages messages(op.asks ? PrintedMessages::consent(a.isSet(QStringLiteral("yes")))
                                     : shell::Questions::Default);
    job.messages = &messages;
    if (const QString refused = ops::fill(op, line, job); !refused.isEmpty()) {
        err(refused);
        return kBadArguments;
    }
    job.dir = inv.appDir();
    if (QString e; !ops::hold(op, job, &e)) {
        err(e);
        return 1;
    }
    return ops::runSteps(op, job) ? 0 : 1;
}

} // namespace

void registerOperationCommands() {
    std::set<QString> seen;
    for (const ops::Operation* op : ops::all()) {
        if (op->command.isEmpty() || op->produces != ops::Produces::Messages || !seen.insert(op->command).second)
            continue;
        const auto forms = ops::ofCommand(op->command);
        const std::string usage = "[--app-dir DIR] " + usageOf(forms).toStdString();
        Registration(
            op->command.toUtf8().constData(), usage.c_str(),
            [forms, usage](const Invocation& inv) { return runDeclared(forms, usage, inv); },
            op->writes ? Access::Writes : Access::Reads);
    }
}

} // namespace tess::app

// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of the declared operations that report by messages, rows or pictures
// (summarise, trial-balance, chart, …): YEAR MONTH and the declared options, the steps run in order, exit code 1
// when one stopped; rows printed in the dump format. The declared prints are forms of
// `tessaline print` (cmd_print.cpp).

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "app/tsv.h"
#include "ops/operation.h"
#include "shell/session.h"
#include "store/catalogue.h"

#include <QApplication>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace tess::app {
namespace {

const ops::Input* periodOf(const ops::Operation& op) {
    for (const ops::Input& in : op.inputs)
        if (in.kind == ops::Input::Kind::Period) return &in;
    return nullptr;
}

// The usage of a command's forms. Forms told apart by their positional arguments alone are
// one usage, the words the shorter ones lack in brackets ("delete-payments [YEAR MONTH] --yes");
// others are joined by " | ".
QString usageOf(const std::vector<const ops::Operation*>& forms) {
    QStringList usages;
    for (const ops::Operation* op : forms) usages << ops::usage(*op);
    const ops::Operation* longest = forms.front();
    int fewest = ops::positionalCount(*longest);
    for (const ops::Operation* op : forms) {
        if (ops::positionalCount(*op) > ops::positionalCount(*longest)) longest = op;
        fewest = std::min(fewest, ops::positionalCount(*op));
    }
    const int most = ops::positionalCount(*longest);
    if (forms.size() == 2 && fewest == most && forms[0]->form == forms[1]->form) {
        // One form is the other with an option more: "plan-analysis YEAR MONTH [--team N]".
        const QString& shorter = usages[0].size() < usages[1].size() ? usages[0] : usages[1];
        const QString& longer = usages[0].size() < usages[1].size() ? usages[1] : usages[0];
        if (longer.startsWith(shorter + u' ') && !longer.mid(shorter.size() + 1).contains(u'['))
            return QStringLiteral("%1 [%2]").arg(shorter, longer.mid(shorter.size() + 1));
    }
    if (forms.size() < 2 || fewest == most || !longest->form.isEmpty()) return usages.join(QStringLiteral(" | "));
    // The positional words follow the command's name; YEAR MONTH are two.
    QStringList words = ops::usage(*longest).split(u' ');
    QStringList without = words;
    without.remove(1 + fewest, most - fewest);
    for (const QString& u : usages)
        if (u != words.join(u' ') && u != without.join(u' ')) return usages.join(QStringLiteral(" | "));
    words[1 + fewest] = u'[' + words[1 + fewest];
    words[most] += u']';
    return words.join(u' ');
}

// A picture's job, its figures prepared: drawn without a display into its file.
int paint(const ops::Operation& op, const ops::Job& job) {
    const ops::PaintFn* draw = ops::painter(op.painter);
    if (!draw) {
        err(QStringLiteral("无法绘制图片"));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tessaline";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QString path = job.value(QStringLiteral("out"));
    QString error;
    if (!(*draw)(job, path, &error)) {
        err(error);
        return 1;
    }
    if (op.pictureLines)
        for (const QString& line : op.pictureLines(job)) out(line);
    out(path);
    return 0;
}

// The operations of one subcommand, each a form of its usage.
int runDeclared(const std::vector<const ops::Operation*>& forms, const std::string& usage, const Invocation& inv) {
    CommandArgs a(inv, usage.c_str());
    QStringList flags, options;
    bool asks = false;
    for (const ops::Operation* op : forms) {
        asks = asks || op->asks;
        for (const ops::Input& in : op->inputs) {
            if (in.option.isEmpty() || flags.contains(in.option) || options.contains(in.option)) continue;
            if (in.kind == ops::Input::Kind::Flag) {
                a.flag(in.option);
                flags << in.option;
            } else if (in.kind == ops::Input::Kind::Text) {
                a.option(in.option, in.valueName);
                options << in.option;
            }
        }
    }
    if (asks) a.flag(QStringLiteral("yes"));
    if (!a.parse()) return kUsageError;
    ops::CommandLine line;
    line.positional = a.positional();
    // Forms named by a word: the first positional argument.
    QString word;
    if (!forms.front()->form.isEmpty()) {
        if (line.positional.isEmpty()) return a.usage();
        word = line.positional.takeFirst();
    }
    const bool picture = forms.front()->produces == ops::Produces::Picture;
    for (const QString& f : flags)
        if (a.isSet(f)) line.options.insert(f, QString());
    for (const QString& o : options)
        // A picture's file named empty is not named.
        if (a.isSet(o) && !(picture && a.value(o).isEmpty())) line.options.insert(o, a.value(o));
    // Of the forms that take as many positional arguments as given, the one the options call for.
    const int given = int(line.positional.size());
    std::vector<const ops::Operation*> fitting;
    for (const ops::Operation* f : forms)
        if (f->form == word && ops::requiredPositionalCount(*f) <= given && given <= ops::positionalCount(*f))
            fitting.push_back(f);
    const ops::Operation* op = ops::choose(fitting, line);
    if (!op) return a.usage();
    const ops::Input* period = periodOf(*op);
    if (period && !period->periodCheck && !periodArgs(line.positional[0], line.positional[1])) return kBadArguments;
    ops::Job job;
    PrintedMessages messages(
        op->asks ? PrintedMessages::consent(a.isSet(QStringLiteral("yes"))) : shell::Questions::Default,
        op->statusPrinted ? PrintedMessages::StatusLines::ToOutput : PrintedMessages::StatusLines::Dropped);
    job.messages = &messages;
    if (const QString refused = ops::fill(*op, line, job); !refused.isEmpty()) {
        err(refused);
        return kBadArguments;
    }
    job.dir = inv.appDir();
    if (op->commandRefusal)
        if (const QString refused = op->commandRefusal(job); !refused.isEmpty()) {
            out(refused);
            return 1;
        }
    if (op->saved.contains(QStringLiteral("vdwmc"))) {
        shell::Session& s = shell::session();
        s.appDir = job.dir;
        s.restoreVars();
        job.vdwmc = s.vdwmc;
    }
    if (QString e; !ops::hold(*op, job, &e)) {
        err(e);
        return 1;
    }
    if (!op->printTable.isEmpty()) job.table = catalogue::blank(op->printTable);
    if (op->produces == ops::Produces::Rows) {
        QString e;
        for (const QString& name : op->reads) {
            auto t = catalogue::openOrEmpty(job.dir, name, OpenMode::ReadOnly, &e);
            if (!t) {
                err(e);
                return 1;
            }
            job.tables[name] = std::make_shared<const Table>(std::move(*t));
        }
        for (const QString& name : op->lookups)
            if (auto t = Table::open(catalogue::pathOf(job.dir, name), OpenMode::ReadOnly, nullptr))
                job.tables[name] = std::make_shared<const Table>(std::move(*t));
        if (op->printTableFile) {
            // Its rows are all replaced: never read.
            auto t = openToRefill(job.dir, op->printTable, &e);
            if (!t) {
                err(e);
                return 1;
            }
            job.table = std::move(*t);
        }
    }
    if (!ops::runSteps(*op, job)) {
        if (!job.failure.isEmpty()) err(job.failure);
        return 1;
    }
    if (op->produces == ops::Produces::Picture) return paint(*op, job);
    if (op->produces != ops::Produces::Rows) return 0;
    if (!op->columns.empty()) {
        QStringList line;
        if (op->headed) {
            for (const ops::Operation::Column& c : op->columns) line << c.heading;
            out(line.join(u'\t'));
        }
        for (int r = 0; r < job.work().rowCount(); ++r) {
            line.clear();
            for (const ops::Operation::Column& c : op->columns) line << c.cell(job, r);
            out(line.join(u'\t'));
        }
        return 0;
    }
    if (job.table.rowCount() > 0 && !printTable(job.table)) {
        err(QStringLiteral("输出失败"));
        return 1;
    }
    return 0;
}

} // namespace

void registerOperationCommands() {
    registerExportCommand();
    registerPrintCommand();
    std::map<QString, std::vector<const ops::Operation*>> commands;
    std::vector<QString> order;
    for (const ops::Operation* op : ops::all()) {
        if (op->command.isEmpty() || op->produces == ops::Produces::Report || op->produces == ops::Produces::Workbook)
            continue;
        if (!commands.count(op->command)) order.push_back(op->command);
        commands[op->command].push_back(op);
    }
    for (const QString& name : order) {
        const auto& forms = commands[name];
        const std::string usage = "[--app-dir DIR] " + usageOf(forms).toStdString();
        Registration(
            name.toUtf8().constData(), usage.c_str(),
            [forms, usage](const Invocation& inv) { return runDeclared(forms, usage, inv); },
            forms.front()->writes        ? Access::Writes
            : forms.front()->readsLocked ? Access::ReadsLocked
                                         : Access::Reads);
    }
}

} // namespace tess::app

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/operation.h"

#include "store/catalogue.h"

#include <deque>

namespace tess::ops {

namespace {

// Declarations live as long as the program; the deque keeps their addresses.
std::deque<Operation>& declared() {
    static std::deque<Operation> d;
    return d;
}

std::vector<const Operation*>& index() {
    static std::vector<const Operation*> v;
    return v;
}

} // namespace

const Table& Job::read(const QString& name) const {
    static const Table none;
    const auto it = tables.find(name);
    return it == tables.end() || !it->second ? none : *it->second;
}

void Job::noteBuilt() {
    built_ = true;
    builtYear_ = yearText;
    builtMonth_ = monthText;
}

Input periodInput(const QString& label, const QString& labelName) {
    Input in;
    in.kind = Input::Kind::Period;
    in.key = QStringLiteral("period");
    in.label = label;
    in.labelName = label.isEmpty() ? QString() : labelName;
    return in;
}

Declaration::Declaration(Operation op) {
    declared().push_back(std::move(op));
    index().push_back(&declared().back());
}

const std::vector<const Operation*>& all() { return index(); }

const Operation* find(const QString& id) {
    for (const Operation* op : index())
        if (op->id == id) return op;
    return nullptr;
}

std::vector<const Operation*> ofCommand(const QString& command, const QString& form) {
    std::vector<const Operation*> found;
    for (const Operation* op : index())
        if (!command.isEmpty() && op->command == command && op->form == form) found.push_back(op);
    return found;
}

const Operation* choose(const std::vector<const Operation*>& candidates, const CommandLine& line) {
    for (const Operation* op : candidates) {
        bool given = true;
        for (const Input& in : op->inputs)
            if (in.required && !line.options.contains(in.option)) given = false;
        if (given) return op;
    }
    return nullptr;
}

QString fill(const Operation& op, const CommandLine& line, Job& job) {
    job.fromCommandLine = true;
    int next = 0;
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Period) {
            job.yearText = line.positional.value(next++);
            job.monthText = line.positional.value(next++);
            if (in.periodCheck)
                if (const QString refused = in.periodCheck(job.yearText, job.monthText); !refused.isEmpty())
                    return refused;
            continue;
        }
        if (in.positional || in.kind == Input::Kind::Path) {
            const QString v = line.positional.value(next++);
            if (in.commandCheck)
                if (const QString refused = in.commandCheck(v); !refused.isEmpty()) return refused;
            job.values.insert(in.key, v);
            continue;
        }
        if (!line.options.contains(in.option)) {
            job.values.insert(in.key, in.initial);
            continue;
        }
        const QString v = line.options.value(in.option);
        if (in.commandCheck)
            if (const QString refused = in.commandCheck(v); !refused.isEmpty()) return refused;
        job.values.insert(in.key, v);
    }
    return QString();
}

bool runSteps(const Operation& op, Job& job) {
    for (const Input& in : op.inputs)
        if (in.left && !in.left(job).done) return false;
    return !op.atOnce || op.atOnce(job).done;
}

bool hold(const Operation& op, Job& job, QString* error) {
    if (op.holds.isEmpty()) return true;
    job.held = Table::open(catalogue::pathOf(job.dir, op.holds), OpenMode::Exclusive, error);
    return job.held.has_value();
}

int positionalCount(const Operation& op) {
    int n = 0;
    for (const Input& in : op.inputs)
        n += in.kind == Input::Kind::Period ? 2 : in.positional || in.kind == Input::Kind::Path ? 1 : 0;
    return n;
}

QString usage(const Operation& op) {
    QStringList words{op.command};
    if (!op.form.isEmpty()) words << op.form;
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Period)
            words << QStringLiteral("YEAR MONTH");
        else if (in.positional || in.kind == Input::Kind::Path)
            words << in.valueName;
    }
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Period || in.positional || in.option.isEmpty()) continue;
        const QString o = QStringLiteral("--%1 %2").arg(in.option, in.valueName);
        words << (in.required ? o : QStringLiteral("[%1]").arg(o));
    }
    if (op.asks) words << QStringLiteral("--yes");
    return words.join(u' ');
}

} // namespace tess::ops

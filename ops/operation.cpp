// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/operation.h"

#include "store/catalogue.h"

#include <algorithm>
#include <deque>

namespace tess::ops {

namespace {

// Declarations live as long as the program; the deque keeps their addresses.
std::deque<Operation>& declared() {
    // Built on first call, so a Declaration constructed during static initialisation of another
    // source file finds the container ready, whatever order the files are initialised in.
    static std::deque<Operation> d;
    return d;
}

std::vector<const Operation*>& index() {
    static std::vector<const Operation*> v;
    return v;
}

} // namespace

// A name that was not loaded and a null entry both give the one shared empty table, so callers get
// a valid reference but cannot tell either case from a table without rows.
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

namespace {
std::map<QString, PaintFn>& painters() {
    static std::map<QString, PaintFn> p;
    return p;
}
} // namespace

// A second registration under the same name replaces the first. Map entries stay where they are,
// so a pointer handed out by painter() remains valid when other names are added.
Painter::Painter(const QString& name, PaintFn paint) { painters()[name] = std::move(paint); }

const PaintFn* painter(const QString& name) {
    auto it = painters().find(name);
    return it == painters().end() ? nullptr : &it->second;
}

// With a duplicate id, the operation declared first is found.
const Operation* find(const QString& id) {
    for (const Operation* op : index())
        if (op->id == id) return op;
    return nullptr;
}

// An empty command finds nothing; otherwise it would match every formless operation declared
// without a subcommand.
std::vector<const Operation*> ofCommand(const QString& command, const QString& form) {
    std::vector<const Operation*> found;
    for (const Operation* op : index())
        if (!command.isEmpty() && op->command == command && op->form == form) found.push_back(op);
    return found;
}

const Operation* choose(const std::vector<const Operation*>& candidates, const CommandLine& line) {
    const Operation* best = nullptr;
    // Starts below zero so that an operation with no required options can still be chosen.
    int bestRequired = -1;
    for (const Operation* op : candidates) {
        int required = 0;
        bool fits = true;
        QStringList takes = op->tolerated;
        for (const Input& in : op->inputs) {
            if (!in.option.isEmpty()) takes << in.option;
            if (!in.required) continue;
            ++required;
            // `required` belongs to inputs with an option name: a positional input marked so would
            // look up the empty name here and rule its operation out.
            if (!line.options.contains(in.option)) fits = false;
        }
        for (auto it = line.options.cbegin(); it != line.options.cend(); ++it)
            if (!takes.contains(it.key())) fits = false;
        // Strictly greater, so the earlier candidate wins a tie. Given --code, an operation
        // requiring it (1) beats one that merely accepts it (0); without --code the first no
        // longer fits and the second is chosen.
        if (fits && required > bestRequired) {
            best = op;
            bestRequired = required;
        }
    }
    return best;
}

// Positional arguments are used up in input order, so the order of `inputs` is part of the
// command's syntax: with a period and then a path, "2024 3 out.xlsx" gives year 2024, month 3 and
// the path. Surplus arguments are not noticed here. After a refusal the job keeps the values
// filled so far.
QString fill(const Operation& op, const CommandLine& line, Job& job) {
    job.fromCommandLine = true;
    qsizetype next = 0;
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Period) {
            job.yearText = line.positional.value(next++);
            job.monthText = line.positional.value(next++);
            if (in.periodCheck)
                if (const QString refused = in.periodCheck(job.yearText, job.monthText); !refused.isEmpty())
                    return refused;
            continue;
        }
        if (in.option.isEmpty()) {
            // Past the end of the list value() gives an empty text, so an optional argument left
            // out is still inserted as empty, and its check, if there is one, must accept that.
            const QString v = line.positional.value(next++);
            if (in.commandCheck)
                if (const QString refused = in.commandCheck(v); !refused.isEmpty()) return refused;
            job.values.insert(in.key, v);
            continue;
        }
        // Tests for null, not for empty: an initial text that is empty but not null still counts
        // as given. Initial values do not go through commandCheck.
        if (!line.options.contains(in.option)) {
            // Left out and without a value of its own: not given (Job::given).
            if (!in.initial.isNull()) job.values.insert(in.key, in.initial);
            continue;
        }
        if (in.kind == Input::Kind::Flag) {
            job.values.insert(in.key, QStringLiteral("1"));
            continue;
        }
        const QString v = line.options.value(in.option);
        if (in.commandCheck)
            if (const QString refused = in.commandCheck(v); !refused.isEmpty()) return refused;
        job.values.insert(in.key, v);
    }
    return QString();
}

// A table without a path lives in memory alone and counts as saved. Off the command line
// `messages` must be set, since a failed save is reported through it.
Outcome saveWork(Job& job) {
    QString e;
    if (job.work().path().isEmpty() || job.work().save(&e)) return Outcome::ok();
    if (job.fromCommandLine)
        job.failure = e;
    else
        job.messages->stopWith(e);
    return Outcome::stopped();
}

// Inputs without a `left` step are passed over. Later steps may rely on what earlier ones put into
// the job, so the first that stops ends the run and `atOnce` is not reached.
bool runSteps(const Operation& op, Job& job) {
    for (const Input& in : op.inputs)
        if (in.left && !in.left(job).done) return false;
    return !op.atOnce || op.atOnce(job).done;
}

// On failure `held` is left empty and the job must not go on; an operation that holds nothing
// succeeds without touching it.
bool hold(const Operation& op, Job& job, QString* error) {
    if (op.holds.isEmpty()) return true;
    job.held = Table::open(catalogue::pathOf(job.dir, op.holds), OpenMode::Exclusive, error);
    return job.held.has_value();
}

// A period, an optional path and an option --code count 2 + 1 + 0 = 3 here, and 2 in
// requiredPositionalCount. Both must agree with the way fill() takes arguments.
int positionalCount(const Operation& op) {
    int n = 0;
    for (const Input& in : op.inputs) n += in.kind == Input::Kind::Period ? 2 : in.option.isEmpty() ? 1 : 0;
    return n;
}

int requiredPositionalCount(const Operation& op) {
    int n = 0;
    for (const Input& in : op.inputs)
        n += in.kind == Input::Kind::Period ? 2 : in.option.isEmpty() && !in.optional ? 1 : 0;
    return n;
}

// An unknown key, or an input without a `left` step, gives ok, so a mistyped key goes unnoticed.
Outcome runStep(const Operation& op, const QString& key, Job& job) {
    for (const Input& in : op.inputs)
        if (in.key == key && in.left) return in.left(job);
    return Outcome::ok();
}

QString usages(const std::vector<const Operation*>& ops, const QString& after) {
    // The forms in the order of their first operation's `usageOrder`.
    std::vector<std::vector<const Operation*>> forms;
    for (const Operation* op : ops) {
        auto same =
            std::find_if(forms.begin(), forms.end(), [&](const auto& f) { return f.front()->form == op->form; });
        // Operations without a form word are never merged with each other; each keeps a usage of
        // its own.
        if (same == forms.end() || op->form.isEmpty())
            forms.push_back({op});
        else
            same->push_back(op);
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](const auto& x, const auto& y) { return x.front()->usageOrder < y.front()->usageOrder; });
    QStringList joined;
    QString lastTail;
    bool lastHasForm = false;
    for (const auto& f : forms) {
        // One operation of the form's options: each once, required when every one requires it.
        Operation merged = *f.front();
        for (std::size_t k = 1; k < f.size(); ++k)
            for (const Input& in : f[k]->inputs) {
                // Positional arguments are not merged: the usage shows those of the form's first
                // operation.
                if (in.option.isEmpty()) continue;
                auto it = std::find_if(merged.inputs.begin(), merged.inputs.end(),
                                       [&](const Input& m) { return m.option == in.option; });
                if (it == merged.inputs.end()) {
                    Input optional = in;
                    // The first operation lacks this option, so the form as a whole cannot require
                    // it.
                    optional.required = false;
                    merged.inputs.push_back(optional);
                } else if (!in.required) {
                    it->required = false;
                }
            }
        // The loop above sees only options the later operations have. One that the first requires
        // and another lacks altogether is still marked required, and is made optional here.
        for (Input& in : merged.inputs) {
            if (in.option.isEmpty() || !in.required) continue;
            for (const Operation* other : f)
                if (std::none_of(other->inputs.begin(), other->inputs.end(),
                                 [&](const Input& o) { return o.option == in.option; }))
                    in.required = false;
        }
        const QString u = usage(merged) + after;
        const bool hasForm = !merged.form.isEmpty();
        // What follows the form word, with its leading blank: " OUT.xlsx" for "export codes
        // OUT.xlsx". The command itself is not compared, so `ops` should all belong to one
        // command.
        const QString tail = hasForm ? u.mid(merged.command.size() + 1 + merged.form.size()) : QString();
        if (!joined.isEmpty() && hasForm && lastHasForm && tail == lastTail) {
            QString& last = joined.last();
            // Inserted just before the common tail: at 21 - 9 = 12 in "export codes OUT.xlsx",
            // giving "export codes|teams OUT.xlsx". `lastTail` stays as it is, so a third such
            // form joins the same entry.
            last.insert(last.size() - tail.size(), u'|' + merged.form);
            continue;
        }
        joined << u;
        lastTail = tail;
        lastHasForm = hasForm;
    }
    return joined.join(QStringLiteral(" | "));
}

std::vector<report::Layout> printLayouts() {
    std::vector<const Operation*> prints;
    for (const Operation* op : index())
        if (op->printLayout) prints.push_back(op);
    std::stable_sort(prints.begin(), prints.end(),
                     [](const Operation* x, const Operation* y) { return x->layoutOrder < y->layoutOrder; });
    std::vector<report::Layout> layouts;
    for (const Operation* op : prints) {
        report::Layout l = op->printLayout();
        // Operations may share a layout; of those with the same name, the first by `layoutOrder`
        // is kept.
        if (std::none_of(layouts.begin(), layouts.end(), [&](const report::Layout& m) { return m.name == l.name; }))
            layouts.push_back(std::move(l));
    }
    return layouts;
}

QString usage(const Operation& op) {
    QStringList words{op.command};
    if (!op.form.isEmpty()) words << op.form;
    // Positional arguments come first, in the order fill() reads them; the options follow in a
    // second pass, wherever they stand among the inputs.
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Period) words << QStringLiteral("YEAR MONTH");
        if ((in.kind == Input::Kind::Text || in.kind == Input::Kind::Path) && in.option.isEmpty())
            words << (in.optional ? QStringLiteral("[%1]").arg(in.valueName) : in.valueName);
    }
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Period || in.option.isEmpty()) continue;
        const QString o = in.kind == Input::Kind::Flag ? QStringLiteral("--%1").arg(in.option)
                                                       : QStringLiteral("--%1 %2").arg(in.option, in.valueName);
        words << (in.required ? o : QStringLiteral("[%1]").arg(o));
    }
    if (op.asks) words << QStringLiteral("--yes");
    return words.join(u' ');
}

} // namespace tess::ops

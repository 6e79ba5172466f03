// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline print: the printed ledgers, code lists and slips written to PDF or sent to a CUPS
// queue, the same pages as the print screens' preview shows. The print tables are built in
// memory; nothing stored changes.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "ops/operation.h"
#include "platform/report/preview.h"
#include "platform/report/render.h"
#include "queries/printing.h"
#include "queries/printjobs.h"
#include "queries/printlayouts.h"
#include "slips/slipprint.h"
#include "store/catalogue.h"
#include "store/ownfiles.h"
#include "store/files.h"
#include "shell/session.h"
#include "store/fields.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>

#include <map>

namespace tess::app {
namespace {

namespace pr = queries::printing;

// The usage: the declared prints' forms, then the layouts' own.
const char* usageText() {
    static const std::string u = [] {
        std::vector<const ops::Operation*> prints;
        for (const ops::Operation* op : ops::all())
            if (op->command == QLatin1String("print")) prints.push_back(op);
        return "[--app-dir DIR] " + ops::usages(prints, QStringLiteral(" TO")).toStdString() +
               " | print layout NAME OUT.json; TO is --pdf OUT.pdf, or --printer [QUEUE] (a CUPS queue; the "
               "default one without a name)";
    }();
    return u.c_str();
}

// The arguments after the report name: positional ones, and the values of --name options.
struct Args {
    QStringList positional; // after the report's name
    QHash<QString, QString> options;
    // The report's options (each with a value) and where the pages go: --pdf OUT.pdf or
    // --printer [QUEUE], one of the two; false after the message and the usage have been printed.
    bool parse(const Invocation& inv, const QStringList& allowed) {
        // The queue's name may be left out, for the default queue: a bare --printer is --printer=.
        Invocation given = inv;
        for (qsizetype i = 0; i < given.args.size(); ++i)
            if (given.args[i] == QLatin1String("--printer") &&
                (i + 1 >= given.args.size() || given.args[i + 1].startsWith(QLatin1String("--"))))
                given.args[i] = QStringLiteral("--printer=");
        CommandArgs a(given, usageText());
        for (const QString& name : allowed) a.option(name, name.toUpper());
        if (!a.parse()) return false;
        for (const QString& name : allowed)
            if (a.isSet(name)) options.insert(name, a.value(name));
        positional = a.positional().mid(1);
        if (options.contains(QStringLiteral("pdf")) == options.contains(QStringLiteral("printer"))) {
            a.usage();
            return false;
        }
        return true;
    }
};

// The data shared by the reports comes from the process-wide session, so the order counts: the
// folder is set first, then the saved variables are restored, and vdwmc is read last. An earlier
// read would give the value from before the restore.
pr::Common common(const AppDir& dir) {
    shell::Session& g = shell::session();
    g.appDir = dir;
    g.restoreVars();
    return {dir.root(), g.vdwmc};
}

// Where the pages go: a PDF file's path, or a printer's queue.
struct Target {
    QString pdf;
    bool printer = false;
    QString queue; // empty: the default queue
};

// The reports into the PDF or to the printer; the layout file's warning (if any) is said first.
int write(const std::vector<const report::Report*>& reports, const QString& warning, const Target& to) {
    if (!warning.isEmpty()) out(warning);
    int pages = 0;
    for (const auto* r : reports) pages += r->pageCount();
    if (to.printer) {
        report::QueueJob job;
        job.queue = to.queue;
        QString error, sentTo;
        if (!report::printToQueue(reports, job, &error, &sentTo)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("%1 页已送往打印机 %2").arg(pages).arg(sentTo));
        return 0;
    }
    const QString& path = to.pdf;
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!report::writePdf(reports, path, &error)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("%1 页，%2 毫秒：%3").arg(pages).arg(clock.elapsed()).arg(path));
    return 0;
}

// A report whose lines come in pieces, the same way.
int write(report::StreamedReport& r, const QString& warning, const Target& to) {
    if (!warning.isEmpty()) out(warning);
    QString error;
    if (to.printer) {
        report::QueueJob job;
        job.queue = to.queue;
        QString sentTo;
        if (!report::printToQueue(r, job, &error, &sentTo)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("%1 页已送往打印机 %2").arg(r.pageCount()).arg(sentTo));
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    if (!report::writePdf(r, to.pdf, &error)) {
        err(error);
        return 1;
    }
    out(QStringLiteral("%1 页，%2 毫秒：%3").arg(r.pageCount()).arg(clock.elapsed()).arg(to.pdf));
    return 0;
}

Target target(const Args& a) {
    Target t;
    t.pdf = a.options.value(QStringLiteral("pdf"));
    t.printer = a.options.contains(QStringLiteral("printer"));
    t.queue = a.options.value(QStringLiteral("printer"));
    return t;
}

// Exit code 1 without a PDF: callers return through here before write is reached, so a file
// already at the path is left as it was.
int nothing() {
    out(pr::nothingToPrintMessage());
    return 1;
}

// `count` positional arguments, YEAR MONTH first: 0 when they will do, else the exit code
// (after the usage or the period message).
int badMonthArgs(const Args& a, int count) {
    if (a.positional.size() != count) return usageError(QString::fromUtf8(usageText()));
    return periodArgs(a.positional[0], a.positional[1]) ? 0 : kBadArguments;
}

// A declared print: its steps over the command line's inputs, then its report; over each value
// an input stands for when it is left out (every team of the month), each on pages of its own.
int printDeclared(const AppDir& dir, const std::vector<const ops::Operation*>& form, const ops::Operation& op,
                  const Args& a) {
    const int positional = ops::positionalCount(op);
    if (positional >= 2) {
        if (const int bad = badMonthArgs(a, positional)) return bad;
    } else if (a.positional.size() != positional) {
        return usageError(QString::fromUtf8(usageText()));
    }
    // An option of the form is checked even where the print chosen does without it.
    for (const ops::Operation* other : form)
        for (const ops::Input& in : other->inputs)
            if (in.commandCheck && a.options.contains(in.option))
                if (const QString refused = in.commandCheck(a.options.value(in.option)); !refused.isEmpty()) {
                    err(refused);
                    return 2;
                }
    const ops::CommandLine line{a.positional, a.options};
    PrintedMessages messages;
    const pr::Common c = common(dir);
    auto newJob = [&] {
        auto j = std::make_unique<ops::Job>();
        j->dir = dir;
        j->messages = &messages;
        j->vdwmc = c.vdwmc;
        ops::fill(op, line, *j);
        if (!op.printTable.isEmpty()) j->table = catalogue::blank(op.printTable);
        return j;
    };
    auto first = newJob();
    if (op.commandRefusal)
        if (const QString refused = op.commandRefusal(*first); !refused.isEmpty()) {
            out(refused);
            return 1;
        }
    // The input the command line left out that stands for several values (every team), if any.
    const ops::Input* over = nullptr;
    QStringList each;
    for (const ops::Input& in : op.inputs) {
        if (!in.eachWhenAbsent || a.options.contains(in.option)) continue;
        QString error;
        const auto values = in.eachWhenAbsent(*first, &error);
        if (!values) {
            err(error);
            return 1;
        }
        over = &in;
        each = *values;
        break;
    }
    // A print too long to hold its print table whole: its pages as its lines come.
    if (op.streamedReport && !over) {
        auto j = newJob();
        for (const QString& name : op.reads) {
            auto t = readTable(dir, name);
            if (!t) return 1;
            j->tables[name] = std::make_shared<const Table>(std::move(*t));
        }
        QString warning, error;
        auto r = op.streamedReport(*j, &warning, &error);
        if (!r) {
            if (!error.isEmpty()) err(error);
            return 1;
        }
        return write(*r, warning, target(a));
    }
    if (!over) each = QStringList{QString()};
    // The reports point into their jobs' tables: the jobs stay until the pages are written.
    std::vector<std::unique_ptr<ops::Job>> jobs;
    std::vector<pr::ReportPtr> reports;
    std::map<QString, std::shared_ptr<const Table>> tables;
    QString warning;
    for (const QString& value : each) {
        auto j = newJob();
        if (op.view) {
            auto t = readTable(dir, op.view->table);
            if (!t) return 1;
            j->table = std::move(*t);
        }
        if (over) {
            j->overEach = true;
            j->values.insert(over->key, value);
        }
        if (!ops::runSteps(op, *j)) return 1;
        if (tables.empty())
            for (const QString& name : op.reads) {
                auto t = readTable(dir, name);
                if (!t) return 1;
                tables[name] = std::make_shared<const Table>(std::move(*t));
            }
        j->tables = tables;
        QString error;
        auto r = op.report(*j, &warning, &error);
        if (!r) {
            if (j->overEach && error.isEmpty()) continue;
            err(error);
            return 1;
        }
        reports.push_back(std::move(r));
        jobs.push_back(std::move(j));
    }
    if (reports.empty()) return nothing();
    std::vector<const report::Report*> list;
    for (const auto& r : reports) list.push_back(r.get());
    return write(list, warning, target(a));
}

// The built-in layout as a file to start an office's own from.
int printLayout(const QStringList& a) {
    if (a.size() != 3) return usageError(QString::fromUtf8(usageText()));
    const std::vector<report::Layout> layouts = ops::printLayouts();
    QStringList names;
    for (const report::Layout& l : layouts) names << l.name;
    for (const report::Layout& l : layouts) {
        if (l.name != a[1]) continue;
        if (const QString own = ownFileRefusal(a[2]); !own.isEmpty()) {
            err(own);
            return 1;
        }
        QFile f(a[2]);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(QJsonDocument(l.toJson()).toJson(QJsonDocument::Indented)) < 0) {
            err(QStringLiteral("无法写入 %1：%2").arg(a[2], f.errorString()));
            return 1;
        }
        out(a[2]);
        return 0;
    }
    err(QStringLiteral("没有名为 %1 的报表格式（%2）").arg(a[1], names.join(QStringLiteral("、"))));
    return 2;
}

int runPrint(const Invocation& inv) {
    const QStringList& a = inv.args;
    if (a.isEmpty()) return usageError(QString::fromUtf8(usageText()));
    if (a[0] == QLatin1String("layout")) {
        CommandArgs layout(inv, usageText());
        if (!layout.parse()) return kUsageError;
        return printLayout(layout.positional());
    }
    Args args;
    const QString kind = a[0];
    QStringList allowed{QStringLiteral("pdf"), QStringLiteral("printer")};
    // The options of the form's declared prints.
    const auto declared = ops::ofCommand(QStringLiteral("print"), kind);
    for (const ops::Operation* op : declared)
        for (const ops::Input& in : op->inputs)
            if (!in.option.isEmpty() && !allowed.contains(in.option)) allowed << in.option;
    if (!args.parse(inv, allowed)) return kUsageError;
    // Fonts and the PDF writer need the GUI layer, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tessaline";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const AppDir dir = inv.appDir();
    // Where the pages go is the command's, not the print's.
    ops::CommandLine line{args.positional, args.options};
    line.options.remove(QStringLiteral("pdf"));
    line.options.remove(QStringLiteral("printer"));
    if (const ops::Operation* op = ops::choose(declared, line)) return printDeclared(dir, declared, *op, args);
    return usageError(QString::fromUtf8(usageText()));
}

} // namespace

// Registered once the declarations are: its usage is theirs.
void registerPrintCommand() { Registration("print", usageText(), runPrint, Access::Reads); }
} // namespace tess::app

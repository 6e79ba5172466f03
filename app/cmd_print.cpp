// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline print: the printed ledgers, code lists and slips written to PDF or sent to a CUPS
// queue, the same pages as the print screens' preview shows. The print tables are built in
// memory; nothing stored changes.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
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

#include <set>

namespace tess::app {
namespace {

namespace pr = queries::printing;

constexpr const char* kUsage =
    "[--app-dir DIR] print slip YEAR MONTH SLIPNO TO | print codes|teams TO | "
    "print ledger YEAR MONTH [--code CODE] [--start PAGE] TO | print summary YEAR MONTH TO | "
    "print team YEAR MONTH [--team N] TO | print layout NAME OUT.json; "
    "TO is --pdf OUT.pdf, or --printer [QUEUE] (a CUPS queue; the default one without a name)";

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
        CommandArgs a(given, kUsage);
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
int write(const pr::ReportPtr& r, const QString& warning, const QString& error, const Target& to) {
    if (!r) {
        err(error);
        return 1;
    }
    return write({r.get()}, warning, to);
}

Target target(const Args& a) {
    Target t;
    t.pdf = a.options.value(QStringLiteral("pdf"));
    t.printer = a.options.contains(QStringLiteral("printer"));
    t.queue = a.options.value(QStringLiteral("printer"));
    return t;
}

int nothing() {
    out(pr::nothingToPrintMessage());
    return 1;
}

// `count` positional arguments, YEAR MONTH first: 0 when they will do, else the exit code
// (after the usage or the period message).
int badMonthArgs(const Args& a, int count) {
    if (a.positional.size() != count) return usageError(QString::fromUtf8(kUsage));
    return periodArgs(a.positional[0], a.positional[1]) ? 0 : kBadArguments;
}

int printSlip(const AppDir& dir, const Args& a) {
    if (const int bad = badMonthArgs(a, 3)) return bad;
    const QString& year = a.positional[0];
    const QString& month = a.positional[1];
    const auto p = Period::fromBoxes(year, month);
    if (!fileExists(dir.data(), p->slipFile())) {
        out(QStringLiteral("%1年%2月的料单文件不存在").arg(year.trimmed(), month.trimmed()));
        return 1;
    }
    auto codes = readTable(dir, u"kmdmku");
    if (!codes) return 1;
    Table wzku = catalogue::blank(u"wzku");
    QString error, warning;
    slips::SlipPrint slip;
    int dyldyh = 0;
    if (!slips::loadSlipMonth(dir, year, month, wzku, &error) ||
        !slips::prepareSlip(wzku, a.positional[2], &slip, &dyldyh, &error)) {
        err(error);
        return 1;
    }
    const pr::Common c = common(dir);
    auto r = slips::slipReport(c.appDir, c.vdwmc, wzku, *codes, slip, a.positional[2],
                               slips::slipPeriodText(year, month), dyldyh, &warning, &error);
    return write(r, warning, error, target(a));
}

int printCodes(const AppDir& dir, const Args& a, bool teams) {
    if (!a.positional.isEmpty()) return usageError(QString::fromUtf8(kUsage));
    auto t = readTable(dir, teams ? u"sgdwku" : u"kmdmku");
    if (!t) return 1;
    QString error, warning;
    auto r = teams ? pr::teamCodesReport(common(dir), *t, &warning, &error)
                   : pr::materialCodesReport(common(dir), *t, &warning, &error);
    return write(r, warning, error, target(a));
}

// Every material's ledger, its lines made a few materials at a time while the pages are drawn.
int printWholeLedger(const AppDir& dir, const QString& year, const QString& month, const Table& dymxzku,
                     const Table& codes, const Args& a) {
    PrintedMessages messages;
    auto lines = pr::wholeLedgerLines(dir, year, month, messages);
    if (!lines) return 1;
    QString error, warning;
    auto r = pr::wholeLedgerReport(common(dir), dymxzku, *lines, codes, year, month, &warning, &error);
    if (!r) {
        err(error);
        return 1;
    }
    if (!warning.isEmpty()) out(warning);
    const Target to = target(a);
    QElapsedTimer clock;
    clock.start();
    QString sentTo;
    if (to.printer ? !report::printToQueue(*r, {to.queue}, &error, &sentTo) : !report::writePdf(*r, to.pdf, &error)) {
        err(error);
        return 1;
    }
    if (to.printer)
        out(QStringLiteral("%1 页已送往打印机 %2").arg(r->pageCount()).arg(sentTo));
    else
        out(QStringLiteral("%1 页，%2 毫秒：%3").arg(r->pageCount()).arg(clock.elapsed()).arg(to.pdf));
    return 0;
}

int printLedger(const AppDir& dir, const Args& a) {
    if (const int bad = badMonthArgs(a, 2)) return bad;
    const QString& year = a.positional[0];
    const QString& month = a.positional[1];
    int start = 1;
    if (a.options.contains(QStringLiteral("start"))) {
        bool ok = false;
        start = a.options.value(QStringLiteral("start")).toInt(&ok);
        if (!ok || start < 1 || start > 9999) {
            err(QStringLiteral("起始页号须为 1 到 9999"));
            return 2;
        }
    }
    PrintedMessages messages;
    if (pr::checkLedgerFiles(dir, year, month, messages) != pr::Outcome::Built) return 1;
    auto codes = readTable(dir, u"kmdmku");
    if (!codes) return 1;
    Table dymxzku = catalogue::blank(u"dymxzku");
    if (!a.options.contains(QStringLiteral("code"))) return printWholeLedger(dir, year, month, dymxzku, *codes, a);
    const pr::Outcome o =
        pr::buildMaterialLedger(dir, year, month, a.options.value(QStringLiteral("code")), dymxzku, messages);
    if (o != pr::Outcome::Built) return 1;
    // The whole ledger always starts at page 1.
    const int yh = a.options.contains(QStringLiteral("code")) ? start - 1 : 0;
    QString error, warning;
    auto r = pr::ledgerReport(common(dir), dymxzku, *codes, year, month, yh, &warning, &error);
    return write(r, warning, error, target(a));
}

int printSummary(const AppDir& dir, const Args& a) {
    if (const int bad = badMonthArgs(a, 2)) return bad;
    const QString& year = a.positional[0];
    const QString& month = a.positional[1];
    auto codes = readTable(dir, u"kmdmku");
    if (!codes) return 1;
    Table yeku = catalogue::blank(u"yeku");
    PrintedMessages messages;
    if (pr::buildSummaryLedger(dir, year, month, yeku, messages) != pr::Outcome::Built) return 1;
    QString error, warning;
    auto r = pr::summaryReport(common(dir), yeku, *codes, pr::summaryTitle(year, month), &warning, &error);
    return write(r, warning, error, target(a));
}

int printTeam(const AppDir& dir, const Args& a) {
    if (const int bad = badMonthArgs(a, 2)) return bad;
    const QString& year = a.positional[0];
    const QString& month = a.positional[1];
    auto codes = readTable(dir, u"kmdmku");
    if (!codes) return 1;
    // One team, or every team of the month's summary file, each on pages of its own.
    QStringList teams;
    if (a.options.contains(QStringLiteral("team"))) {
        teams << a.options.value(QStringLiteral("team"));
    } else if (const QString path = findFile(dir.data(), Period::fromBoxes(year, month)->summaryFile());
               !path.isEmpty()) {
        QString error;
        auto file = Table::open(path, OpenMode::ReadOnly, &error);
        if (!file) {
            err(error);
            return 1;
        }
        std::set<std::int64_t> numbers;
        const int tf = file->fieldIndex(fld::队伍编号);
        for (int r = 0; r < file->rowCount(); ++r)
            if (!file->isDeleted(r)) numbers.insert(file->number(r, tf).rescaled(0).value_or(Decimal()).units());
        for (std::int64_t n : numbers) teams << QString::number(n);
    } else {
        teams << QString(); // the build says the month was not summarised
    }
    PrintedMessages messages;
    const pr::Common c = common(dir);
    std::vector<std::unique_ptr<Table>> tables;
    std::vector<pr::ReportPtr> reports;
    QString warning;
    for (const QString& team : teams) {
        auto hzku = std::make_unique<Table>(catalogue::blank(u"hzku"));
        QString name, error;
        if (pr::buildTeamUsage(dir, year, month, team, *hzku, &name, messages) != pr::Outcome::Built) return 1;
        // Over every team of the month, a team without lines has no pages; a team asked for by
        // number gets its layout run, empty or not, as the print screen does.
        if (hzku->rowCount() == 0 && !a.options.contains(QStringLiteral("team"))) continue;
        auto r = pr::teamUsageReport(c, *hzku, *codes, pr::teamUsageTitle(year, month, name), team, &warning, &error);
        if (!r) {
            err(error);
            return 1;
        }
        reports.push_back(std::move(r));
        tables.push_back(std::move(hzku));
    }
    if (reports.empty()) return nothing();
    std::vector<const report::Report*> list;
    for (const auto& r : reports) list.push_back(r.get());
    return write(list, warning, target(a));
}

// The built-in layout as a file to start an office's own from.
int printLayout(const QStringList& a) {
    if (a.size() != 3) return usageError(QString::fromUtf8(kUsage));
    for (const report::Layout& l : {pr::ledgerLayout(), pr::summaryLayout(), pr::teamUsageLayout(),
                                    pr::materialCodesLayout(), pr::teamCodesLayout(), slips::slipLayout()}) {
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
    err(QStringLiteral("没有名为 %1 的报表格式（明细帐报表、nfsljebb、各队用料、材料编号报表、施工单位报表、dyld1）")
            .arg(a[1]));
    return 2;
}

int runPrint(const Invocation& inv) {
    const QStringList& a = inv.args;
    if (a.isEmpty()) return usageError(QString::fromUtf8(kUsage));
    if (a[0] == QLatin1String("layout")) {
        CommandArgs layout(inv, kUsage);
        if (!layout.parse()) return kUsageError;
        return printLayout(layout.positional());
    }
    Args args;
    const QString kind = a[0];
    QStringList allowed{QStringLiteral("pdf"), QStringLiteral("printer")};
    if (kind == QLatin1String("ledger")) allowed << QStringLiteral("code") << QStringLiteral("start");
    if (kind == QLatin1String("team")) allowed << QStringLiteral("team");
    if (!args.parse(inv, allowed)) return kUsageError;
    // Fonts and the PDF writer need the GUI layer, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tessaline";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const AppDir dir = inv.appDir();
    if (kind == QLatin1String("slip")) return printSlip(dir, args);
    if (kind == QLatin1String("codes")) return printCodes(dir, args, false);
    if (kind == QLatin1String("teams")) return printCodes(dir, args, true);
    if (kind == QLatin1String("ledger")) return printLedger(dir, args);
    if (kind == QLatin1String("summary")) return printSummary(dir, args);
    if (kind == QLatin1String("team")) return printTeam(dir, args);
    return usageError(QString::fromUtf8(kUsage));
}

const Registration printCommand{"print", kUsage, runPrint, Access::Reads};

} // namespace
} // namespace tess::app

// SPDX-License-Identifier: GPL-3.0-or-later
// The printed whole detail ledger: building its print table, writing it as PDF, and laying out
// the preview window's pages (which that window keeps, every page, as a recorded picture).
//
//   bench_print [benchmark flags]
//
// The data set is made once in $TESS_BENCH_DIR (default: tessaline-bench-print in the temp
// folder): the demo at scale 1, its twelve months posted; the ledger up to December is about
// 900 pages. Counters: pages/s, and the process's peak memory (maxrss_MB) after the run.

#include "demo/demo.h"
#include "period/posting.h"
#include "platform/report/preview.h"
#include "platform/report/render.h"
#include "queries/printing.h"
#include "queries/printjobs.h"
#include "store/catalogue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace tess;

namespace {

// Ends the whole process with status 1, so no later benchmark runs on incomplete data.
[[noreturn]] void die(const QString& e) {
    std::fprintf(stderr, "bench_print: %s\n", e.toUtf8().constData());
    std::exit(1);
}

// The function-local static runs the set-up on the first call; later calls return the same folder.
const AppDir& benchDir() {
    static const AppDir dir = [] {
        QString root = qEnvironmentVariable("TESS_BENCH_DIR");
        if (root.isEmpty()) root = QDir(QDir::tempPath()).filePath(QStringLiteral("tessaline-bench-print"));
        AppDir d(root);
        const QString marker = QDir(root).filePath(QStringLiteral("ready"));
        // The marker alone decides whether the data is reused: after a change to the demo data or
        // the posting, delete it or the folder to have the set made again.
        if (QFileInfo::exists(marker)) return d;
        std::fprintf(stderr, "bench_print: making the data set in %s (once)\n", root.toUtf8().constData());
        QString e;
        if (!demo::generate(d, demo::Options{}, &e)) die(e);
        RecordingMessages quiet;
        // Months go in ascending order because each month's balances start from those of the month
        // before.
        for (int m = 1; m <= 12; ++m)
            if (!period::postMonth(d, {2025, m}, quiet)) die(quiet.texts().join(u' '));
        // Written last, so a run that stops during generation or posting leaves no marker and the
        // next run starts over.
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
        return d;
    }();
    return dir;
}

// Members are destroyed in reverse order, so the report goes before the two tables it was made
// from.
struct Ledger {
    Table dymxzku{catalogue::find(u"dymxzku")->fields};
    Table codes;
    queries::printing::ReportPtr report;
};

Ledger& ledger() {
    static Ledger l = [] {
        Ledger x;
        RecordingMessages m;
        if (queries::printing::buildWholeLedger(benchDir(), Period::typed(QStringLiteral("2025"), QStringLiteral("12")),
                                                x.dymxzku, m) != queries::printing::Outcome::Built)
            die(m.texts().join(u' '));
        QString e;
        x.codes = std::move(*Table::open(catalogue::pathOf(benchDir(), u"kmdmku"), OpenMode::ReadOnly, &e));
        return x;
    }();
    // Made from the tables in the static object, not from the lambda's local ones, so the report's
    // sources stay in place until the process ends.
    if (!l.report) {
        QString w, e;
        l.report = queries::printing::ledgerReport({benchDir().root(), QStringLiteral("第一工程处")}, l.dymxzku,
                                                   l.codes, Period{2025, 12}, 0, &w, &e);
        if (!l.report) die(e);
    }
    return l;
}

// Linux gives ru_maxrss in KiB, so 512000 becomes 500. It is a high-water mark for the whole
// process and never falls: a benchmark's figure includes whatever ran before it.
void peak(benchmark::State& state) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxrss_MB"] = double(u.ru_maxrss) / 1024.0;
}

void BM_BuildWholeLedger(benchmark::State& state) {
    Table t(catalogue::find(u"dymxzku")->fields);
    for (auto _ : state) {
        RecordingMessages m;
        queries::printing::buildWholeLedger(benchDir(), Period::typed(QStringLiteral("2025"), QStringLiteral("12")), t,
                                            m);
        benchmark::DoNotOptimize(t.rowCount());
    }
    state.counters["lines"] = t.rowCount();
}

void BM_WritePdf(benchmark::State& state) {
    // Fetched before the loop, so building the ledger and its report stays out of the timing.
    Ledger& l = ledger();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("ledger.pdf"));
    for (auto _ : state) {
        QString e;
        if (!report::writePdf(*l.report, path, &e)) die(e);
    }
    state.counters["pages"] = l.report->pageCount();
    // kIsRate divides by the elapsed time of all iterations, hence the multiplication: 900 pages
    // over 3 iterations count as 2700, and 6 seconds give 450 pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(double(l.report->pageCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
    peak(state);
}

void BM_PreviewPages(benchmark::State& state) {
    Ledger& l = ledger();
    for (auto _ : state) {
        QPrintPreviewDialog* dlg = report::makePreview(*l.report, nullptr);
        dlg->show();
        QApplication::processEvents();
        // Deleted within the timed loop, so each round includes the teardown and only one window's
        // recorded pages are held at a time.
        delete dlg;
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(l.report->pageCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
    peak(state);
}

// Benchmarks run in the order registered here, so the preview's peak memory also covers the PDF
// run unless a filter selects it alone.
BENCHMARK(BM_BuildWholeLedger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewPages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor picks the platform plugin; a value already
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

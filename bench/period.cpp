// SPDX-License-Identifier: GPL-3.0-or-later
// Month-end processing of a large office: posting one month of 200,000 slip lines against
// 50,000 materials with a year detail file already holding over 1,000,000 lines, and the team
// summary of the same month; each next to the file I/O it cannot avoid (loading what it reads,
// saving what it writes). Posting also over a year file of an older layout.
//
//   bench_period [benchmark flags]
//
// The data set is made once in $TESS_BENCH_DIR (default: tessaline-bench-period in the temp
// folder): the demo at scale 125 (50,000 materials, 12 months), January to November posted and
// summarised, December replaced by 200,000 lines.

#include "demo/demo.h"
#include "period/posting.h"
#include "store/catalogue.h"
#include "store/files.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>

using namespace tess;

namespace {

constexpr int kScale = 125;
constexpr int kMonthLines = 200000;
const Period kMonth{2025, 12};

class Quiet : public Messages {
public:
    Answer show(const QString&, BoxKind, const QString&) override { return Answer::Ok; }
};

const AppDir& benchDir() {
    static const AppDir dir = [] {
        QString root = qEnvironmentVariable("TESS_BENCH_DIR");
        if (root.isEmpty()) root = QDir(QDir::tempPath()).filePath(QStringLiteral("tessaline-bench-period"));
        AppDir d(root);
        const QString marker = QDir(root).filePath(QStringLiteral("ready"));
        if (QFileInfo::exists(marker)) return d;
        std::fprintf(stderr, "bench_period: making the data set in %s (once)\n", root.toUtf8().constData());
        QString e;
        demo::Options o;
        o.scale = kScale;
        if (!demo::generate(d, o, &e)) {
            std::fprintf(stderr, "%s\n", e.toUtf8().constData());
            std::exit(1);
        }
        Quiet q;
        for (int m = 1; m <= 11; ++m) {
            if (!period::postMonth(d, {2025, m}, q) || !period::summariseMonth(d, {2025, m}, q)) std::exit(1);
        }
        if (!demo::writeSlipFile(QDir(d.data()).filePath(kMonth.slipFile()), kMonthLines, kScale, &e, 12)) {
            std::fprintf(stderr, "%s\n", e.toUtf8().constData());
            std::exit(1);
        }
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
        return d;
    }();
    return dir;
}

Table load(const QString& path) {
    QString e;
    auto t = Table::open(path, OpenMode::ReadOnly, &e);
    if (!t) {
        std::fprintf(stderr, "%s\n", e.toUtf8().constData());
        std::exit(1);
    }
    return std::move(*t);
}

void peak(benchmark::State& state) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
}

void BM_Post(benchmark::State& state) {
    const AppDir& d = benchDir();
    Quiet q;
    for (auto _ : state) {
        if (!period::postMonth(d, kMonth, q)) state.SkipWithError("posting failed");
    }
    state.counters["detail_lines"] = double(load(findFile(d.data(), kMonth.detailFile())).rowCount());
    peak(state);
}

// The first posting after an upgrade: the year file still in an older layout (without JM and
// fz), so its lines are converted into the working layout on the way. Each round puts the older
// file back first, untimed.
void BM_PostOlderYearFile(benchmark::State& state) {
    const AppDir& d = benchDir();
    const QString older = QDir(d.root()).filePath(QStringLiteral("older-detail.dbf"));
    const QString detailPath = findFile(d.data(), kMonth.detailFile());
    if (!QFileInfo::exists(older)) {
        const Table detail = load(detailPath);
        std::vector<FieldDef> fields;
        for (const FieldDef& f : detail.fieldDefs()) {
            if (f.name.compare(QStringLiteral("JM"), Qt::CaseInsensitive) != 0 &&
                f.name.compare(QStringLiteral("fz"), Qt::CaseInsensitive) != 0)
                fields.push_back(f);
        }
        Table t(fields);
        QString e;
        if (!t.appendFrom(detail, &e) || !t.saveAs(older, &e)) {
            std::fprintf(stderr, "%s\n", e.toUtf8().constData());
            std::exit(1);
        }
    }
    Quiet q;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(detailPath);
        if (!QFile::copy(older, detailPath)) state.SkipWithError("cannot put the older year file in place");
        state.ResumeTiming();
        if (!period::postMonth(d, kMonth, q)) state.SkipWithError("posting failed");
    }
    peak(state);
}

// What posting reads and writes, and nothing else.
void BM_PostFileIO(benchmark::State& state) {
    const AppDir& d = benchDir();
    const QString data = d.data();
    for (auto _ : state) {
        QString e;
        Table prev = load(findFile(data, kMonth.previousBalanceFile()));
        Table slips = load(findFile(data, kMonth.slipFile()));
        Table detail = load(findFile(data, kMonth.detailFile()));
        Table codes = load(catalogue::pathOf(d, u"kmdmku"));
        // The year file already holds this month (the data set is posted), so it is as large as
        // what posting writes; the balance file is the previous month's plus new codes.
        prev.saveAs(QDir(data).filePath(QStringLiteral("io-balance.dbf")), &e);
        detail.saveAs(QDir(data).filePath(QStringLiteral("io-detail.dbf")), &e);
        benchmark::DoNotOptimize(codes.rowCount() + slips.rowCount());
    }
    peak(state);
}

void BM_Summarise(benchmark::State& state) {
    const AppDir& d = benchDir();
    Quiet q;
    for (auto _ : state) {
        if (!period::summariseMonth(d, kMonth, q)) state.SkipWithError("summary failed");
    }
    peak(state);
}

void BM_SummariseFileIO(benchmark::State& state) {
    const AppDir& d = benchDir();
    const QString data = d.data();
    Quiet q;
    // What the summary writes is the month file it makes; make it once, then time its save.
    if (findFile(data, kMonth.summaryFile()).isEmpty() && !period::summariseMonth(d, kMonth, q)) std::exit(1);
    for (auto _ : state) {
        state.PauseTiming();
        Table month = load(findFile(data, kMonth.summaryFile()));
        state.ResumeTiming();
        QString e;
        Table slips = load(findFile(data, kMonth.slipFile()));
        Table prev = load(findFile(data, kMonth.previousSummaryFile()));
        month.saveAs(QDir(data).filePath(QStringLiteral("io-summary.dbf")), &e);
        benchmark::DoNotOptimize(slips.rowCount() + prev.rowCount());
    }
    peak(state);
}

} // namespace

BENCHMARK(BM_PostFileIO)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Post)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostOlderYearFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SummariseFileIO)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Summarise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();

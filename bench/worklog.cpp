// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping a slip screen's edits on disk costs for a month of 200,000 lines: saving the
// whole working table after each cell (as the small code tables do) against logging the
// changed line, and the one-time base written when the month is loaded.
//
//   bench_worklog [benchmark flags]
//
// The folder is $TESS_BENCH_DIR, else tessaline-bench-worklog in the temp folder; it must be
// on a real disk (syncs are what is measured).

#include "demo/demo.h"
#include "slips/slipbook.h"
#include "store/appdir.h"
#include "store/table.h"
#include "store/worklog.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <random>

namespace {

constexpr int kLines = 200000;

QString benchDir() {
    const QString env = qEnvironmentVariable("TESS_BENCH_DIR");
    return env.isEmpty() ? QDir(QDir::tempPath()).filePath(QStringLiteral("tessaline-bench-worklog")) : env;
}

// The working table holding the month, opened as the slip screen opens it.
tess::Table& month() {
    static tess::Table t = [] {
        const QString dir = benchDir();
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QStringLiteral("wzku.dbf"));
        QString e;
        if (!QFileInfo::exists(path) && !tess::demo::writeSlipFile(path, kLines, 100, &e)) {
            std::fprintf(stderr, "%s\n", e.toUtf8().constData());
            std::exit(1);
        }
        auto opened = tess::Table::open(path, tess::OpenMode::Exclusive, &e);
        if (!opened) {
            std::fprintf(stderr, "%s\n", e.toUtf8().constData());
            std::exit(1);
        }
        return std::move(*opened);
    }();
    return t;
}

// One cell typed: the quantity of some line.
void typeOneCell(tess::Table& t, std::mt19937& rng) {
    const int row = int(rng() % std::uint32_t(t.rowCount()));
    t.setNumber(row, t.fieldIndex(u"数量"), tess::Decimal::fromInt(int(rng() % 1000)), nullptr);
}

void BM_SaveWholeTablePerCell(benchmark::State& state) {
    tess::Table& t = month();
    std::mt19937 rng(1);
    for (auto _ : state) {
        typeOneCell(t, rng);
        QString e;
        if (!t.save(&e)) state.SkipWithError(e.toUtf8().constData());
    }
    state.counters["lines"] = t.rowCount();
}

void BM_LogPerCell(benchmark::State& state) {
    tess::Table& t = month();
    tess::WorkLog log(tess::AppDir(benchDir()), QStringLiteral("wzku"));
    QString e;
    if (!log.begin({QStringLiteral("slips.entry"), {2025, 3}}, t, &e)) state.SkipWithError(e.toUtf8().constData());
    std::mt19937 rng(1);
    for (auto _ : state) {
        typeOneCell(t, rng);
        if (!log.flush(t, &e)) state.SkipWithError(e.toUtf8().constData());
    }
    log.end(nullptr);
    state.counters["lines"] = t.rowCount();
}

// Once per loaded month: the base the log starts from.
void BM_BeginOnLoad(benchmark::State& state) {
    tess::Table& t = month();
    tess::WorkLog log(tess::AppDir(benchDir()), QStringLiteral("wzku"));
    for (auto _ : state) {
        QString e;
        if (!log.begin({QStringLiteral("slips.entry"), {2025, 3}}, t, &e)) state.SkipWithError(e.toUtf8().constData());
    }
    log.end(nullptr);
}

// The same, noting what the month file is (its size and checksum), as the slip screens do.
void BM_BeginOnLoadNotingTheMonthFile(benchmark::State& state) {
    tess::Table& t = month();
    const QString dir = benchDir();
    const QString data = QDir(dir).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString file = QDir(data).filePath(QStringLiteral("2025WZ3.dbf"));
    QString e;
    if (!QFileInfo::exists(file) && !t.saveAs(file, &e)) state.SkipWithError(e.toUtf8().constData());
    tess::WorkLog log(tess::AppDir(dir), QStringLiteral("wzku"));
    for (auto _ : state) {
        if (!log.begin({QStringLiteral("slips.entry"), {2025, 3}}, t, &e, file))
            state.SkipWithError(e.toUtf8().constData());
    }
    log.end(nullptr);
}

// For scale: loading the month into the working table, which the base follows.
void BM_LoadMonth(benchmark::State& state) {
    tess::Table& t = month();
    const QString dir = benchDir();
    const QString data = QDir(dir).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString file = QDir(data).filePath(QStringLiteral("2025WZ3.dbf"));
    QString e;
    if (!QFileInfo::exists(file) && !t.saveAs(file, &e)) state.SkipWithError(e.toUtf8().constData());
    tess::Table work = t.emptyCopy();
    for (auto _ : state) {
        if (!tess::slips::loadMonth(tess::AppDir(dir), {2025, 3}, work, &e))
            state.SkipWithError(e.toUtf8().constData());
    }
    state.counters["lines"] = work.rowCount();
}

} // namespace

BENCHMARK(BM_LoadMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveWholeTablePerCell)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LogPerCell)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BeginOnLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BeginOnLoadNotingTheMonthFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();

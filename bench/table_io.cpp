// SPDX-License-Identifier: GPL-3.0-or-later
// Load and save of a month slip file of 1,000,000 lines made by the demo generator.
//
//   bench_table_io [benchmark flags]     the benchmarks (Google Benchmark)
//   bench_table_io --generate [FILE]     make the file (if missing) and print its path
//   bench_table_io --peak-memory [FILE]  load it once; print the rise of peak RSS and the file size
//
// FILE defaults to $TESS_BENCH_FILE, else tessaline-bench/2025WZ3.dbf in the temp folder.

#include "demo/demo.h"
#include "store/table.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLines = 1000000;
constexpr int kScale = 100; // the material codes of a large office

QString defaultFile() {
    const QString env = qEnvironmentVariable("TESS_BENCH_FILE");
    if (!env.isEmpty()) return env;
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tessaline-bench/2025WZ3.dbf"));
}

bool ensureFile(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!tess::demo::writeSlipFile(path, kLines, kScale, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return false;
    }
    return true;
}

const QString& benchFile() {
    static const QString path = [] {
        const QString p = defaultFile();
        if (!ensureFile(p)) std::exit(1);
        return p;
    }();
    return path;
}

// Arg 0: opened for reading only (read in place where it can be); 1: opened to be changed (copied).
void BM_Load(benchmark::State& state) {
    const QString& path = benchFile();
    const auto size = QFileInfo(path).size();
    const bool copied = state.range(0) == 1;
    state.SetLabel(copied ? "copied" : "in place");
    int rows = 0;
    for (auto _ : state) {
        QString error;
        auto t =
            copied ? tess::Table::open(path, tess::OpenMode::ReadOnly, &error) : tess::Table::openInPlace(path, &error);
        if (!t) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        rows = t->rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
    state.counters["rows"] = rows;
}

// saveAs writes beside the target, flushes it to disk and renames it over: the atomic save
// every table write goes through.
void BM_Save(benchmark::State& state) {
    const QString& path = benchFile();
    QString error;
    auto t = tess::Table::open(path, tess::OpenMode::ReadOnly, &error);
    if (!t) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    const QString out = path + QStringLiteral(".saved");
    for (auto _ : state) {
        if (!t->saveAs(out, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * QFileInfo(out).size());
    QFile::remove(out);
}

BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The process's own memory (not file pages), in bytes.
long long anonBytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

int peakMemory(const QString& path) {
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "missing %s (run --generate first)\n", path.toUtf8().constData());
        return 1;
    }
    const long before = maxRssKb();
    const long long anonBefore = anonBytes();
    QString error;
    auto t = tess::Table::open(path, tess::OpenMode::ReadOnly, &error);
    if (!t) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    const long after = maxRssKb();
    std::printf("peak_rss_delta_bytes %lld\nanon_delta_bytes %lld\nfile_bytes %lld\nrows %d\n",
                (long long)(after - before) * 1024, anonBytes() - anonBefore, (long long)QFileInfo(path).size(),
                t->rowCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--generate") == 0 || std::strcmp(argv[1], "--peak-memory") == 0)) {
        const QString path = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : defaultFile();
        if (std::strcmp(argv[1], "--peak-memory") == 0) return peakMemory(path);
        if (!ensureFile(path)) return 1;
        std::printf("%s\n", path.toUtf8().constData());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

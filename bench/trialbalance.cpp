// SPDX-License-Identifier: GPL-3.0-or-later
// The all-slips trial balance over ten years of months: 120 month slip files of 20,000 lines.
//
//   bench_trialbalance [benchmark flags]          (and under `taskset -c 0,1` for two cores)
//
// The data sets are made once below $TESS_BENCH_DIR (default: the temp folder). Most receipts
// are issued at their price in the same month or the next, some in two parts; one receipt in a
// hundred is never issued, as in an office that keeps some stock.
// AllSlips/0: the whole run, reading every file, prices moving every half year (the counter
// left is what is listed at the end). AllSlips/1: the same with prices that never move, so the
// lines carried from month to month grow to a tenth of all. OneMonth: the by-month matching
// of one file. ReadAll: reading the 120 files alone, one after another. ReadMonth: one file.

#include "slips/trialbalance.h"
#include "store/catalogue.h"
#include "store/files.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <random>

using namespace tess;

namespace {

constexpr int kMonths = 120;
constexpr int kLines = 20000;
const Period kFirst{2015, 1};
const Period kLast{2024, 12};

class Quiet : public Messages {
public:
    Answer show(const QString&, BoxKind, const QString&) override { return Answer::Ok; }
};

[[noreturn]] void die(const QString& e) {
    std::fprintf(stderr, "bench_trialbalance: %s\n", e.toUtf8().constData());
    std::exit(1);
}

Period next(const Period& p) { return p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1}; }

struct Planned {
    int code;
    int cents;    // unit price in cents
    int quantity; // in thousandths
    bool receipt;
};

void writeMonth(const AppDir& dir, const Period& p, const std::vector<Planned>& lines) {
    Table t(catalogue::find(u"wzku")->fields);
    t.reserve(int(lines.size()));
    const int fDate = t.fieldIndex(u"日期"), fSlip = t.fieldIndex(u"料单编号"), fSum = t.fieldIndex(u"摘要"),
              fCode = t.fieldIndex(u"材料编号"), fTeam = t.fieldIndex(u"队伍编号"), fDir = t.fieldIndex(u"收支"),
              fPrice = t.fieldIndex(u"单价"), fQty = t.fieldIndex(u"数量"), fAmount = t.fieldIndex(u"金额"),
              fRecv = t.fieldIndex(u"收料人"), fIssue = t.fieldIndex(u"发料人");
    QString e;
    const QDate day(p.year, p.month, 10);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Planned& l = lines[i];
        const int r = t.appendBlank();
        t.setDate(r, fDate, day, &e);
        t.setText(r, fSlip, QStringLiteral("%1").arg(int(i / 5) + 1, 6, 10, QLatin1Char('0')), &e);
        t.setText(r, fSum, l.receipt ? QStringLiteral("购入") : QStringLiteral("领用"), &e);
        t.setText(r, fCode, QStringLiteral("%1").arg(101001 + l.code, 7, 10, QLatin1Char('0')), &e);
        t.setNumber(r, fTeam, Decimal::fromInt(l.receipt ? 0 : 1 + l.code % 20), &e);
        t.setText(r, fDir, l.receipt ? QStringLiteral("收") : QStringLiteral("支"), &e);
        const Decimal price(l.cents, 2), qty(l.quantity, 3);
        t.setNumber(r, fPrice, price, &e);
        t.setNumber(r, fQty, qty, &e);
        t.setNumber(r, fAmount, *Decimal::mulRounded(price, qty, 2), &e);
        t.setText(r, fRecv, QStringLiteral("张三"), &e);
        t.setText(r, fIssue, QStringLiteral("李四"), &e);
    }
    if (!t.saveAs(resolveFile(dir.data(), p.slipFile()), &e)) die(e);
}

// steady: every material keeps its three prices for the ten years, so a receipt never issued
// keeps every other line of its material and price from balancing (the hard case). Otherwise
// prices move every half year, as they do.
AppDir makeDir(bool steady) {
    QString root = qEnvironmentVariable("TESS_BENCH_DIR");
    if (root.isEmpty()) root = QDir::tempPath();
    root = QDir(root).filePath(steady ? QStringLiteral("tessaline-bench-trial-steady")
                                      : QStringLiteral("tessaline-bench-trial"));
    AppDir d(root);
    const QString marker = QDir(root).filePath(QStringLiteral("ready"));
    if (QFileInfo::exists(marker)) return d;
    std::fprintf(stderr, "bench_trialbalance: making the data set in %s (once)\n", root.toUtf8().constData());
    QString e;
    if (!catalogue::init(d, nullptr, &e)) die(e);
    std::mt19937_64 rng(12);
    std::vector<std::vector<Planned>> months(kMonths + 1);
    for (int m = 0; m < kMonths; ++m) {
        auto& here = months[std::size_t(m)];
        auto& later = months[std::size_t(m + 1)];
        while (here.size() < std::size_t(kLines)) {
            const int code = int(rng() % 3000);
            const int cents = 100 + code % 700 + int(rng() % 3) * 5 + (steady ? 0 : 40 * (m / 6));
            const int qty = 1000 * int(1 + rng() % 200) + (rng() % 4 == 0 ? int(rng() % 1000) : 0);
            here.push_back({code, cents, qty, true});
            const int kind = int(rng() % 100);
            if (kind == 0) continue; // never issued
            auto& issued = (kind < 20 && m + 1 < kMonths) ? later : here;
            if (kind % 7 == 0 && qty > 2000) { // issued in two parts
                issued.push_back({code, cents, qty / 2, false});
                issued.push_back({code, cents, qty - qty / 2, false});
            } else {
                issued.push_back({code, cents, qty, false});
            }
        }
        std::shuffle(here.begin(), here.end(), rng);
    }
    Period p = kFirst;
    for (int m = 0; m < kMonths; ++m, p = next(p)) {
        auto lines = months[std::size_t(m)];
        lines.resize(std::size_t(kLines));
        writeMonth(d, p, lines);
    }
    QFile f(marker);
    f.open(QIODevice::WriteOnly);
    return d;
}

const AppDir& benchDir(bool steady = false) {
    static const AppDir moving = makeDir(false);
    if (!steady) return moving;
    static const AppDir still = makeDir(true);
    return still;
}

void BM_AllSlips(benchmark::State& state) {
    const AppDir& dir = benchDir(state.range(0) == 1);
    state.SetLabel(state.range(0) == 1 ? "steady prices" : "prices move");
    Quiet q;
    int left = 0;
    for (auto _ : state) {
        Table wzku(catalogue::find(u"wzku")->fields);
        slips::trialAllMonths(dir, kLast, wzku, q);
        left = wzku.rowCount();
        benchmark::DoNotOptimize(left);
    }
    state.counters["left"] = left;
    state.SetItemsProcessed(state.iterations() * kMonths * kLines);
}
BENCHMARK(BM_AllSlips)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_OneMonth(benchmark::State& state) {
    const AppDir& dir = benchDir();
    Quiet q;
    for (auto _ : state) {
        Table wzku(catalogue::find(u"wzku")->fields);
        slips::trialMonth(dir, Period{2020, 6}, wzku, q);
        benchmark::DoNotOptimize(wzku.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_OneMonth)->Unit(benchmark::kMillisecond);

// Reading the 120 month files one after another, and nothing else: the floor the whole run is
// measured against (a ratio holds on a busy machine where times alone do not).
void BM_ReadAll(benchmark::State& state) {
    const AppDir& dir = benchDir();
    for (auto _ : state) {
        Period p = kFirst;
        for (int m = 0; m < kMonths; ++m, p = next(p)) {
            QString e;
            auto t = Table::open(QDir(dir.data()).filePath(p.slipFile()), OpenMode::ReadOnly, &e);
            benchmark::DoNotOptimize(t->rowCount());
        }
    }
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading one month file, the part of the run that goes on beside the matching.
void BM_ReadMonth(benchmark::State& state) {
    const AppDir& dir = benchDir();
    const QString path = QDir(dir.data()).filePath(Period{2020, 6}.slipFile());
    for (auto _ : state) {
        QString e;
        auto t = Table::open(path, OpenMode::ReadOnly, &e);
        benchmark::DoNotOptimize(t->rowCount());
    }
}
BENCHMARK(BM_ReadMonth)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

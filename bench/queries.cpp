// SPDX-License-Identifier: GPL-3.0-or-later
// The detailed ledger query over a large year, and the spreadsheet export.
//
//   bench_queries [benchmark flags]
//
// The data set is made once in $TESS_BENCH_DIR (default: tessaline-bench-queries in the temp
// folder): the demo's code tables at scale 100 and a year detail file of 1,000,000 lines.
// Load: the year file into the query's table. Filter/<mode>: one filter of each mode applied
// to the grid's row view over all 1,000,000 lines (what the grid does when a box is left).
// BalanceMonth: a month balance file of 50,000 materials loaded as the balance query's code
// tree (made once in the "balance" folder of the data set: the demo at scale 125, January
// posted).
// Export: 200,000 ledger lines through the ledger's export layout into a workbook; the
// counter rows/s is the rate.

#include "demo/demo.h"
#include "period/posting.h"
#include "queries/balance.h"
#include "queries/condition.h"
#include "queries/layouts.h"
#include "queries/ledger.h"
#include "store/catalogue.h"
#include "store/mappedfile.h"
#include "ui/tablemodel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <limits>
#include <map>
#include <optional>

using namespace tess;

namespace {

constexpr int kScale = 100;
constexpr int kYearLines = 1000000;
constexpr int kExportLines = 200000;

class Quiet : public Messages {
public:
    Answer show(const QString& text, BoxKind, const QString&) override {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return Answer::Ok;
    }
};

[[noreturn]] void die(const QString& e) {
    std::fprintf(stderr, "bench_queries: %s\n", e.toUtf8().constData());
    std::exit(1);
}

const AppDir& benchDir() {
    static const AppDir dir = [] {
        QString root = qEnvironmentVariable("TESS_BENCH_DIR");
        if (root.isEmpty()) root = QDir(QDir::tempPath()).filePath(QStringLiteral("tessaline-bench-queries"));
        AppDir d(root);
        const QString marker = QDir(root).filePath(QStringLiteral("ready"));
        if (QFileInfo::exists(marker)) return d;
        std::fprintf(stderr, "bench_queries: making the data set in %s (once)\n", root.toUtf8().constData());
        QString e;
        demo::Options o;
        o.scale = kScale;
        o.months = 1;
        if (!demo::generate(d, o, &e)) die(e);
        // A month slip file of a million lines, as the year detail file (the month stamped).
        const QString slips = QDir(d.data()).filePath(QStringLiteral("big.dbf"));
        if (!demo::writeSlipFile(slips, kYearLines, kScale, &e, 7)) die(e);
        auto lines = Table::open(slips, OpenMode::ReadOnly, &e);
        if (!lines) die(e);
        Table year(catalogue::find(u"wzmxzku")->fields);
        if (!year.appendFrom(*lines, &e)) die(e);
        const int month = year.fieldIndex(u"月份");
        for (int r = 0; r < year.rowCount(); ++r)
            year.setNumber(r, month, Decimal::fromInt(1 + r * 12 / kYearLines), nullptr);
        if (!year.saveAs(QDir(d.data()).filePath(QStringLiteral("2025MXKU.DBF")), &e)) die(e);
        QFile::remove(slips);
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
        return d;
    }();
    return dir;
}

Table loadYearLines(bool copied) {
    const std::uint64_t least = MappedFile::leastSize();
    if (copied) MappedFile::setLeastSize(std::numeric_limits<std::uint64_t>::max());
    Table l(catalogue::find(u"wzmxzku")->fields);
    Quiet q;
    if (!queries::loadLedgerYear(benchDir(), Period{2025}, l, q)) std::exit(1);
    MappedFile::setLeastSize(least);
    return l;
}

// The year as the query holds it: read in place from the file where it can be, or copied.
Table& yearLines(bool copied = false) {
    static Table inPlace = loadYearLines(false);
    if (!copied) return inPlace;
    static Table copy = loadYearLines(true);
    return copy;
}

// Arg 0: as the query loads it (read in place where it can be); 1: copied into memory.
void BM_LoadYear(benchmark::State& state) {
    benchDir();
    Quiet q;
    const std::uint64_t least = MappedFile::leastSize();
    if (state.range(0) == 1) MappedFile::setLeastSize(std::numeric_limits<std::uint64_t>::max());
    state.SetLabel(state.range(0) == 1 ? "copied" : "in place");
    for (auto _ : state) {
        Table l(catalogue::find(u"wzmxzku")->fields);
        if (!queries::loadLedgerYear(benchDir(), Period{2025}, l, q)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(l.rowCount());
    }
    MappedFile::setLeastSize(least);
    state.SetItemsProcessed(state.iterations() * kYearLines);
}
BENCHMARK(BM_LoadYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const AppDir& balanceDir() {
    static const AppDir dir = [] {
        const QString root = QDir(benchDir().root()).filePath(QStringLiteral("balance"));
        AppDir d(root);
        const QString marker = QDir(root).filePath(QStringLiteral("ready"));
        if (QFileInfo::exists(marker)) return d;
        std::fprintf(stderr, "bench_queries: making the balance data set in %s (once)\n", root.toUtf8().constData());
        QString e;
        demo::Options o;
        o.scale = 125;
        o.months = 1;
        if (!demo::generate(d, o, &e)) die(e);
        Quiet q;
        if (!period::postMonth(d, {2025, 1}, q)) std::exit(1);
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
        return d;
    }();
    return dir;
}

// From the month typed to the grid's lines: the query's table filled with the code tree.
void BM_BalanceMonth(benchmark::State& state) {
    const AppDir& d = balanceDir();
    Quiet q;
    Table yeku(catalogue::find(u"yeku")->fields);
    for (auto _ : state) {
        if (queries::loadBalanceMonth(d, {2025, 1}, yeku, q) != queries::LoadOutcome::Loaded)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(yeku.rowCount());
    }
    state.counters["lines"] = double(yeku.rowCount());
}
BENCHMARK(BM_BalanceMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// One filter of each mode, as the grid's row view applies it.
// Second arg 0: over the year read in place; 1: over a copy in memory.
void BM_Filter(benchmark::State& state) {
    Table& t = yearLines(state.range(1) == 1);
    Quiet q;
    using namespace queries::ledger;
    using Make = std::function<Filter()>;
    const std::pair<const char*, Make> modes[] = {
        {"shortCode", [&] { return shortCode(t, QStringLiteral("gj")); }},
        {"code", [&] { return code(t, QStringLiteral("0101")); }},
        {"summary", [&] { return summary(t, QStringLiteral("领用")); }},
        {"quantity", [&] { return quantity(t, QStringLiteral("10")); }},
        {"range", [&] { return quantityRange(t, QStringLiteral("10"), QStringLiteral("20")); }},
        {"amount", [&] { return amount(t, QStringLiteral("1000")); }},
        {"slip", [&] { return slipNumber(t, QStringLiteral("000100")); }},
        {"team", [&] { return team(t, QStringLiteral("3")); }},
        {"date", [&] { return day(t, QDate(2025, 3, 10)); }},
        {"condition",
         [&] { return condition(t, QStringLiteral("数量 >= 10 .AND. 收支 = \"收\" .OR. \"号\" $ 摘要"), q); }},
    };
    const auto& [name, make] = modes[state.range(0)];
    state.SetLabel(std::string(name) + (state.range(1) == 1 ? " copied" : " in place"));
    ui::TableModel model(&t, {ui::Column(QStringLiteral("材料编号"), QStringLiteral("材料编号"))});
    ui::RowView view(&model);
    std::size_t shown = 0;
    for (auto _ : state) {
        const Filter f = make();
        if (!f) {
            state.SkipWithError("guard not met");
            break;
        }
        view.setFilter(*f);
        shown = view.rows().size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
    state.SetItemsProcessed(state.iterations() * t.rowCount());
}
BENCHMARK(BM_Filter)->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
    Table& t = yearLines();
    QString e;
    auto codes = Table::open(catalogue::pathOf(benchDir(), u"kmdmku"), OpenMode::ReadOnly, &e);
    auto teams = Table::open(catalogue::pathOf(benchDir(), u"sgdwku"), OpenMode::ReadOnly, &e);
    if (!codes || !teams) die(e);
    auto layout = queries::bindLayout(queries::Layout::Ledger, t, {{"kmdmku", &*codes}, {"sgdwku", &*teams}}, &e);
    if (!layout) die(e);
    std::vector<int> rows(kExportLines);
    for (int i = 0; i < kExportLines; ++i) rows[std::size_t(i)] = i * (kYearLines / kExportLines);
    const QString out = QDir(benchDir().root()).filePath(QStringLiteral("export.xlsx"));
    for (auto _ : state) {
        queries::ExportResult res;
        if (!queries::exportRows(*layout, t, rows, out, &e, &res)) state.SkipWithError(e.toUtf8().constData());
        benchmark::DoNotOptimize(res.records);
    }
    state.counters["rows/s"] = benchmark::Counter(double(kExportLines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sheets"] = double((kExportLines + 65534) / 65535);
    QFile::remove(out);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every export layout over 200,000 rows of its main table (values made up per field type,
// keys that find their related records), against the demo's code tables.
void BM_ExportLayout(benchmark::State& state) {
    const queries::LayoutSpec& spec = queries::layoutSpecs()[std::size_t(state.range(0))];
    state.SetLabel(spec.caption.toStdString());
    QString e;
    std::map<QString, std::optional<Table>> related;
    std::map<QString, const Table*> bound;
    for (const queries::RelationSpec& r : spec.relations) {
        auto& t = related[r.table];
        if (!t) t = Table::open(catalogue::pathOf(benchDir(), QStringView(r.table)), OpenMode::ReadOnly, &e);
        if (!t) die(e);
        bound[r.table] = &*t;
    }
    Table main(catalogue::find(QStringView(spec.mainTable))->fields);
    const Table* codes = bound.count(QStringLiteral("kmdmku")) ? bound[QStringLiteral("kmdmku")] : nullptr;
    main.appendBlank(kExportLines);
    for (int f = 0; f < main.fieldCount(); ++f) {
        const Field& fd = main.fields()[std::size_t(f)];
        for (int r = 0; r < kExportLines; ++r) {
            QString v;
            switch (fd.type) {
            case FieldType::Char:
                // Codes from the code table; other text at most half the width (GBK's two bytes).
                if (codes && fd.name == QStringLiteral("材料编号"))
                    v = codes->text(r % codes->rowCount(), 0);
                else
                    v = QStringLiteral("领用%1").arg(r % 977).left(std::max(1, fd.width / 2));
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                v = fd.decimals ? QStringLiteral("%1.%2").arg(r % 991).arg(r % 10) : QString::number(r % 9 + 1);
                break;
            case FieldType::Date:
                v = QStringLiteral("2025-%1-%2").arg(1 + r % 12).arg(1 + r % 28);
                break;
            case FieldType::Logical:
                v = r % 2 ? QStringLiteral("T") : QStringLiteral("F");
                break;
            }
            main.setFromText(r, f, v, nullptr);
        }
    }
    auto layout = queries::bindLayout(spec, main, bound, &e);
    if (!layout) die(e);
    const QString out = QDir(benchDir().root()).filePath(QStringLiteral("layout.xlsx"));
    for (auto _ : state) {
        queries::ExportResult res;
        if (!queries::exportRows(*layout, main, queries::allRows(main), out, &e, &res))
            state.SkipWithError(e.toUtf8().constData());
        benchmark::DoNotOptimize(res.records);
    }
    state.counters["rows/s"] = benchmark::Counter(double(kExportLines), benchmark::Counter::kIsIterationInvariantRate);
    QFile::remove(out);
}
BENCHMARK(BM_ExportLayout)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();

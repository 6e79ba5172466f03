// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline chart: the consumption charts as PNG pictures, without a display; the same
// pictures the chart window's "导出图片" writes.

#include "app/args.h"
#include "app/commands.h"
#include "platform/chart/chart.h"
#include "queries/screens/chartwindow.h"
#include "queries/usagecharts.h"

#include <QApplication>

namespace tess::app {
namespace {

// Reads a form word and its arguments into a ChartRequest, has the figures worked out and paints
// them into a PNG file. The arguments are checked before inv.appDir() is called, so a mistake in
// them ends with code 2 before the folder comes into play. Figures that are missing or a picture
// that can't be saved end with 1.
constexpr const char* kUsage =
    "[--app-dir DIR] chart team-usage YEAR MONTH [--class PREFIX] --png OUT.png | chart class YEAR PREFIX --png OUT.png"
    " | chart team YEAR TEAM [--class PREFIX] --png OUT.png | chart receipts YEAR [--class PREFIX] --png OUT.png";

int runChart(const Invocation& inv) {
    CommandArgs a(inv, kUsage);
    a.option(QStringLiteral("png"), QStringLiteral("OUT.png"))
        .option(QStringLiteral("class"), QStringLiteral("PREFIX"));
    if (!a.parse()) return kUsageError;
    const QString png = a.value(QStringLiteral("png")), prefix = a.value(QStringLiteral("class"));
    // The class form takes its prefix as a positional argument, so --class beside it is a usage
    // error, even with an empty value.
    const bool prefixGiven = a.isSet(QStringLiteral("class"));
    if (png.isEmpty() || a.size() < 2) return a.usage();
    queries::ChartRequest r;
    const QString what = a[0];
    // The count includes the form word: "receipts 2025" is 2, "team-usage 2025 3" is 3. An unknown
    // word is held to 3 as well and refused by the chain below.
    const int wanted = what == QLatin1String("receipts") ? 2 : 3;
    if (a.size() != wanted) return a.usage();
    if (what == QLatin1String("team-usage"))
        r.kind = queries::ChartKind::TeamIssues;
    else if (what == QLatin1String("class") && !prefixGiven)
        r.kind = queries::ChartKind::ClassMonthly;
    else if (what == QLatin1String("team"))
        r.kind = queries::ChartKind::TeamMonthly;
    else if (what == QLatin1String("receipts"))
        r.kind = queries::ChartKind::ReceiptsIssues;
    else
        return a.usage();

    // The month is a fixed 1, so only the year can make this fail; the month of the result is not
    // used.
    const auto year = Period::fromBoxes(a[1], QStringLiteral("1"));
    if (!year) {
        err(QStringLiteral("年份须为 2000 年以后的四位数"));
        return 2;
    }
    r.year = year->year;
    r.prefix = prefix;
    switch (r.kind) {
    case queries::ChartKind::TeamIssues:
        r.month = Period::monthValue(a[2]);
        if (r.month < 1 || r.month > 12) {
            err(QStringLiteral("月份须为 1 到 12"));
            return 2;
        }
        break;
    case queries::ChartKind::ClassMonthly:
        r.prefix = a[2];
        break;
    case queries::ChartKind::TeamMonthly: {
        bool ok = false;
        r.team = a[2].trimmed().toInt(&ok);
        if (!ok || r.team < 1 || r.team > 99) {
            err(QStringLiteral("队伍编号须为 1 到 99"));
            return 2;
        }
        break;
    }
    case queries::ChartKind::ReceiptsIssues:
        break;
    }
    // By now the class form's positional prefix has replaced the option's value, so one check
    // covers both sources.
    if (auto bad = queries::classPrefixError(r.prefix, r.kind == queries::ChartKind::ClassMonthly)) {
        err(*bad);
        return 2;
    }

    const queries::ChartFigures figures = queries::chartFigures(inv.appDir(), r);
    if (!figures.missing.isEmpty()) {
        out(figures.missing);
        return 1;
    }
    // Pictures never need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, which must stay valid as long as it lives,
    // hence the static storage. The platform variable has to be set before it is constructed.
    static int argc = 1;
    static char name[] = "tessaline";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QString error;
    if (!chart::savePng(queries::chartData(figures), png, chart::defaultPictureSize(), &error)) {
        err(error);
        return 1;
    }
    out(figures.title);
    if (!figures.note.isEmpty()) out(figures.note);
    out(png);
    return 0;
}

const Registration reg{"chart", kUsage, runChart};

} // namespace
} // namespace tess::app

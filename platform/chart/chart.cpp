// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/chart/chart.h"
#include "store/ownfiles.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QStackedLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tess::chart {

namespace {

// The series' colours: distinct, and readable when printed in grey.
const QColor kColours[] = {QColor(0x2f, 0x6f, 0xb5), QColor(0xd9, 0x6b, 0x1f), QColor(0x3a, 0x9a, 0x4a),
                           QColor(0x9b, 0x3b, 0x9e), QColor(0x88, 0x88, 0x88)};

// Scales the application font. pointSizeF is -1 for a font whose size was set in pixels, so the
// floor of 9 keeps setPointSizeF from getting a negative size, and it also lifts very small fonts:
// 8 pt at scale 1.5 gives 13.5 pt.
QFont sized(double scale, bool bold = false) {
    QFont f = QApplication::font();
    f.setPointSizeF(std::max(9.0, f.pointSizeF()) * scale);
    f.setBold(bold);
    return f;
}

// A value axis from 0 (or below, for returns) to a round top, labelled with separators.
QValueAxis* valueAxis(const ChartData& d) {
    // Both limits start at 0, so zero stays on the axis even when every figure lies on one side of
    // it, and bars grow from a visible baseline.
    double lo = 0, hi = 0;
    for (const Series& s : d.series)
        for (const auto& v : s.values)
            if (v) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
    // Holds only when there are no values or all are 0. Without a span the logarithm below would
    // be taken of 0; with hi at 1 the axis runs from 0 to 1 in steps of 0.2.
    if (hi <= lo) hi = lo + 1;
    // Steps of 1, 2 or 5 times a power of ten, five or so of them.
    const double raw = (hi - lo) / 5;
    // The largest power of ten not above raw, so one of the multipliers below fits. For figures up
    // to 870, raw is 174 and mag 100; 1 × 100 is too small, 2 × 100 is enough, and the step is
    // 200.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * mag) {
            step = m * mag;
            break;
        }
    // Both ends move outwards to whole steps, so no figure falls outside the axis: 870 with step
    // 200 gives a top of 1000, and a lowest value of -30 gives a bottom of -200.
    const double top = std::ceil(hi / step) * step, bottom = std::floor(lo / step) * step;
    auto* axis = new QValueAxis;
    axis->setRange(bottom, top);
    // Ticks count both ends, hence one more than the number of steps: 0 to 1000 by 200 needs 6.
    // Rounding absorbs the floating point error of the division, which a plain cast could turn
    // into one tick too few.
    axis->setTickCount(int(std::lround((top - bottom) / step)) + 1);
    // Thousands separators come from the chart's locale (localizeNumbers).
    axis->setLabelFormat(step < 1 ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
    axis->setLabelsFont(sized(1.0));
    if (!d.valueTitle.isEmpty()) {
        axis->setTitleText(d.valueTitle);
        axis->setTitleFont(sized(1.0));
    }
    return axis;
}

// The colours repeat once they run out: a sixth series gets the first one's again. The last
// colour, grey, also marks the muted bar.
QColor colour(std::size_t i) { return kColours[i % std::size(kColours)]; }

} // namespace

// The locale is named outright, so the grouping does not depend on the system's settings.
QString amountLabel(double value, int decimals) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(value, 'f', decimals);
}

// The caller must delete the chart or hand it to a view. In each kind, series and axes are added
// to the chart before they are attached to each other, because Qt refuses to attach an axis to a
// series that is in no chart.
QChart* makeChart(const ChartData& d) {
    auto* chart = new QChart;
    chart->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    chart->setLocalizeNumbers(true);
    // A note turns the title into rich text, so both parts are escaped; otherwise a < or & in them
    // would be read as markup.
    chart->setTitle(d.note.isEmpty()
                        ? d.title
                        : QStringLiteral("%1<br><span style='font-size:small; font-weight:normal'>%2</span>")
                              .arg(d.title.toHtmlEscaped(), d.note.toHtmlEscaped()));
    chart->setTitleFont(sized(1.5, true));
    // render() takes its picture right after showing the chart, and an animation could be caught
    // halfway.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setFont(sized(1.0));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // With one series the title says enough. The count is of the data's series, not the chart's,
    // since Lines may add several chart series for one of them.
    chart->legend()->setVisible(d.series.size() > 1);
    chart->setMargins(QMargins(12, 8, 24, 8));

    switch (d.kind) {
    case Kind::HorizontalBars: {
        auto* series = new QHorizontalBarSeries;
        QStringList labels;
        const Series empty;
        // Data without any series still gets its category labels, each with a zero bar.
        const Series& s = d.series.empty() ? empty : d.series.front();
        auto* set = new QBarSet(s.name);
        set->setColor(colour(0));
        set->setBorderColor(colour(0));
        // Drawn bottom up: reversed, so the first category is at the top. Each label carries
        // its amount, which Qt's own bar labels could only print without separators.
        for (int i = int(d.categories.size()) - 1; i >= 0; --i) {
            // The values may be fewer than the categories. A missing one is drawn as 0, but its
            // label has no amount, which tells it from a real zero.
            const std::optional<double> v = std::size_t(i) < s.values.size() ? s.values[std::size_t(i)] : std::nullopt;
            set->append(v.value_or(0));
            labels << QStringLiteral("%1  %2").arg(d.categories[i], v ? amountLabel(*v) : QString());
        }
        if (d.mutedCategory >= 0 && d.mutedCategory < d.categories.size()) {
            set->setSelectedColor(kColours[std::size(kColours) - 1]);
            // A set has one colour for all its bars, so the single grey bar is made by selecting
            // it. The index is mirrored like the bars: of 5 categories, number 4 is bar 0, at the
            // bottom.
            set->selectBar(int(d.categories.size()) - 1 - d.mutedCategory);
        }
        series->append(set);
        series->setBarWidth(0.7);
        chart->addSeries(series);
        auto* names = new QBarCategoryAxis;
        names->append(labels);
        names->setLabelsFont(sized(1.0));
        names->setGridLineVisible(false);
        chart->addAxis(names, Qt::AlignLeft);
        series->attachAxis(names);
        QValueAxis* values = valueAxis(d);
        chart->addAxis(values, Qt::AlignBottom);
        series->attachAxis(values);
        break;
    }
    case Kind::GroupedBars: {
        auto* series = new QBarSeries;
        for (std::size_t k = 0; k < d.series.size(); ++k) {
            auto* set = new QBarSet(d.series[k].name);
            set->setColor(colour(k));
            set->setBorderColor(colour(k));
            for (int i = 0; i < d.categories.size(); ++i) {
                const auto& vals = d.series[k].values;
                // Each set needs a bar for every category to stay aligned with the labels, so
                // missing values are filled in as 0.
                set->append(std::size_t(i) < vals.size() ? vals[std::size_t(i)].value_or(0) : 0);
            }
            series->append(set);
        }
        series->setBarWidth(0.8);
        chart->addSeries(series);
        auto* months = new QBarCategoryAxis;
        // Qt's category axes drop a repeated label, so the categories have to be distinct for bars
        // and labels to match.
        months->append(d.categories);
        months->setLabelsFont(sized(1.0));
        months->setGridLineVisible(false);
        chart->addAxis(months, Qt::AlignBottom);
        series->attachAxis(months);
        QValueAxis* values = valueAxis(d);
        chart->addAxis(values, Qt::AlignLeft);
        series->attachAxis(values);
        break;
    }
    case Kind::Lines: {
        // Categories at 1, 2, … on a category axis, so a missing month leaves a gap in the
        // points but keeps its label.
        auto* axis = new QCategoryAxis;
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        for (int i = 0; i < d.categories.size(); ++i) axis->append(d.categories[i], i + 1);
        // Half a category of room at each side keeps the first and last points off the frame: 12
        // months run from 0.5 to 12.5.
        axis->setRange(0.5, d.categories.size() + 0.5);
        axis->setLabelsFont(sized(1.0));
        axis->setGridLineVisible(false);
        chart->addAxis(axis, Qt::AlignBottom);
        QValueAxis* values = valueAxis(d);
        chart->addAxis(values, Qt::AlignLeft);
        for (std::size_t k = 0; k < d.series.size(); ++k) {
            // One line per run of values: a missing month breaks the line instead of being
            // bridged as if its figure lay between its neighbours'.
            QPen pen(colour(k));
            pen.setWidthF(2.5);
            QLineSeries* line = nullptr;
            bool first = true;
            const auto& vals = d.series[k].values;
            // Goes one step past the end on purpose: that last pass adds the run still open. The
            // values 10, 12, missing, 9 give two lines, one through positions 1 and 2 and one with
            // a single point at 4.
            for (std::size_t i = 0; i <= vals.size(); ++i) {
                if (i < vals.size() && vals[i]) {
                    if (!line) {
                        line = new QLineSeries;
                        line->setName(d.series[k].name);
                        line->setPen(pen);
                        // Visible points are needed for a run of one value, which has no line to
                        // show.
                        line->setPointsVisible(true);
                        line->setMarkerSize(8);
                    }
                    line->append(double(i + 1), *vals[i]);
                    continue;
                }
                if (!line) continue;
                chart->addSeries(line);
                line->attachAxis(axis);
                line->attachAxis(values);
                // The series appears once in the legend.
                if (!first)
                    for (QLegendMarker* m : chart->legend()->markers(line)) m->setVisible(false);
                first = false;
                line = nullptr;
            }
        }
        break;
    }
    }
    return chart;
}

// The view takes the chart into its scene, so the chart is freed with the view on return.
QImage render(const ChartData& data, QSize size) {
    QChartView view(makeChart(data));
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    // The view has to be shown to be laid out at its size, and this attribute keeps the window off
    // the screen meanwhile. The events processed below let the layout finish before the picture is
    // painted.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QApplication::processEvents();
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    view.render(&p);
    return img;
}

// Refuses the path before drawing anything when ownFileRefusal returns a text, and passes that
// text on. The error pointer may be null. The format is PNG whatever the file's extension.
bool savePng(const ChartData& data, const QString& path, QSize size, QString* error) {
    if (const QString own = ownFileRefusal(path); !own.isEmpty()) {
        if (error) *error = own;
        return false;
    }
    const QImage img = render(data, size);
    if (img.isNull() || !img.save(path, "PNG")) {
        if (error) *error = QStringLiteral("无法写入图片文件 %1").arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    return true;
}

// The first widget added to the stack is the current one, so the panel shows a blank chart view
// until setData is called.
ChartPanel::ChartPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartPanel"));
    stack_ = new QStackedLayout(this);
    view_ = new QChartView(this);
    view_->setObjectName(QStringLiteral("chartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("chartEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(sized(1.5));
    stack_->addWidget(view_);
    stack_->addWidget(empty_);
}

void ChartPanel::setData(const ChartData& data) {
    data_ = data;
    // The previous chart stays in the hidden view until the next data that can be drawn replaces
    // it.
    if (!data.empty.isEmpty()) {
        empty_->setText(data.title.isEmpty() ? data.empty : data.title + QStringLiteral("\n\n") + data.empty);
        stack_->setCurrentWidget(empty_);
        return;
    }
    // Even the first time there is an old chart, since QChartView creates an empty one for itself.
    // It may be deleted only after setChart has taken it out of the view.
    QChart* old = view_->chart();
    view_->setChart(makeChart(data));
    delete old; // setChart leaves the old chart to us
    stack_->setCurrentWidget(view_);
}

} // namespace tess::chart

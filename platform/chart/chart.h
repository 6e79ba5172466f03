// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Charts drawn with Qt Charts: a plain description of what to draw (bars across, bars side by
// side, lines), a widget that shows it, and a picture of it for a PNG file. Amounts are labelled
// with thousands separators; the labels are Chinese as the caller gives them.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;

class QChart;
class QChartView;

namespace tess::chart {

enum class Kind {
    HorizontalBars, // one series, one bar per category, the first category at the top
    GroupedBars,    // several series side by side per category
    Lines,          // one line per series; missing values leave their point out
};

struct Series {
    QString name;
    std::vector<std::optional<double>> values; // one per category
};

struct ChartData {
    Kind kind = Kind::HorizontalBars;
    QString title;
    QString note;       // a smaller line under the title
    QString valueTitle; // the value axis' title
    QStringList categories;
    std::vector<Series> series;
    QString empty;          // when not empty: nothing to draw, this text is shown instead
    int mutedCategory = -1; // a bar drawn in grey (a sum of the rest), HorizontalBars only
};

// "1,234,567.89"
QString amountLabel(double value, int decimals = 2);

// A new chart of the data; the caller owns it.
QChart* makeChart(const ChartData& data);

// The picture of the chart at `size` (needs a GUI application; the offscreen platform will do).
QImage render(const ChartData& data, QSize size);
bool savePng(const ChartData& data, const QString& path, QSize size, QString* error);

// The size pictures are written at: readable on a 1366×768 screen.
inline QSize defaultPictureSize() { return {1280, 720}; }

// Shows one chart, or the text of an empty one.
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartPanel(QWidget* parent = nullptr);
    void setData(const ChartData& data);
    const ChartData& data() const { return data_; }
    // The text shown for an empty chart (objectName "chartEmpty").
    QLabel* emptyLabel() const { return empty_; }
    QChartView* view() const { return view_; }

private:
    ChartData data_;
    QStackedLayout* stack_;
    QChartView* view_;
    QLabel* empty_;
};

} // namespace tess::chart

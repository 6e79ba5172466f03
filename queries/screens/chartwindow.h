// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The consumption chart window: this month's issues by team, a year's issues of a material
// class or of a team month by month, receipts against issues per month. A screen opens it
// over itself with one call:
//
//     queries::openConsumptionCharts(this, dir, {queries::ChartKind::TeamIssues, 2025, 3});
//
// It reads the balance and summary files and writes nothing but the pictures the user saves.

#include "platform/chart/chart.h"
#include "queries/usagecharts.h"
#include "store/appdir.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tess::queries {

// What the chart library draws for a set of figures.
chart::ChartData chartData(const ChartFigures& figures);

class ChartWindow : public QDialog {
    Q_OBJECT
public:
    ChartWindow(const AppDir& dir, const ChartRequest& request, QWidget* parent = nullptr);

    // The request the controls hold now (year, month and team boxes read as numbers).
    ChartRequest request() const;
    void setRequest(const ChartRequest& request);
    chart::ChartPanel* panel() const { return panel_; }
    // Writes the chart shown as a PNG picture; false with a message when it cannot.
    bool savePicture(const QString& path, QString* error);

private:
    void refresh();
    void arrange();
    void saveChosen();

    AppDir dir_;
    QComboBox* kind_;   // objectName "chartKind"
    QLineEdit* year_;   // "chartYear"
    QLineEdit* month_;  // "chartMonth"
    QLineEdit* prefix_; // "chartPrefix"
    QLineEdit* team_;   // "chartTeam"
    QLabel* monthLabel_;
    QLabel* teamLabel_;
    chart::ChartPanel* panel_;
};

// Opens the chart window over `parent`; it closes with it. Returns the window.
ChartWindow* openConsumptionCharts(QWidget* parent, const AppDir& dir, const ChartRequest& request);

// Where "导出图片" writes: asks with a save dialog by default; tests replace it. An empty
// answer saves nothing.
using PicturePathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
void setPicturePathChooser(PicturePathChooser chooser);

} // namespace tess::queries

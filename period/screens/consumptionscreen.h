// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The consumption report screen "统计消耗报表": a year and a month; leaving the month box
// computes the report into wzbb (held for sole use while the screen is open), and
// "输出报表到EXCEL" writes the month last computed to a workbook. "图表" opens the
// consumption charts for that month.

#include "store/appdir.h"
#include "store/period.h"
#include "store/table.h"
#include "ui/screen.h"

#include <optional>

class QLabel;
class QPushButton;

namespace tess::ui {
class YearMonthBoxes;
}

namespace tess::period {

class ConsumptionScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit ConsumptionScreen(QWidget* parent = nullptr);

    QLabel* statusLine() const { return status_; } // objectName "statusLine"
    ui::YearMonthBoxes* boxes() const { return boxes_; }
    const Table& report() const { return wzbb_; }
    int teamColumns() const { return teamColumns_; }
    // What leaving the month box does for a valid month.
    void compute(const Period& p);

protected:
    void closeTables() override;

private:
    void exportReport();
    void openCharts();

    AppDir dir_;
    Table wzbb_;
    Table kmdmku_;
    Table sgdwku_;
    ui::YearMonthBoxes* boxes_;
    QLabel* status_;
    // The month last computed, with its boxes' texts for the title; nullopt: nothing to export.
    std::optional<Period> computed_;
    QString yearText_, monthText_;
    int teamColumns_ = 0;
    bool running_ = false;
};

} // namespace tess::period

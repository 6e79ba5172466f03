// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Payment entry "付款录入": the payments of one period in an entry grid over hysfkku. The
// period is chosen once; every edit goes into the table and is saved as the cursor moves on;
// "结束" drops the rows without an amount (of every period) and the marked rows for good.

#include "store/appdir.h"
#include "store/period.h"
#include "store/table.h"
#include "ui/screen.h"

#include <QDate>

#include <optional>
#include <utility>

class QPushButton;

namespace tess::ui {
class DisplayModeBox;
class EntryGrid;
class HintLine;
class YearMonthBoxes;
} // namespace tess::ui

namespace tess::payments {

class PaymentEntryScreen : public ui::Screen {
    Q_OBJECT
public:
    // Grid columns.
    enum Col { cDate, cSupplier, cName, cShortCode, cMethod, cAmount };

    // Opens hysfkku for sole use; nullptr (after saying why) when it cannot be had.
    static PaymentEntryScreen* make(const AppDir& dir);

    ui::YearMonthBoxes* boxes() const { return boxes_; }
    ui::EntryGrid* grid() const { return grid_; }
    tess::Table& payments() { return pays_; }
    std::optional<Period> period() const { return period_; }

    // What leaving the month box with a valid month does.
    void acceptPeriod(const Period& p);
    void insertRow();
    void deleteRow();
    void restoreRow();
    // "结束": the purge, a last save, and the screen closes (stays open when the save fails).
    void finish();

protected:
    void closeTables() override;

private:
    PaymentEntryScreen(const AppDir& dir, Table pays);
    QString supplierField(int row, const QString& field) const;
    void arrive(int row, int col);
    void leave(int fromRow, int fromCol, int toRow, int toCol);
    void checkDate(int row);
    bool supplierKnown(int row);
    void pickSupplier(int row);
    void stamp(int row);
    void persist();

    AppDir dir_;
    Table pays_;
    Table hysbmku_;
    std::optional<Period> period_;
    std::pair<int, QDate> dateBefore_{-1, QDate()}; // the date a row had when its date cell was entered
    bool lookupOn_ = true;
    bool tablesOpen_ = true;
    ui::YearMonthBoxes* boxes_;
    ui::EntryGrid* grid_;
    ui::DisplayModeBox* display_;
    ui::HintLine* hint_;
    QPushButton *insert_, *delete_, *restore_, *end_;
};

} // namespace tess::payments

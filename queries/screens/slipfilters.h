// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the slip-line query screens share (the materials store query and the two trial balance
// screens): their tables, and the nine filter modes over slip lines.

#include "store/appdir.h"
#include "store/period.h"
#include "store/table.h"
#include "ui/queryscreen.h"

namespace tess::ui {
class YearMonthBoxes;
}

namespace tess::queries {

// A code table for reading; an empty one of the catalogue's structure when it cannot be opened.
Table readCodeTable(const AppDir& dir, const char16_t* name);

// A working table held for sole use while a screen is open, emptied at both ends.
class WorkTable {
public:
    WorkTable(const AppDir& dir, const char16_t* name);
    ~WorkTable() { release(); }
    WorkTable(const WorkTable&) = delete;
    WorkTable& operator=(const WorkTable&) = delete;
    std::vector<FieldDef> fields() const { return table_.fieldDefs(); }
    // Empties the file and lets it go.
    void release();

private:
    Table table_;
    bool open_ = false;
};

// Enter and Tab in a cell of `column` go on to the next row's first cell (the grid takes them
// as a Down Arrow after them).
void nextRowAfter(ui::TableGrid* grid, int column);

// The latest month the data folder has files of a kind for (slips "WZ", summaries "HZ"), for
// the screenshots of loaded screens.
std::optional<Period> latestMonth(const AppDir& dir, const QString& infix);

// The modes "材料简码" … "料单日期" over `lines`. With period boxes, the code box sends the
// focus back to the year box while the year is below 2000.
void addSlipLineFilters(ui::QueryScreen* screen, Table& lines, ui::YearMonthBoxes* boxes);

} // namespace tess::queries

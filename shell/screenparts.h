// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small parts the entry and query screens of the subsystems share.

#include "store/table.h"

#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;

namespace tess::ui {
class EntryGrid;
}

namespace tess::shell {

// Enter, Return or Tab: the keys that move on to the next cell.
bool isOnwardKey(const QKeyEvent* key);

// Enter and Tab in `column` go one row down in the same column, adding a row below the last.
void downInColumn(ui::EntryGrid* grid, int row, int column);

// The 材料编号 typed in a line of `lines` (the grid's column `codeColumn`): true when kmdmku
// holds it. An empty code sends the cursor back to the cell; an unknown one asks whether to add
// it, sends the cursor back and, on 是, calls addCode.
bool checkLineCode(const Table& lines, int row, const Table& kmdmku, ui::EntryGrid* grid, int codeColumn,
                   const std::function<void()>& addCode);

// A catalogue table of the session's folder; when it cannot be opened, the reason is shown and
// an empty table of its structure stands in, so the screen still opens.
Table openOrBlank(QStringView name, OpenMode mode);

// Empties a working table, saving it when it has a file.
void emptyAndSave(Table& table);

} // namespace tess::shell

// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/screenparts.h"

#include "shell/session.h"
#include "store/catalogue.h"
#include "ui/entrygrid.h"
#include "ui/messageboxes.h"

#include <QKeyEvent>
#include <QTimer>

namespace tess::shell {

// Helpers for screens built around an entry grid: they recognise the onward keys, move the cursor
// down a column, check a typed material code, and open or empty the tables behind the grid. The
// grid functions take table rows, which need not equal positions on display.
bool isOnwardKey(const QKeyEvent* k) {
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Tab;
}

void downInColumn(ui::EntryGrid* grid, int row, int column) {
    const auto& shown = grid->shownRows();
    const int at = grid->rowView()->viewRow(row);
    // shown lists table rows in display order. With rows 4, 7, 9 shown, row 7 is at position 1 and
    // the cursor goes to row 9; from row 9, or from a row not shown, a new row is added.
    if (at >= 0 && at + 1 < int(shown.size())) {
        grid->sendCursor(shown[std::size_t(at + 1)], column);
        return;
    }
    // Appending waits until the current event has been handled, and is dropped if the grid is
    // destroyed before then.
    QTimer::singleShot(0, grid, [grid, column] {
        const int added = grid->appendRow(-2);
        grid->sendCursor(added, column, true);
    });
}

bool checkLineCode(const Table& lines, int row, const Table& kmdmku, ui::EntryGrid* grid, int codeColumn,
                   const std::function<void()>& addCode) {
    const QString codeField = QStringLiteral("材料编号");
    const QString text = lines.text(row, codeField);
    // The lookup ignores surrounding spaces, but the question below quotes the code as typed.
    if (kmdmku.findFirst(kmdmku.fieldIndex(codeField), text.trimmed()) >= 0) return true;
    if (text.trimmed().isEmpty()) {
        // No code to add under: the row waits for one.
        grid->sendCursor(row, codeColumn, true);
        return false;
    }
    const Answer a = ui::say(QStringLiteral("材料编号：") + text + QStringLiteral("材料编码库中不存在，需要添加吗？"),
                             BoxKind::YesNoDefaultNo);
    grid->sendCursor(row, codeColumn, true);
    if (a == Answer::Yes) addCode();
    return false;
}

Table openOrBlank(QStringView name, OpenMode mode) {
    QString e;
    if (auto t = Table::open(catalogue::pathOf(session().appDir, name), mode, &e)) return std::move(*t);
    ui::say(e);
    // The name must be one the catalogue knows, since the result of find() is used unchecked.
    return Table(catalogue::find(name)->fields);
}

void emptyAndSave(Table& t) {
    QString e;
    // Saving is skipped when emptying failed; neither failure is reported to the caller.
    if (t.zap(&e) && !t.path().isEmpty()) t.save(&e);
}

} // namespace tess::shell

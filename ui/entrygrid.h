// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editable grid of entry and maintenance screens, over a Table.
//
// Every edit is written straight into the table when the cell is left; an edit that does
// not fit the field (or that the screen's check refuses) is refused with a message worded
// for a clerk, and the cell's editor opens again holding what was typed, for correction.
// Text editors take no more GBK bytes than the field holds, counted as typed; Ctrl+V opens
// the cell and pastes whole, or says why it cannot. Enter and Tab move to the next editable cell of the row (skipped
// columns are passed), then to the next row; moving below the last row appends a row. Marked rows show grey (two-stage
// delete); the display drop-down shows all, marked or kept rows.
//
//     auto* g = new EntryGrid(&kmdmku, {Column("材料编号", "材料编号"), Column("材料名称", "材料名称"),
//                                       Column("简码", "JM").endsRow()});
//     g->setAppendAllowed(true);
//     g->onAppend = [&](int row, int from) { ... carry fields from `from` ... };
//     g->onArrive = [&](int row, int col) { ... may call g->sendCursor(row, other) ... };

#include "ui/tablegrid.h"

#include "store/messages.h"

#include <QStyledItemDelegate>

#include <optional>

class QLineEdit;

namespace tess::ui {

class EntryGrid : public TableGrid {
    Q_OBJECT
public:
    EntryGrid(tess::Table* table, std::vector<Column> columns, QWidget* parent = nullptr);
    using QAbstractItemView::edit;

    // --- the cursor
    // Moves the cursor after the current event (a rule sending the cursor back).
    // `quiet`: the leave/arrive hooks do not run for this move.
    void sendCursor(int tableRow, int column, bool quiet = false);
    // A rule's message was shown: the cursor goes back to the cell after the current event
    // with its editor open, ready for the correction (the leave/arrive hooks do not run
    // when `quiet`).
    void backToCell(int tableRow, int column, bool quiet = false);
    // A notice about the row just left, shown once the cursor has moved on; the grid has the
    // focus again afterwards, the cursor where it went (a warning, not a refusal).
    void sayAfterMove(const QString& text);
    // The first column the cursor stops in; -1 when none.
    int firstStop() const;
    bool isStop(int column) const;
    void goFirst() override;
    // The cursor to the first cell and its editor open for typing, after the current event: an
    // editor opened at once while the window is still coming back from a message box would be
    // closed again. The grid takes the keys when it has no rows.
    void openFirst();

    // --- hooks (table rows; -1 when there is none). They run after the move, never
    // inside another event, so they may show messages and send the cursor elsewhere.
    std::function<void(int row, int column)> onArrive;
    std::function<void(int fromRow, int fromColumn, int toRow, int toColumn)> onLeave;
    // Any key in a cell (with or without its editor open); true when the hook used it.
    std::function<bool(int row, int column, QKeyEvent* key)> onKey;
    // Checks text typed into a cell before it is written: a message refuses it (the cell
    // keeps its value and the editor the text), empty lets it through to the field.
    std::function<QString(int row, int column, const QString& text)> onCheck;
    // After an edit changed a row in the table, and after "删除" kept a mark or "恢复" took one
    // off: make it durable (write the record through to its file). False with a message,
    // which is shown; the edit stays in the table.
    std::function<bool(int row, QString* error)> onWritten;
    // After a row was appended by moving below the last row (or appendRow): fill the
    // fields it carries over from the row the cursor left (-1 when none).
    std::function<void(int newRow, int fromRow)> onAppend;

    // --- rows
    void setAppendAllowed(bool on) { appendAllowed_ = on; }
    bool appendAllowed() const { return appendAllowed_; }
    // Appends a row now (the "插入" button): runs onAppend, puts the cursor in its first
    // column. `fromRow` -2 means the current row.
    int appendRow(int fromRow = -2);

    // --- two-stage delete
    void markCurrent(bool deleted);
    // "删除": marks the current row, asks `question` (kind 1+64+256); OK shows the kept rows
    // from the first, Cancel takes the mark off again. Returns the answer.
    tess::Answer deleteCurrent(const QString& question = QStringLiteral("确定吗！"));
    // "恢复": takes the mark off the current row (nothing when it has none).
    void restoreCurrent();

    void refresh() override;
    void rowChanged(int tableRow) override;

    // The editor open on the current cell, if any (for tests and hint lines).
    QLineEdit* openEditor() const;
    bool isEditing() const { return state() == EditingState; }
    // Writes the open editor's text now (before "结束" and the like). False when it was
    // refused: the message has been shown and the editor is open again with the text.
    bool commitOpenEdit();
    // The refusal of `text` in a column, worded for a clerk; empty when the field takes it.
    QString refusalOf(int column, const QString& text) const;

    // Called by the delegate for events in a cell's editor; true when used.
    bool editorEvent(QLineEdit* editor, QEvent* e);
    // Called by the delegate: writes an editor's text into the table or refuses it.
    void commitText(int viewRow, int column, const QString& text);
    // Ctrl+V: pastes the clipboard's text into the editor whole, or says why it cannot.
    void paste(QLineEdit* editor);

signals:
    // The cursor arrived in a cell (after onArrive ran; also after a quiet move, which runs
    // no hooks); for hint lines and the like.
    void arrived(int row, int column);

protected:
    // Typing never jumps to another row by its first letters: in an entry grid a key is data
    // for the current cell, and a jump would write the clerk's correction into another record.
    void keyboardSearch(const QString&) override {}
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers mods) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void aboutToChangeRows() override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class EntryDelegate;
    QModelIndex nextStop(const QModelIndex& from, bool* appendNeeded) const;
    QModelIndex previousStop(const QModelIndex& from) const;
    bool cellKey(int viewRow, int column, QKeyEvent* e, QLineEdit* editor);
    void runCellHook(const Column::CellHook& hook, int tableRow, const QString& text);
    void closeOpenEditor();
    // Writes `text` into a cell; the refusal message, empty when written.
    QString write(int tableRow, int column, const QString& text);
    // Shows a refusal after the current event and reopens the cell with `text`.
    void refuse(int tableRow, int column, const QString& text, const QString& message);
    // Shows the refusal waiting to be shown, if any, and reopens its cell; false when none.
    bool showRefusal();
    // Opens the current cell's editor (holding `text` unless null) and gives it the cursor.
    void openCell(const QString& text = QString());
    void queueAppend(int fromRow);
    // Runs onWritten for a row, showing its message.
    void written(int tableRow);

    bool appendAllowed_ = false;
    bool appendQueued_ = false;
    bool refusedThisMove_ = false;
    bool quietMove_ = false;
    bool noEditOnMove_ = false;
    struct Refusal {
        int row, column;
        QString text, message;
    };
    std::optional<Refusal> pending_;
    int moveRequests_ = 0;
    class EntryDelegate* delegate_;
};

// Makes every change of the grid's table durable through `flush` (a working table's log of
// unfinished work): a cell written, a row marked or restored at once, anything else that
// changed rows (a rule, an appended line) once the event that changed them is over. A failure
// is said once, until a flush succeeds again. Returns the flush, for the screen's own steps.
std::function<void()> writeThrough(EntryGrid* grid, std::function<bool(QString* error)> flush);

} // namespace tess::ui

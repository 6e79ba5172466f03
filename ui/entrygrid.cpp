// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/entrygrid.h"

#include "store/gbk.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tess::ui {

// Cell editors: a line edit with the column's mask and length, Enter as Tab, and the
// column's keys and double-click handed to the grid.
class EntryDelegate : public QStyledItemDelegate {
public:
    explicit EntryDelegate(EntryGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* le = new QLineEdit(parent);
        le->setObjectName(QStringLiteral("cellEditor"));
        le->setFrame(false);
        const Column& c = grid_->column(index.column());
        tess::FieldType type = tess::FieldType::Char;
        int width = 0, decimals = 0;
        // A column without a field keeps type Char and width 0, so no byte limit applies to it,
        // just its own maxLength if it has one.
        if (c.field >= 0) {
            const auto& f = grid_->table().fields()[std::size_t(c.field)];
            type = f.type;
            // A date is typed in ten characters, as in 2025-03-01, whatever the width of its
            // field.
            width = f.type == tess::FieldType::Date ? 10 : f.width;
            decimals = f.decimals;
        }
        const bool numeric = type == tess::FieldType::Numeric || type == tess::FieldType::Float;
        if (c.digitsOnly) {
            le->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), le));
        } else if (numeric) {
            // No more decimals than the field holds: a digit past them is refused as it is
            // typed, never rounded away when the cell is left.
            le->setValidator(new QRegularExpressionValidator(
                QRegularExpression(decimals == 0 ? QStringLiteral("[-+]?[0-9]*")
                                                 : QStringLiteral("[-+]?[0-9]*\\.?[0-9]{0,%1}").arg(decimals)),
                le));
        } else if (c.field >= 0 && type == tess::FieldType::Char) {
            limitToBytes(le, width); // GBK bytes, counted as typed: what the field holds
        }
        // A column's own limit in characters, never beyond the field.
        const int maxLen = c.maxLength > 0 && (width <= 0 || c.maxLength < width) ? c.maxLength : width;
        // With a field of width 10, a maxLength of 4 gives 4 and a maxLength of 12 gives 10. With
        // neither a field nor a maxLength the result is 0 and the editor keeps its default length.
        if (maxLen > 0) le->setMaxLength(maxLen);
        if (numeric) {
            fullStopIsPoint(le);
            le->setAlignment(Qt::AlignRight | Qt::AlignVCenter); // as the cell shows figures
        }
        current_ = le;
        return le;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* le = static_cast<QLineEdit*>(editor);
        le->setText(index.data(Qt::EditRole).toString());
        le->selectAll();
    }

    // Goes through the grid rather than the model it is handed, so that the check, the refusal and
    // onWritten apply to an edit however the editor is left.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        grid_->commitText(index.row(), index.column(), static_cast<QLineEdit*>(editor)->text());
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // The base class merely schedules the deletion, so the pointer would go on naming a closed
        // editor until the event loop runs. Cleared here, openEditor() gives null at once. The
        // comparison spares a newer editor that has already taken its place.
        if (editor == current_) current_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    QLineEdit* current() const { return current_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* le = qobject_cast<QLineEdit*>(o);
        if (!le) return QStyledItemDelegate::eventFilter(o, e);
        // The grid comes first, so onKey and a column's own key win over pasting, Enter and the
        // base class.
        if (grid_->editorEvent(le, e)) return true;
        if (e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (ke->matches(QKeySequence::Paste)) {
                grid_->paste(le);
                return true;
            }
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                // Enter moves on like Tab.
                emit commitData(le);
                // The commit has to come first: if it is refused, refusedThisMove_ is set by the
                // time this signal makes the view call moveCursor(MoveNext), which then stays on
                // the cell.
                emit closeEditor(le, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

private:
    EntryGrid* grid_;
    // Mutable because createEditor is const; this is how the grid finds the open editor.
    mutable QPointer<QLineEdit> current_;
};

EntryGrid::EntryGrid(tess::Table* table, std::vector<Column> columns, QWidget* parent)
    : TableGrid(table, std::move(columns), parent) {
    setObjectName(QStringLiteral("entryGrid"));
    model_->setEditable(true);
    model_->setRowStyle(RowStyle::DeletedGrey);
    delegate_ = new EntryDelegate(this);
    setItemDelegate(delegate_);
    // CurrentChanged opens an editor as the cursor arrives, so the clerk can type from cell to
    // cell. edit() turns down this one trigger while noEditOnMove_ is set.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
}

QLineEdit* EntryGrid::openEditor() const { return delegate_->current(); }

// A stop is a column where Tab and Enter halt: visible, editable and not skipped. A grid that is
// not editable has no stops.
bool EntryGrid::isStop(int column) const {
    if (column < 0 || column >= columnCount() || isColumnHidden(column)) return false;
    const Column& c = model_->column(column);
    return model_->isEditable() && c.editable && !c.skip;
}

int EntryGrid::firstStop() const {
    for (int c = 0; c < columnCount(); ++c)
        if (isStop(c)) return c;
    return -1;
}

void EntryGrid::goFirst() {
    if (rows_->rowCount() == 0) {
        setCurrentIndex({});
        return;
    }
    const int c = firstStop();
    setCurrentIndex(rows_->index(0, c >= 0 ? c : 0));
}

// Looks to the right, then at the first stop of the next row; a rowEnd column goes to the next row
// directly. With stops 0, 2 and 4 and rowEnd on 2, column 2 of row 0 leads to column 0 of row 1.
// On the last row the result is invalid and *appendNeeded is set if appending is allowed. It is
// not reset otherwise, so the caller must start it at false.
QModelIndex EntryGrid::nextStop(const QModelIndex& from, bool* appendNeeded) const {
    const int row = from.row();
    if (!model_->column(from.column()).rowEnd) {
        for (int c = from.column() + 1; c < columnCount(); ++c)
            if (isStop(c)) return rows_->index(row, c);
    }
    const int first = firstStop();
    if (first < 0) return {};
    if (row + 1 < rows_->rowCount()) return rows_->index(row + 1, first);
    if (appendAllowed_) *appendNeeded = true;
    return {};
}

// Going back takes no notice of rowEnd: with stops 0, 2 and 4, column 0 of row 1 leads to column 4
// of row 0. On the first stop of the first row the result is invalid and moveCursor stays put.
QModelIndex EntryGrid::previousStop(const QModelIndex& from) const {
    for (int c = from.column() - 1; c >= 0; --c)
        if (isStop(c)) return rows_->index(from.row(), c);
    if (from.row() == 0) return {};
    for (int c = columnCount() - 1; c >= 0; --c)
        if (isStop(c)) return rows_->index(from.row() - 1, c);
    return {};
}

QModelIndex EntryGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers mods) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) {
        switch (action) {
        case MoveNext: {
            // A refused cell keeps the cursor: nothing moves on, nothing is appended.
            if (refusedThisMove_) return cur;
            bool append = false;
            const QModelIndex n = nextStop(cur, &append);
            // The row is added later, since the view may be in the middle of closing an editor
            // when it asks for the next cell. Until then the cursor stays where it is, and
            // appendRow moves it.
            if (append) queueAppend(rows_->tableRow(cur.row()));
            return n.isValid() ? n : cur;
        }
        case MovePrevious: {
            const QModelIndex p = previousStop(cur);
            return p.isValid() ? p : cur;
        }
        case MoveDown:
            if (refusedThisMove_) return cur;
            if (cur.row() == rows_->rowCount() - 1 && appendAllowed_) {
                queueAppend(rows_->tableRow(cur.row()));
                return cur;
            }
            break;
        default:
            break;
        }
    }
    return TableGrid::moveCursor(action, mods);
}

void EntryGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    TableGrid::currentChanged(current, previous); // commits the cell left, opens the new one
    // Both flags mean that this move is not the clerk's finished step: either the cell left was
    // refused and the cursor will be brought back, or the code itself is placing the cursor.
    if (refusedThisMove_ || quietMove_) {
        refusedThisMove_ = false;
        // No rules run for this move, but hint lines follow the cursor wherever it stands.
        if (current.isValid()) {
            const int row = rows_->tableRow(current.row()), col = current.column();
            QTimer::singleShot(0, this, [this, row, col] {
                if (currentRow() == row && currentColumn() == col) emit arrived(row, col);
            });
        }
        return;
    }
    // Turned into table rows now, because view rows may stand for other records by the time the
    // timer runs.
    const int fromRow = previous.isValid() ? rows_->tableRow(previous.row()) : -1;
    const int fromCol = previous.isValid() ? previous.column() : -1;
    const int toRow = current.isValid() ? rows_->tableRow(current.row()) : -1;
    const int toCol = current.isValid() ? current.column() : -1;
    // The rules run after the move, outside the editor's own events.
    QTimer::singleShot(0, this, [this, fromRow, fromCol, toRow, toCol] {
        // sendCursor and backToCell raise this count as soon as they are called. If it differs
        // after the hooks, one of them has asked for a move of its own, and passing over a skipped
        // column must not compete with that.
        const int before = moveRequests_;
        if (onLeave && fromRow >= 0) onLeave(fromRow, fromCol, toRow, toCol);
        if (onArrive && toRow >= 0) onArrive(toRow, toCol);
        if (toRow >= 0) emit arrived(toRow, toCol);
        if (moveRequests_ != before || toRow < 0 || toCol < 0) return;
        // A hook may also have moved the cursor directly; the skip is then no longer about the
        // current cell.
        if (currentRow() != toRow || currentColumn() != toCol) return;
        if (!model_->column(toCol).skip) return;
        // A skipped column passes the cursor on (back, when it came from the right).
        const bool back = fromRow == toRow && fromCol > toCol;
        // If column 2 is skipped and 1 and 3 are stops, coming from 3 in the same row goes on to
        // 1, while coming from 1 or from another row goes on to 3. Where the search to the left
        // finds nothing the right is tried, and last the first stop of the row.
        int target = -1;
        if (back)
            for (int c = toCol - 1; c >= 0 && target < 0; --c)
                if (isStop(c)) target = c;
        for (int c = toCol + 1; c < columnCount() && target < 0; ++c)
            if (isStop(c)) target = c;
        if (target < 0) target = firstStop();
        if (target >= 0) sendCursor(toRow, target);
    });
}

// Moves the cursor once the current event is over, so hooks may call it in the middle of a move.
// With quiet set, onLeave and onArrive do not run for the move, though arrived is still emitted.
void EntryGrid::sendCursor(int tableRow, int column, bool quiet) {
    ++moveRequests_;
    QPointer<EntryGrid> self(this);
    QTimer::singleShot(0, this, [self, tableRow, column, quiet] {
        if (!self) return;
        // Held just around setCurrent, because currentChanged runs inside that call and reads the
        // flag there; left set, it would silence the clerk's next move too.
        self->quietMove_ = quiet;
        self->setCurrent(tableRow, column);
        self->quietMove_ = false;
        // An editor the move opened takes the keys: focusing the grid behind it would send
        // the clerk's typing to the grid's search, onto another row.
        if (QLineEdit* le = self->openEditor())
            le->setFocus(Qt::OtherFocusReason);
        else
            self->setFocus(Qt::OtherFocusReason);
    });
}

void EntryGrid::openFirst() {
    goFirst();
    // The cursor is already on the cell; backToCell is used because it opens the editor after the
    // current event. Without rows there is no cell to open and the grid takes the focus.
    if (currentRow() >= 0)
        backToCell(currentRow(), currentColumn(), true);
    else
        sendFocus(this);
}

// Like sendCursor, but it also opens the cell, even when the cursor was already there and no move
// takes place.
void EntryGrid::backToCell(int tableRow, int column, bool quiet) {
    ++moveRequests_;
    QPointer<EntryGrid> self(this);
    QTimer::singleShot(0, this, [self, tableRow, column, quiet] {
        if (!self) return;
        self->quietMove_ = quiet;
        self->setCurrent(tableRow, column);
        self->quietMove_ = false;
        self->openCell();
    });
}

void EntryGrid::sayAfterMove(const QString& text) {
    QPointer<EntryGrid> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (!self) return;
        say(text);
        // Tested again because the grid can be destroyed while the message is up.
        if (self) self->setFocus(Qt::OtherFocusReason);
    });
}

// Opens the current cell, or gives the grid the focus if the cell can't be edited. A null text
// leaves the editor's content alone, while an empty text that is not null clears it. Refused text
// is handed in here, so the clerk can correct it instead of typing it again.
void EntryGrid::openCell(const QString& text) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && (model()->flags(cur) & Qt::ItemIsEditable)) {
        // An editor may still be recorded when the view has left its editing state, so both are
        // asked.
        if (!openEditor() || state() != EditingState) edit(cur);
        if (QLineEdit* le = openEditor()) {
            if (!text.isNull()) {
                le->setText(text);
                le->end(false);
            }
            le->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

bool EntryGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (noEditOnMove_ && trigger == CurrentChanged) return false;
    return TableGrid::edit(index, trigger, event);
}

namespace {
// Headings may be spaced out with blanks or the wide blank U+3000; without them the name reads as
// one word in a message.
QString plainHeading(QString h) {
    h.remove(QLatin1Char(' '));
    h.remove(QChar(0x3000));
    return h;
}
} // namespace

// Puts into words why a text does not suit its field. An empty result means that no reason was
// found here, not that the text was stored, so write() and paste() then fall back on a message of
// their own.
QString EntryGrid::refusalOf(int column, const QString& text) const {
    const Column& c = model_->column(column);
    if (c.field < 0) return {};
    const auto& f = table().fields()[std::size_t(c.field)];
    const QString name = plainHeading(c.heading);
    if (c.digitsOnly) {
        for (QChar ch : text)
            if (!ch.isDigit()) return QStringLiteral("%1只能填数字").arg(name);
        const int most = c.maxLength > 0 && c.maxLength < f.width ? c.maxLength : f.width;
        if (text.size() > most) return QStringLiteral("%1最多 %2 位数字").arg(name).arg(most);
    }
    if (f.type == tess::FieldType::Char) {
        std::string bytes;
        QChar bad;
        if (!tess::gbk::encode(text, bytes, &bad))
            return QStringLiteral("%1中的“%2”不能保存（字库里没有这个字），请换一种写法").arg(name, QString(bad));
        QString t = text;
        while (t.endsWith(QLatin1Char(' '))) t.chop(1);
        // GBK takes two bytes for a Chinese character and one for a letter, so a field of 20 holds
        // 10 or 20 of them. Blanks at the end were dropped before counting.
        if (gbkBytes(t) > f.width)
            return QStringLiteral("%1最多 %2 个汉字或 %3 个字母").arg(name).arg(f.width / 2).arg(f.width);
        return {};
    }
    if (f.type == tess::FieldType::Numeric || f.type == tess::FieldType::Float) {
        QString t = text.trimmed();
        t.replace(QStringLiteral("。"), QStringLiteral("."));
        if (t.isEmpty()) return {};
        const auto v = tess::Decimal::parse(t.toStdString());
        if (!v) return QStringLiteral("%1应填数字").arg(name);
        QString e;
        if (!table().formatNumber(c.field, *v, &e)) {
            // The point and the decimals take their share of the width: 12 with 3 decimals leaves
            // 12 - 4 = 8 whole digits, and 5 without decimals leaves all 5.
            const int whole = f.width - (f.decimals > 0 ? f.decimals + 1 : 0);
            return f.decimals > 0
                       ? QStringLiteral("%1太大：最多 %2 位整数、%3 位小数").arg(name).arg(whole).arg(f.decimals)
                       : QStringLiteral("%1太大：最多 %2 位数").arg(name).arg(whole);
        }
    }
    return {};
}

// Gives the message to show if the text is refused, and an empty string otherwise. It shows
// nothing itself, as commitText has to wait for the editor's event to end while commitOpenEdit
// speaks at once.
QString EntryGrid::write(int tableRow, int column, const QString& text) {
    if (tableRow < 0 || column < 0) return {};
    const QString before = model_->editText(tableRow, column);
    // Opening a cell and leaving it unchanged runs neither onCheck nor onWritten, even if the
    // value already there would not pass the check.
    if (text == before) return {};
    if (onCheck) {
        const QString m = onCheck(tableRow, column, text);
        if (!m.isEmpty()) return m;
    }
    QString error;
    if (!model_->write(tableRow, column, text, &error)) {
        if (error.isEmpty()) return {}; // not editable: nothing written, nothing to say
        const QString m = refusalOf(column, text);
        return m.isEmpty() ? error : m;
    }
    // Compared as read back, not as typed: text that ends up as the value the cell already had
    // does not count as written.
    if (model_->editText(tableRow, column) != before) written(tableRow);
    return {};
}

void EntryGrid::written(int tableRow) {
    if (!onWritten) return;
    QString e;
    if (!onWritten(tableRow, &e) && !e.isEmpty())
        QTimer::singleShot(0, this, [e] { messages().show(e, tess::BoxKind::Notice); });
}

void EntryGrid::commitText(int viewRow, int column, const QString& text) {
    const int row = rows_->tableRow(viewRow);
    const QString m = write(row, column, text);
    if (!m.isEmpty()) refuse(row, column, text, m);
}

// Runs while the editor is still committing, so it just notes the refusal. The flag holds back a
// move by Enter, Tab or Down and silences the rules if a click has already moved the cursor; the
// timer then shows the message and brings the cursor back.
void EntryGrid::refuse(int tableRow, int column, const QString& text, const QString& message) {
    refusedThisMove_ = true;
    pending_ = Refusal{tableRow, column, text, message};
    QPointer<EntryGrid> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // The commit may not have been followed by a move that uses up the flag, and a later move
        // must not be taken for a refused one.
        self->refusedThisMove_ = false;
        self->showRefusal();
    });
}

bool EntryGrid::showRefusal() {
    if (!pending_) return false;
    const Refusal r = *pending_;
    // Cleared before the message, which lets other events run: refuse()'s timer may fire meanwhile
    // and would show the same refusal again.
    pending_.reset();
    QPointer<EntryGrid> self(this);
    messages().show(r.message, tess::BoxKind::Notice);
    if (!self) return true;
    quietMove_ = true;
    setCurrent(r.row, r.column);
    quietMove_ = false;
    openCell(r.text);
    return true;
}

// For buttons that need the cell's value stored before they act. False means that the text was
// refused and the clerk has been told, so the caller must stop; with no editor open there is
// nothing to store and the result is true.
bool EntryGrid::commitOpenEdit() {
    // The editor may already have been committed and refused as the button took the cursor.
    if (showRefusal()) return false;
    QLineEdit* le = openEditor();
    const QModelIndex cur = currentIndex();
    if (!le || !cur.isValid()) return true;
    const int row = rows_->tableRow(cur.row()), col = cur.column();
    const QString text = le->text();
    const QString m = write(row, col, text);
    // The editor goes without writing again: it was written, or it is refused once.
    closeEditor(le, QAbstractItemDelegate::NoHint);
    if (m.isEmpty()) return true;
    pending_ = Refusal{row, col, text, m};
    showRefusal();
    return false;
}

void EntryGrid::paste(QLineEdit* le) {
    QString clip = QGuiApplication::clipboard()->text();
    // A cell holds one line: the line breaks and tabs of a copied range become blanks.
    while (clip.endsWith(QLatin1Char('\n')) || clip.endsWith(QLatin1Char('\r'))) clip.chop(1);
    // The pair goes first, so a Windows line break becomes one blank and not two.
    clip.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(u'\t')}) clip.replace(c, QLatin1Char(' '));
    if (clip.isEmpty()) return;
    // The outcome is worked out on a copy because QLineEdit cuts an insertion that is too long.
    // With a limit of 7, pasting 0012 after 0101 would make 8 characters, so nothing is inserted,
    // rather than 001.
    QString result = le->text();
    int pos = le->cursorPosition();
    if (le->hasSelectedText()) {
        pos = le->selectionStart();
        result.remove(pos, le->selectedText().size());
    }
    result.insert(pos, clip);
    bool fits = result.size() <= le->maxLength();
    if (fits && le->validator()) {
        QString t = result;
        int p = 0;
        // Intermediate passes, as it does for typing; Invalid alone refuses the paste. validate()
        // may change its arguments, hence the copy.
        fits = le->validator()->validate(t, p) != QValidator::Invalid;
    }
    if (fits) {
        le->insert(clip);
        return;
    }
    // Never cut: the paste is refused whole and the cell keeps what it had.
    const QModelIndex cur = currentIndex();
    const int row = rows_->tableRow(cur.row()), col = cur.column();
    QString m = refusalOf(col, result);
    if (m.isEmpty()) m = QStringLiteral("%1填不下粘贴的“%2”").arg(plainHeading(model_->column(col).heading), clip);
    // What stands in the editor, not in the table: typing that was not yet stored comes back when
    // the cell is reopened after the message.
    const QString kept = le->text();
    closeEditor(le, QAbstractItemDelegate::NoHint);
    QPointer<EntryGrid> self(this);
    QTimer::singleShot(0, this, [self, row, col, kept, m] {
        if (!self) return;
        messages().show(m, tess::BoxKind::Notice);
        if (!self) return;
        self->quietMove_ = true;
        self->setCurrent(row, col);
        self->quietMove_ = false;
        self->openCell(kept);
    });
}

// The commit runs through commitText and can be refused. The message then comes by a timer, after
// the caller has gone on, so a caller that must know the outcome needs commitOpenEdit instead.
void EntryGrid::closeOpenEditor() {
    if (QLineEdit* le = openEditor()) {
        commitData(le);
        closeEditor(le, QAbstractItemDelegate::NoHint);
    }
}

void EntryGrid::aboutToChangeRows() { closeOpenEditor(); }

void EntryGrid::runCellHook(const Column::CellHook& hook, int tableRow, const QString& text) {
    // The hook is copied into the timer and runs after the key or double-click has been dealt
    // with, when the editor it came from is closed.
    QTimer::singleShot(0, this, [hook, tableRow, text] { hook(tableRow, text); });
}

// Shared by the open editor and the closed cell, for which editor is null. True means that the key
// is used up and must go no further.
bool EntryGrid::cellKey(int viewRow, int column, QKeyEvent* e, QLineEdit* editor) {
    const int row = rows_->tableRow(viewRow);
    if (row < 0 || column < 0) return false;
    if (onKey && onKey(row, column, e)) return true;
    const Column& c = model_->column(column);
    if (c.qKey && (e->text() == QLatin1String("q") || e->text() == QLatin1String("Q"))) {
        // The q itself is not typed: the cell ends up holding what the pick list gives.
        const QString text = editor ? editor->text() : model_->editText(row, column);
        closeOpenEditor();
        runCellHook(c.qKey, row, text);
        return true;
    }
    return false;
}

bool EntryGrid::editorEvent(QLineEdit* editor, QEvent* e) {
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return false;
    if (e->type() == QEvent::KeyPress) return cellKey(cur.row(), cur.column(), static_cast<QKeyEvent*>(e), editor);
    if (e->type() == QEvent::MouseButtonDblClick) {
        const Column& c = model_->column(cur.column());
        if (!c.doubleClick) return false;
        const QString text = editor->text();
        closeOpenEditor();
        runCellHook(c.doubleClick, rows_->tableRow(cur.row()), text);
        return true;
    }
    return false;
}

// Sees the keys of a cell that is not being edited; those typed into an editor reach the
// delegate's filter first.
void EntryGrid::keyPressEvent(QKeyEvent* e) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cellKey(cur.row(), cur.column(), e, nullptr)) return;
    if (e->matches(QKeySequence::Paste) && cur.isValid() && state() != EditingState) {
        // Ctrl+V on a cell not open for editing opens it and pastes.
        if (model()->flags(cur) & Qt::ItemIsEditable) {
            edit(cur);
            if (QLineEdit* le = openEditor()) paste(le);
        }
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && cur.isValid() &&
        state() != QAbstractItemView::EditingState) {
        const QModelIndex n = moveCursor(MoveNext, e->modifiers());
        // moveCursor gives back the current cell when there is nowhere to go or a row has been
        // queued, and the cursor then stays.
        if (n.isValid() && n != cur) setCurrentIndex(n);
        return;
    }
    TableGrid::keyPressEvent(e);
}

void EntryGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && model_->column(i.column()).doubleClick) {
        // The move may open an editor on the cell, so the editor is looked for after it; its text
        // may be newer than what the table holds.
        if (i != currentIndex()) setCurrentIndex(i);
        const int row = rows_->tableRow(i.row());
        QString text = model_->editText(row, i.column());
        if (QLineEdit* le = openEditor()) text = le->text();
        closeOpenEditor();
        runCellHook(model_->column(i.column()).doubleClick, row, text);
        emit cellDoubleClicked(row, i.column());
        return;
    }
    TableGrid::mouseDoubleClickEvent(e);
}

void EntryGrid::queueAppend(int fromRow) {
    // Requests made before the timer runs, such as Down pressed twice on the last row, add one row
    // together.
    if (appendQueued_) return;
    appendQueued_ = true;
    QTimer::singleShot(0, this, [this, fromRow] {
        appendQueued_ = false;
        appendRow(fromRow);
    });
}

int EntryGrid::appendRow(int fromRow) {
    // -2 stands for the current row. It is read before the new row takes the cursor, so onAppend
    // can still take values from the row the clerk came from.
    if (fromRow == -2) fromRow = currentRow();
    closeOpenEditor();
    const int row = model_->appendRow();
    // onAppend fills the row before rowChanged announces it and before the cursor arrives, so the
    // first editor opens on the filled values.
    if (onAppend) onAppend(row, fromRow);
    model_->rowChanged(row);
    const int first = firstStop();
    setCurrent(row, first >= 0 ? first : 0);
    setFocus(Qt::OtherFocusReason);
    return row;
}

void EntryGrid::markCurrent(bool deleted) {
    const int row = currentRow();
    if (row < 0) return;
    // What was typed is stored first, because rowChanged puts the table's value into an editor
    // that is still open. onWritten is not run for the mark itself; that is left to the caller.
    closeOpenEditor();
    table().setDeleted(row, deleted);
    rowChanged(row);
}

tess::Answer EntryGrid::deleteCurrent(const QString& question) {
    const int row = currentRow();
    if (row < 0) return tess::Answer::Cancel;
    // The row is marked before the question, so the clerk sees it greyed while deciding; an answer
    // other than Ok takes the mark off again.
    markCurrent(true);
    viewport()->update();
    const tess::Answer a = messages().show(question, tess::BoxKind::ConfirmDelete);
    if (a == tess::Answer::Ok) {
        written(row);
        // The cursor goes onto the row, its editor closed: a stray key overwrites nothing.
        noEditOnMove_ = true;
        setDisplayMode(DisplayMode::Kept);
        noEditOnMove_ = false;
    } else {
        table().setDeleted(row, false);
        rowChanged(row);
    }
    setFocus(Qt::OtherFocusReason);
    return a;
}

void EntryGrid::restoreCurrent() {
    const int row = currentRow();
    if (row >= 0 && table().isDeleted(row)) {
        closeOpenEditor();
        table().setDeleted(row, false);
        rowChanged(row);
        written(row);
    }
    setFocus(Qt::OtherFocusReason);
}

void EntryGrid::refresh() {
    closeOpenEditor();
    TableGrid::refresh();
}

// Replaces what stands in an editor open on this row, so typing that should survive must be
// committed before the call.
void EntryGrid::rowChanged(int tableRow) {
    model_->rowChanged(tableRow);
    // An open editor shows what the table holds now.
    if (QLineEdit* le = openEditor(); le && currentRow() == tableRow) delegate_->setEditorData(le, currentIndex());
}

// Has flush called after changes to the grid's table, and gives back a function that flushes at
// once. A cell written by the clerk flushes immediately through onWritten, which this takes over;
// changes seen on the model share one flush after the current event, so three in a row cost one.
// The copies of the two lambdas share their State, and grid must not be null.
std::function<void()> writeThrough(EntryGrid* grid, std::function<bool(QString* error)> flush) {
    struct State {
        bool queued = false, failing = false;
    };
    auto st = std::make_shared<State>();
    QPointer<EntryGrid> g(grid);
    auto now = [g, st, flush = std::move(flush)] {
        // Reset before flush, so that a change made while it runs can queue another.
        st->queued = false;
        if (!g) return;
        QString e;
        if (flush(&e)) {
            st->failing = false;
            return;
        }
        // A failure that goes on is told once, until a flush succeeds and clears the flag. One
        // without a text says nothing and does not set it.
        if (st->failing || e.isEmpty()) return;
        st->failing = true;
        // Said after the current event, never inside an editor's own.
        QTimer::singleShot(0, g, [e] { messages().show(e, tess::BoxKind::Notice); });
    };
    grid->onWritten = [now](int, QString*) {
        now();
        // True even if the flush failed, as now() has already reported it and written() would
        // otherwise have to.
        return true;
    };
    auto later = [g, st, now] {
        if (st->queued || !g) return;
        st->queued = true;
        QTimer::singleShot(0, g, now);
    };
    QAbstractItemModel* m = grid->tableModel();
    // With grid as the context, these connections end with the grid, even if the model should
    // outlive it.
    QObject::connect(m, &QAbstractItemModel::dataChanged, grid, later);
    QObject::connect(m, &QAbstractItemModel::rowsInserted, grid, later);
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, grid, later);
    QObject::connect(m, &QAbstractItemModel::modelReset, grid, later);
    return now;
}

} // namespace tess::ui

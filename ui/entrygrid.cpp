#include "ui/entrygrid.h"

#include "ui/focus.h"
#include "ui/messageboxes.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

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
        bool numeric = false;
        int width = 0, decimals = 0;
        if (c.field >= 0) {
            const auto& f = grid_->table().fields()[std::size_t(c.field)];
            numeric = f.type == tess::FieldType::Numeric || f.type == tess::FieldType::Float;
            if (f.type == tess::FieldType::Char || numeric) width = f.width;
            if (numeric) decimals = f.decimals;
            if (f.type == tess::FieldType::Date) width = 10;
        }
        const int maxLen = c.maxLength > 0 ? c.maxLength : width;
        if (maxLen > 0) le->setMaxLength(maxLen);
        if (c.digitsOnly)
            le->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), le));
        else if (numeric)
            // No more decimals than the field holds: a digit past them is refused as it is
            // typed, never rounded away when the cell is left.
            le->setValidator(new QRegularExpressionValidator(QRegularExpression(decimals == 0
                ? QStringLiteral("[-+]?[0-9]*") : QStringLiteral("[-+]?[0-9]*\\.?[0-9]{0,%1}").arg(decimals)), le));
        if (numeric) {
            fullStopIsPoint(le);
            // Figures stand to the right in the cell, open or not.
            le->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        current_ = le;
        return le;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* le = static_cast<QLineEdit*>(editor);
        le->setText(index.data(Qt::EditRole).toString());
        le->selectAll();
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == current_) current_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    QLineEdit* current() const { return current_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* le = qobject_cast<QLineEdit*>(o);
        if (!le) return QStyledItemDelegate::eventFilter(o, e);
        if (grid_->editorEvent(le, e)) return true;
        if (e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                // Enter moves on like Tab.
                emit commitData(le);
                emit closeEditor(le, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

private:
    EntryGrid* grid_;
    mutable QPointer<QLineEdit> current_;
};

EntryGrid::EntryGrid(tess::Table* table, std::vector<Column> columns, QWidget* parent)
    : TableGrid(table, std::move(columns), parent) {
    setObjectName(QStringLiteral("entryGrid"));
    model_->setEditable(true);
    model_->setRowStyle(RowStyle::DeletedGrey);
    delegate_ = new EntryDelegate(this);
    setItemDelegate(delegate_);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);

    connect(model_, &TableModel::editRefused, this, [this](int row, int column, const QString& message) {
        refusedThisMove_ = true;
        QTimer::singleShot(0, this, [this, row, column, message] {
            refusedThisMove_ = false;
            messages().show(message, tess::BoxKind::Notice);
            quietMove_ = true;
            setCurrent(row, column);
            quietMove_ = false;
            setFocus(Qt::OtherFocusReason);
        });
    });
}

QLineEdit* EntryGrid::openEditor() const { return delegate_->current(); }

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
            bool append = false;
            const QModelIndex n = nextStop(cur, &append);
            if (append) queueAppend(rows_->tableRow(cur.row()));
            return n.isValid() ? n : cur;
        }
        case MovePrevious: {
            const QModelIndex p = previousStop(cur);
            return p.isValid() ? p : cur;
        }
        case MoveDown:
            if (cur.row() == rows_->rowCount() - 1 && appendAllowed_) {
                queueAppend(rows_->tableRow(cur.row()));
                return cur;
            }
            break;
        default: break;
        }
    }
    return TableGrid::moveCursor(action, mods);
}

void EntryGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    TableGrid::currentChanged(current, previous);  // commits the cell left, opens the new one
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
    const int fromRow = previous.isValid() ? rows_->tableRow(previous.row()) : -1;
    const int fromCol = previous.isValid() ? previous.column() : -1;
    const int toRow = current.isValid() ? rows_->tableRow(current.row()) : -1;
    const int toCol = current.isValid() ? current.column() : -1;
    // The rules run after the move, outside the editor's own events.
    QTimer::singleShot(0, this, [this, fromRow, fromCol, toRow, toCol] {
        const int before = moveRequests_;
        if (onLeave && fromRow >= 0) onLeave(fromRow, fromCol, toRow, toCol);
        if (onArrive && toRow >= 0) onArrive(toRow, toCol);
        if (toRow >= 0) emit arrived(toRow, toCol);
        if (moveRequests_ != before || toRow < 0 || toCol < 0) return;
        if (currentRow() != toRow || currentColumn() != toCol) return;
        if (!model_->column(toCol).skip) return;
        // A skipped column passes the cursor on (back, when it came from the right).
        const bool back = fromRow == toRow && fromCol > toCol;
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

void EntryGrid::sendCursor(int tableRow, int column, bool quiet) {
    ++moveRequests_;
    QPointer<EntryGrid> self(this);
    QTimer::singleShot(0, this, [self, tableRow, column, quiet] {
        if (!self) return;
        self->quietMove_ = quiet;
        self->setCurrent(tableRow, column);
        self->quietMove_ = false;
        self->setFocus(Qt::OtherFocusReason);
    });
}

void EntryGrid::closeOpenEditor() {
    if (QLineEdit* le = openEditor()) {
        commitData(le);
        closeEditor(le, QAbstractItemDelegate::NoHint);
    }
}

void EntryGrid::aboutToChangeRows() { closeOpenEditor(); }

void EntryGrid::runCellHook(const Column::CellHook& hook, int tableRow, const QString& text) {
    QTimer::singleShot(0, this, [hook, tableRow, text] { hook(tableRow, text); });
}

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

void EntryGrid::keyPressEvent(QKeyEvent* e) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cellKey(cur.row(), cur.column(), e, nullptr)) return;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && cur.isValid() &&
        state() != QAbstractItemView::EditingState) {
        const QModelIndex n = moveCursor(MoveNext, e->modifiers());
        if (n.isValid() && n != cur) setCurrentIndex(n);
        return;
    }
    TableGrid::keyPressEvent(e);
}

void EntryGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && model_->column(i.column()).doubleClick) {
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
    if (appendQueued_) return;
    appendQueued_ = true;
    QTimer::singleShot(0, this, [this, fromRow] {
        appendQueued_ = false;
        appendRow(fromRow);
    });
}

int EntryGrid::appendRow(int fromRow) {
    if (fromRow == -2) fromRow = currentRow();
    closeOpenEditor();
    const int row = model_->appendRow();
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
    closeOpenEditor();
    table().setDeleted(row, deleted);
    rowChanged(row);
}

tess::Answer EntryGrid::deleteCurrent(const QString& question) {
    const int row = currentRow();
    if (row < 0) return tess::Answer::Cancel;
    markCurrent(true);
    viewport()->update();
    const tess::Answer a = messages().show(question, tess::BoxKind::ConfirmDelete);
    if (a == tess::Answer::Ok) {
        setDisplayMode(DisplayMode::Kept);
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
    }
    setFocus(Qt::OtherFocusReason);
}

void EntryGrid::refresh() {
    closeOpenEditor();
    TableGrid::refresh();
}

void EntryGrid::rowChanged(int tableRow) {
    model_->rowChanged(tableRow);
    // An open editor shows what the table holds now.
    if (QLineEdit* le = openEditor(); le && currentRow() == tableRow)
        delegate_->setEditorData(le, currentIndex());
}

} // namespace tess::ui

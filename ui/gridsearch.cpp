// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/gridsearch.h"

#include "ui/tablegrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tess::ui {

namespace {
// Moves a grid's cursor from what is typed in a search box, leaving the grid's rows untouched. An
// edit searches from the top, Enter searches from the row after the current one, and Up or Down in
// the box hands the focus to the grid. Both searches go through find(), which asks matches() about
// the displayed text of one row after another. The place reached is kept nowhere but in the grid's
// own current cell, so a cursor moved by hand also changes where Enter goes on.
class DownToGrid : public QObject {
public:
    DownToGrid(QLineEdit* box, TableGrid* grid) : QObject(box), grid_(grid) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k != Qt::Key_Down && k != Qt::Key_Up) return false;
        // The arrows take the cursor into the grid, on the row found.
        grid_->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    TableGrid* grid_;
};
} // namespace

GridSearch::GridSearch(TableGrid* grid, std::vector<int> columns, QWidget* parent)
    : QWidget(parent), grid_(grid), columns_(std::move(columns)) {
    setObjectName(QStringLiteral("gridSearch"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // Alt+F takes the cursor to the box from anywhere on the screen.
    auto* label = new QLabel(QStringLiteral("查找(&F)"), this);
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("searchBox"));
    box_->setPlaceholderText(QStringLiteral("编号、简码或名称"));
    box_->setMinimumWidth(box_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 18);
    box_->setToolTip(QStringLiteral("输入编号、简码或名称，回车找下一个"));
    label->setBuddy(box_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("searchNote"));
    lay->addWidget(label);
    lay->addWidget(box_);
    lay->addWidget(note_);
    connect(box_, &QLineEdit::textEdited, this, [this] { find(-1); });
    connect(box_, &QLineEdit::returnPressed, this, [this] {
        const QModelIndex cur = grid_->currentIndex();
        find(cur.isValid() ? cur.row() : -1);
    });
    new DownToGrid(box_, grid_);
}

bool GridSearch::matches(int viewRow, const QString& text) const {
    const QAbstractItemModel* m = grid_->model();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const QString cell = m->index(viewRow, columns_[i]).data(Qt::DisplayRole).toString().trimmed();
        // The first column must begin with the text, the others may hold it anywhere: "12" finds
        // 1203 in the first column but not 3120. An empty text would match any row, so find()
        // turns it away beforehand.
        if (i == 0 ? cell.startsWith(text, Qt::CaseInsensitive) : cell.contains(text, Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool GridSearch::find(int fromRow) {
    const QString text = box_->text().trimmed();
    note_->clear();
    if (text.isEmpty()) return false;
    const int rows = grid_->model()->rowCount();
    for (int k = 1; k <= rows; ++k) {
        // Wraps past the last row. With 5 rows, -1 gives the order 0, 1, 2, 3, 4 and row 3 gives
        // 4, 0, 1, 2, 3: the starting row comes last, so a sole match is found again. With no rows
        // the loop never divides.
        const int r = (fromRow + k + rows) % rows;
        if (!matches(r, text)) continue;
        const QModelIndex cur = grid_->currentIndex();
        // The cursor moves there without opening the cell: the box keeps the keys.
        const auto triggers = grid_->editTriggers();
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The cursor keeps its column. Without a current cell it takes the first searched column,
        // so the list of columns must not be empty.
        grid_->setCurrentIndex(grid_->model()->index(r, cur.isValid() ? cur.column() : columns_.front()));
        grid_->setEditTriggers(triggers);
        static_cast<QAbstractItemView*>(grid_)->scrollTo(grid_->currentIndex());
        return true;
    }
    note_->setText(QStringLiteral("没有找到"));
    return false;
}

} // namespace tess::ui

#include "ui/tablegrid.h"

#include <QHeaderView>
#include <QStyle>
#include <QMouseEvent>
#include <QScrollBar>

namespace tess::ui {

TableGrid::TableGrid(tess::Table* table, std::vector<Column> columns, QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("grid"));
    model_ = new TableModel(table, std::move(columns), this);
    model_->setEditable(false);
    rows_ = new RowView(model_, this);
    setModel(rows_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setHighlightSections(false);
    // Each column as wide as its heading and its field's width: a number field its widest
    // figure, a text field its bytes (a Chinese character takes two, and is about two digits
    // wide), up to 30; a looked-up text up to 20.
    const QFontMetrics body = fontMetrics(), head(horizontalHeader()->font());
    const int pad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const Column& col = model_->column(c);
        if (col.widthPx > 0) {
            setColumnWidth(c, col.widthPx);
            continue;
        }
        int text = body.horizontalAdvance(QLatin1Char('0')) * 10;
        if (col.field >= 0) {
            const auto& f = table->fields()[std::size_t(col.field)];
            if (f.type == tess::FieldType::Numeric || f.type == tess::FieldType::Float)
                text = body.horizontalAdvance(QString(f.width, QLatin1Char('9')));
            else if (f.type == tess::FieldType::Date)
                text = body.horizontalAdvance(QStringLiteral("0000-00-00"));
            else
                text = body.horizontalAdvance(QLatin1Char('0')) * std::min(f.width, 30);
        } else if (col.sourceWidth > 0) {
            // Looked-up names are context here: up to 20 bytes, so the grid's own fields keep room.
            text = body.horizontalAdvance(QLatin1Char('0')) * std::min(col.sourceWidth, 20);
        }
        setColumnWidth(c, std::max(text, head.horizontalAdvance(col.heading)) + pad);
    }
}

QSize TableGrid::sizeHint() const {
    // As wide as all its columns, so a screen can be sized to show them.
    int w = 2 * frameWidth();
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!isColumnHidden(c)) w += columnWidth(c);
    if (verticalHeader()->isVisible()) w += verticalHeader()->width();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) w += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {w, QTableView::sizeHint().height()};
}

int TableGrid::currentRow() const { return rows_->tableRow(currentIndex().row()); }
int TableGrid::currentColumn() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

void TableGrid::setCurrent(int tableRow, int column) {
    const int v = rows_->viewRow(tableRow);
    if (v < 0) return;
    if (column < 0) column = std::max(0, currentColumn());
    setCurrentIndex(rows_->index(v, column));
}

void TableGrid::goFirst() {
    if (rows_->rowCount() == 0) {
        setCurrentIndex({});
        return;
    }
    setCurrentIndex(rows_->index(0, std::max(0, currentColumn())));
}

void TableGrid::setDisplayMode(DisplayMode m) {
    aboutToChangeRows();
    rows_->setDisplayMode(m);
    goFirst();
}

void TableGrid::setFilter(tess::RowPredicate pred) {
    aboutToChangeRows();
    rows_->setFilter(std::move(pred));
    goFirst();
}

void TableGrid::refresh() {
    aboutToChangeRows();
    const int row = currentRow(), col = currentColumn();
    model_->tableChanged();
    if (row >= 0 && rows_->viewRow(row) >= 0) setCurrent(row, col);
    else if (rows_->rowCount() > 0) setCurrentIndex(rows_->index(0, std::max(0, col)));
    viewport()->update();
}

void TableGrid::rowChanged(int tableRow) { model_->rowChanged(tableRow); }

void TableGrid::setRowHeights(int row, int heading) {
    if (row > 0) verticalHeader()->setDefaultSectionSize(row);
    if (heading > 0) horizontalHeader()->setFixedHeight(heading);
    if (frozen_) {
        if (row > 0) frozen_->verticalHeader()->setDefaultSectionSize(row);
        if (heading > 0) frozen_->horizontalHeader()->setFixedHeight(heading);
    }
}

void TableGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    if (!currentIndex().isValid() && rows_->rowCount() > 0) goFirst();
}

void TableGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) {
        setCurrentIndex(i);
        emit cellDoubleClicked(rows_->tableRow(i.row()), i.column());
    }
    QTableView::mouseDoubleClickEvent(e);
}

// --- frozen leading columns: a second view over the same rows laid over the left edge

void TableGrid::setFrozenColumns(int n) {
    frozenCount_ = std::max(0, n);
    if (frozenCount_ == 0) {
        if (frozen_) frozen_->hide();
        return;
    }
    if (!frozen_) {
        frozen_ = new QTableView(this);
        frozen_->setObjectName(QStringLiteral("frozenColumns"));
        frozen_->setModel(rows_);
        frozen_->setSelectionModel(selectionModel());
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->horizontalHeader()->setHighlightSections(false);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollMode(verticalScrollMode());
        frozen_->setWordWrap(false);
        frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
        viewport()->stackUnder(frozen_);
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (section < frozenCount_) {
                frozen_->setColumnWidth(section, size);
                placeFrozen();
            }
        });
        connect(verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) { frozen_->setRowHeight(section, size); });
        connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(), &QAbstractSlider::setValue);
        connect(frozen_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
            emit cellDoubleClicked(rows_->tableRow(i.row()), i.column());
        });
    }
    for (int c = 0; c < model_->columnCount(); ++c) {
        frozen_->setColumnHidden(c, c >= frozenCount_);
        if (c < frozenCount_) frozen_->setColumnWidth(c, columnWidth(c));
    }
    frozen_->show();
    placeFrozen();
}

void TableGrid::placeFrozen() {
    if (!frozen_ || frozenCount_ == 0) return;
    int w = 0;
    for (int c = 0; c < frozenCount_ && c < model_->columnCount(); ++c) w += columnWidth(c);
    frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), w,
                         viewport()->height() + horizontalHeader()->height());
}

void TableGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    placeFrozen();
}

QModelIndex TableGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers mods) {
    const QModelIndex current = QTableView::moveCursor(action, mods);
    if (frozen_ && frozenCount_ > 0 && action == MoveLeft && current.column() >= frozenCount_) {
        // Keep the cell the cursor moves to out from under the frozen columns.
        int frozenWidth = 0;
        for (int c = 0; c < frozenCount_; ++c) frozenWidth += columnWidth(c);
        const int x = visualRect(current).topLeft().x();
        if (x < frozenWidth) {
            const int newValue = horizontalScrollBar()->value() + x - frozenWidth;
            horizontalScrollBar()->setValue(newValue);
        }
    }
    return current;
}

void TableGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (frozen_ && frozenCount_ > 0 && index.column() < frozenCount_) {
        // A frozen cell is always in view sideways; scroll only up or down.
        QTableView::scrollTo(rows_->index(index.row(), std::min(frozenCount_, model_->columnCount() - 1)), hint);
        return;
    }
    QTableView::scrollTo(index, hint);
}

// --- RowStyleBox

RowStyleBox::RowStyleBox(TableGrid* grid, int options, QWidget* parent) : QComboBox(parent), grid_(grid) {
    setObjectName(QStringLiteral("rowStyle"));
    setToolTip(QStringLiteral("改变显示方式"));
    setEditable(false);
    if (options & HeadingItem) addItem(QStringLiteral("显示方式"), -1);
    addItem(QStringLiteral("默认方式"), int(RowStyle::Plain));
    addItem(QStringLiteral("隔行方式"), int(RowStyle::Alternate));
    addItem(QStringLiteral("行列区分方式"), int(RowStyle::Checker));
    if (options & WithGreyDeleted) addItem(QStringLiteral("灰色显示删除方式"), int(RowStyle::GreyDeleted));
    connect(this, &QComboBox::activated, this, [this](int i) {
        const int s = itemData(i).toInt();
        if (!grid_ || s < 0) return;
        grid_->setRowStyle(RowStyle(s));
        grid_->viewport()->update();
        grid_->setFocus(Qt::OtherFocusReason);
    });
}

// --- DisplayModeBox

DisplayModeBox::DisplayModeBox(TableGrid* grid, int options, QWidget* parent)
    : QComboBox(parent), grid_(grid), options_(options) {
    setObjectName(QStringLiteral("displayMode"));
    setToolTip(QStringLiteral("改变显示方式"));
    setEditable(false);
    if (options & HeadingItem) addItem(QStringLiteral("显示方式"), -1);
    addItem(QStringLiteral("全部记录"), int(DisplayMode::All));
    addItem(QStringLiteral("删除记录"), int(DisplayMode::Deleted));
    addItem(QStringLiteral("保留记录"), int(DisplayMode::Kept));
    connect(this, &QComboBox::activated, this, [this](int i) {
        const int m = itemData(i).toInt();
        if (!grid_ || m < 0) return;
        if (options_ & ClearsFilter) grid_->rowView()->clearFilter();
        grid_->setDisplayMode(DisplayMode(m));
        grid_->viewport()->update();
        grid_->setFocus(Qt::OtherFocusReason);
    });
}

QLabel* DisplayModeBox::makeLabel(QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("显示方式"), parent);
    l->setObjectName(QStringLiteral("displayModeLabel"));
    return l;
}

void DisplayModeBox::showMode(DisplayMode m) {
    const int i = findData(int(m));
    if (i >= 0) setCurrentIndex(i);
}

} // namespace tess::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tablegrid.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tess::ui {

namespace {

// Room a cell's text has: the style's text margin either side and the grid line.
int cellPadding(const QWidget* w) {
    // Qt draws item text PM_FocusFrameHMargin + 1 pixels in from either side, so with a margin of
    // 2 this gives 2 * 3 + 1 = 7.
    return 2 * (w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1) + 1;
}

// A tooltip with a cell's whole text, when the cell cuts it off.
class FullTextTips : public QObject {
public:
    // The view is the parent, so the filter lives exactly as long as the view and callers need not
    // keep the pointer. It listens on the viewport because that is where an item view gets its
    // tooltip events.
    FullTextTips(QAbstractItemView* view) : QObject(view), view_(view) { view->viewport()->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ToolTip) return false;
        auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex i = view_->indexAt(help->pos());
        const QString text = i.isValid() ? i.data().toString() : QString();
        const QRect r = view_->visualRect(i);
        // Text that fits, and a spot with no cell, hide any tip still up from a neighbouring cell.
        // Both outcomes return true, so the view's own tooltip handling does not run after this
        // one.
        if (text.isEmpty() || QFontMetricsF(view_->font()).horizontalAdvance(text) <= r.width() - cellPadding(view_)) {
            QToolTip::hideText();
            return true;
        }
        // Passing the cell's rectangle makes Qt drop the tip once the mouse leaves that cell.
        QToolTip::showText(help->globalPos(), text, view_->viewport(), r);
        return true;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

// Headings in two lines: a group's common start spans its columns, each column shows the rest.
class GroupedHeader : public QHeaderView {
public:
    // Covers sections first to first + count - 1.
    struct Group {
        int first, count;
        QString label;
    };
    explicit GroupedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    void addGroup(Group g) {
        groups_.push_back(std::move(g));
        // Tells the header its contents changed, so that its cached size is worked out again with
        // the two-line height and it repaints. The max keeps the last section from being -1 while
        // there are no sections.
        headerDataChanged(Qt::Horizontal, 0, std::max(0, count() - 1));
    }
    // Where groups overlap the one added first wins. The pointer goes into groups_, so do not hold
    // it across addGroup.
    const Group* groupOf(int section) const {
        for (const Group& g : groups_)
            if (section >= g.first && section < g.first + g.count) return &g;
        return nullptr;
    }
    // The heading a grouped column shows under its group.
    QString below(int section) const {
        const QString h = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
        const Group* g = groupOf(section);
        // With the label "上月库存", the heading "上月库存数量" gives "数量". A heading that is no longer than
        // the label is returned whole, so the lower line is not left blank.
        return g && h.startsWith(g->label) && h.size() > g->label.size() ? h.mid(g->label.size()) : h;
    }

protected:
    QSize sectionSizeFromContents(int section) const override {
        QSize s = QHeaderView::sectionSizeFromContents(section);
        // Two lines of text and 8 pixels to spare: a font 16 pixels high needs 40. The height
        // applies to the whole header, so ungrouped columns become as tall once one group exists.
        if (!groups_.empty()) s.setHeight(std::max(s.height(), 2 * fontMetrics().height() + 8));
        return s;
    }
    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        const Group* g = groupOf(section);
        if (!g) {
            QHeaderView::paintSection(p, rect, section);
            return;
        }
        // An odd height gives its extra pixel to the lower line: 41 splits into 20 and 21.
        const int half = rect.height() / 2;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.section = section;
        opt.textAlignment = Qt::AlignCenter;
        // The group's line spans its columns; each column paints its own part of it.
        const int x = sectionViewportPosition(g->first);
        // For columns at x = 100 and 160, widths 60 and 50, the group's line runs from 100 to 210.
        // The label is centred in that whole span, so the pieces painted by the separate sections
        // join up into one text.
        const int last = g->first + g->count - 1;
        const int right = sectionViewportPosition(last) + sectionSize(last);
        opt.rect = QRect(x, rect.top(), right - x, half);
        opt.text = g->label;
        p->save();
        // Without the clip, each section would draw the full group line over its neighbours. The
        // save and restore around it keep the clip from cutting off the lower line drawn next.
        p->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half));
        style()->drawControl(QStyle::CE_Header, &opt, p, this);
        p->restore();
        opt.rect = QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
        opt.text = below(section);
        style()->drawControl(QStyle::CE_Header, &opt, p, this);
    }

private:
    std::vector<Group> groups_;
};

TableGrid::TableGrid(tess::Table* table, std::vector<Column> columns, QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("grid"));
    // Model, row view and header all have the grid as parent and go with it. The table is passed
    // on as a pointer, so it has to outlive the grid.
    model_ = new TableModel(table, std::move(columns), this);
    model_->setEditable(false);
    rows_ = new RowView(model_, this);
    header_ = new GroupedHeader(this);
    setHorizontalHeader(header_);
    setModel(rows_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    new FullTextTips(this);
    const int n = model_->columnCount();
    // Both vectors have one entry per column and are sized before the first width is set. A 0 in
    // least_ marks a column that fitColumns must leave alone.
    full_.assign(std::size_t(n), 0);
    least_.assign(std::size_t(n), 0);
    const QFontMetricsF body(font());
    for (int c = 0; c < n; ++c) {
        const Column& col = model_->column(c);
        const int w = col.widthPx > 0 ? col.widthPx : contentWidth(c);
        setColumnWidth(c, w);
        if (col.leastBytes > 0) {
            full_[std::size_t(c)] = w;
            // The least width holds leastBytes zeros or the whole heading, whichever is wider.
            // With 8-pixel digits, leastBytes 10, a 64-pixel heading and a padding of 7, that is
            // 80 + 7 + 2 = 89, cut down to w if the column starts out narrower.
            const int least =
                int(std::ceil(std::max(body.horizontalAdvance(QLatin1Char('0')) * col.leastBytes,
                                       QFontMetricsF(horizontalHeader()->font()).horizontalAdvance(col.heading)))) +
                cellPadding(this) + 2;
            least_[std::size_t(c)] = std::min(w, least);
        }
    }
    // A width set later (by the screen, or the clerk dragging the heading) is the column's own.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        // fitting_ tells the widths fitColumns sets from those set by anyone else: recording its
        // narrowed widths here would lose the full width, and the column could not grow back. The
        // connection is made after the loop above, which fills in full_ and least_ itself.
        if (fitting_ || c < 0 || c >= int(least_.size()) || least_[std::size_t(c)] <= 0) return;
        full_[std::size_t(c)] = size;
        // Keeps least_ from exceeding full_, which fitColumns relies on when it sums full_ -
        // least_ as the room to give back.
        least_[std::size_t(c)] = std::min(least_[std::size_t(c)], size);
    });
}

int TableGrid::contentWidth(int c) const {
    // As wide as its heading and its field's widest content: a number field its widest figure
    // as the grid shows it, a text field its bytes (a Chinese character takes two, and is
    // about two digits wide) up to 30, a looked-up text up to 20. A pixel either side beyond
    // the style's margins keeps figures off the grid lines.
    const Column& col = model_->column(c);
    const tess::Table& table = model_->table();
    const QFontMetricsF body(font()), head(horizontalHeader()->font());
    // Digits may differ in width in a proportional font, so the widest of the ten stands for all
    // of them.
    const qreal digit = [&] {
        qreal w = 0;
        for (char16_t d = u'0'; d <= u'9'; ++d) w = std::max(w, body.horizontalAdvance(QChar(d)));
        return w;
    }();
    // Ten digits is the fallback for a column with neither a field nor a source width, such as a
    // plain computed one.
    qreal text = digit * 10;
    if (col.field >= 0) {
        const auto& f = table.fields()[std::size_t(col.field)];
        if (f.type == tess::FieldType::Numeric || f.type == tess::FieldType::Float) {
            // A field's width counts the point and the decimals: width 10 with 2 decimals leaves
            // 10 - 3 = 7 whole digits. The max keeps at least one when the decimals use up the
            // width.
            const int whole = std::max(1, f.width - (f.decimals > 0 ? f.decimals + 1 : 0));
            const int shown = col.decimals >= 0 ? col.decimals : f.decimals;
            const qreal fraction = shown > 0 ? body.horizontalAdvance(QLatin1Char('.')) + digit * shown : 0;
            // A minus sign takes the place of one whole digit, so the wider of 7 digits and a sign
            // with 6 digits is used. The fraction follows the column's own decimals where it sets
            // them, as the displayed text does.
            text = fraction + std::max(digit * whole, body.horizontalAdvance(QLatin1Char('-')) + digit * (whole - 1));
        } else if (f.type == tess::FieldType::Date) {
            text = body.horizontalAdvance(QStringLiteral("0000-00-00"));
        } else {
            text = digit * std::min(f.width, 30);
        }
    } else if (col.sourceWidth > 0) {
        text = digit * std::min(col.sourceWidth, 20);
    }
    // A grouped column is measured by the rest of its heading alone, since the common start is
    // drawn across the group.
    const QString heading = header_->groupOf(c) ? header_->below(c) : col.heading;
    return int(std::ceil(std::max(text, head.horizontalAdvance(heading)))) + cellPadding(this) + 2;
}

void TableGrid::setHeadingGroup(int first, int count) {
    // A range that is empty or runs past the columns is ignored, leaving headings and widths as
    // they were.
    if (count < 1 || first < 0 || first + count > columnCount()) return;
    // The group's label: what all its headings begin with.
    QString label = column(first).heading;
    for (int c = first + 1; c < first + count; ++c) {
        const QString& h = column(c).heading;
        int k = 0;
        while (k < label.size() && k < h.size() && label[k] == h[k]) ++k;
        // After each heading the label keeps just what they have shared so far: "上月库存数量" against
        // "上月库存金额" leaves "上月库存". Headings with nothing in common end with an empty label, and
        // then the lower line shows them whole.
        label.truncate(k);
    }
    // The group has to be added before the widths are worked out, because contentWidth asks the
    // header whether the column is grouped and measures the shorter heading if so.
    header_->addGroup({first, count, label});
    int sum = 0;
    for (int c = first; c < first + count; ++c) {
        // A column declared with a fixed width keeps it. For a narrowable column the resize
        // handler records the new width as its full one.
        if (column(c).widthPx <= 0) setColumnWidth(c, contentWidth(c));
        sum += columnWidth(c);
    }
    const int need = int(std::ceil(QFontMetricsF(header_->font()).horizontalAdvance(label))) + cellPadding(this) + 2;
    // If the label is wider than its columns together, the last one takes the difference: with 70
    // needed and a sum of 60 it grows by 10.
    if (sum < need) setColumnWidth(first + count - 1, columnWidth(first + count - 1) + need - sum);
    fitColumns();
}

// A narrowable column may currently be squeezed, so its remembered width is given instead of the
// one on screen.
int TableGrid::fullWidth(int c) const { return least_[std::size_t(c)] > 0 ? full_[std::size_t(c)] : columnWidth(c); }

void TableGrid::fitColumns() {
    // Setting a width can change the layout and resize the viewport, which calls this again;
    // fitting_ stops that recursion. Grids without narrowable columns leave at once.
    if (fitting_ || std::none_of(least_.begin(), least_.end(), [](int w) { return w > 0; })) return;
    fitting_ = true;
    const int room = viewport()->width();
    const int n = columnCount();
    std::vector<int> width(static_cast<std::size_t>(n));
    int total = 0;
    for (int c = 0; c < n; ++c) {
        // Every pass starts from the full widths, not the present ones, so narrowed columns widen
        // again when the grid grows. If the total fits, these are the widths applied.
        width[std::size_t(c)] = fullWidth(c);
        if (!isColumnHidden(c)) total += width[std::size_t(c)];
    }
    // Example: room 300, A 120 down to 80, B fixed at 100, C 150 down to 90, total 370. At their
    // least they use 80 + 100 + 90 = 270, so all three are shown and 30 is spare. The slack is 40
    // + 60 = 100; A gets 30 * 40 / 100 = 12 and C gets 18, making 92 + 100 + 108 = 300.
    if (total > room) {
        // Narrowable columns at their least; then the leading columns that fit whole, and what
        // room is left goes back to the narrowable ones among them.
        int used = 0, shown = 0;
        for (int c = 0; c < n; ++c) {
            if (isColumnHidden(c)) continue;
            const int w = least_[std::size_t(c)] > 0 ? least_[std::size_t(c)] : width[std::size_t(c)];
            // The first column that does not fit ends the count, even if a later, narrower one
            // would fit. The columns from there on keep their full width.
            if (used + w > room) break;
            used += w;
            shown = c + 1;
        }
        int slack = 0;
        for (int c = 0; c < shown; ++c)
            if (least_[std::size_t(c)] > 0 && !isColumnHidden(c))
                slack += full_[std::size_t(c)] - least_[std::size_t(c)];
        // Capped at the slack, so a large gap left by a wide column that did not fit is not all
        // pushed into the narrowable ones.
        const int spare = std::min(room - used, slack);
        int given = 0, last = -1;
        for (int c = 0; c < shown; ++c) {
            if (least_[std::size_t(c)] <= 0 || isColumnHidden(c)) continue;
            // The product is taken in 64 bits so it cannot overflow, and the test on slack avoids
            // dividing by zero when each narrowable column is already at its full width.
            const int give =
                slack > 0 ? int(qint64(spare) * (full_[std::size_t(c)] - least_[std::size_t(c)]) / slack) : 0;
            width[std::size_t(c)] = least_[std::size_t(c)] + give;
            given += give;
            last = c;
        }
        // The integer divisions round down, and the last narrowable column takes what they
        // dropped: 10 spare pixels over slacks of 10 and 20 give 3 and 6, and the remaining 1 goes
        // here.
        if (last >= 0) width[std::size_t(last)] += spare - given;
    }
    for (int c = 0; c < n; ++c)
        if (least_[std::size_t(c)] > 0 && columnWidth(c) != width[std::size_t(c)])
            setColumnWidth(c, width[std::size_t(c)]);
    fitting_ = false;
}

bool TableGrid::viewportEvent(QEvent* e) {
    const bool done = QTableView::viewportEvent(e);
    // The viewport can change width while the grid does not, for instance when a vertical scroll
    // bar appears, so the fit hangs on its resize and not on the grid's. The base class handles
    // the event first.
    if (e->type() == QEvent::Resize) fitColumns();
    return done;
}

QSize TableGrid::sizeHint() const {
    // As wide as all its columns, so a screen can be sized to show them.
    int w = 2 * frameWidth();
    // Full widths are used so that a grid squeezed at the moment does not ask for its squeezed
    // size.
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!isColumnHidden(c)) w += fullWidth(c);
    if (verticalHeader()->isVisible()) w += verticalHeader()->width();
    // Room for the scroll bar is counted even while it is not showing, so its later arrival does
    // not narrow the columns.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {w, QTableView::sizeHint().height()};
}

// Without a cursor the index has row -1, which tableRow answers with -1.
int TableGrid::currentRow() const { return rows_->tableRow(currentIndex().row()); }
int TableGrid::currentColumn() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

void TableGrid::setCurrent(int tableRow, int column) {
    const int v = rows_->viewRow(tableRow);
    // A row hidden by the filter or the display mode leaves the cursor where it is.
    if (v < 0) return;
    if (column < 0) column = std::max(0, currentColumn());
    setCurrentIndex(rows_->index(v, column));
}

void TableGrid::goFirst() {
    if (rows_->rowCount() == 0) {
        // With no rows shown the cursor is cleared, and currentRow and currentColumn then give -1.
        setCurrentIndex({});
        return;
    }
    setCurrentIndex(rows_->index(0, std::max(0, currentColumn())));
}

void TableGrid::setDisplayMode(DisplayMode m) {
    // The hook comes first so that a subclass can commit an open editor while its row still exists
    // in the view. Changing the mode resets the row view, which drops the cursor, so goFirst has
    // to come last.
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
    // The cursor is read after the hook and before the reset that clears it. It is kept as a table
    // row, since the same record may land on another view row after the rebuild.
    const int row = currentRow(), col = currentColumn();
    model_->tableChanged();
    // tableChanged has already rebuilt the row view, so viewRow answers for the new contents. A
    // row that is gone or filtered out sends the cursor to the first row, in the same column.
    if (row >= 0 && rows_->viewRow(row) >= 0)
        setCurrent(row, col);
    else if (rows_->rowCount() > 0)
        setCurrentIndex(rows_->index(0, std::max(0, col)));
    viewport()->update();
}

void TableGrid::rowChanged(int tableRow) { model_->rowChanged(tableRow); }

void TableGrid::setRowHeights(int row, int heading) {
    if (row > 0) verticalHeader()->setDefaultSectionSize(row);
    if (heading > 0) horizontalHeader()->setFixedHeight(heading);
    // The frozen view needs the same heights or its rows would not line up with the grid's. If it
    // is created later, it takes them over then.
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
        // The cursor is moved before the signal, so a receiver that reads currentRow gets the cell
        // that was clicked.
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
    // The overlay is built once, on first use; later calls hide it, show it or change which
    // columns it has.
    if (!frozen_) {
        frozen_ = new QTableView(this);
        frozen_->setObjectName(QStringLiteral("frozenColumns"));
        frozen_->setModel(rows_);
        // Sharing the selection model gives both views one cursor and one selection. It must
        // follow setModel, which installs a selection model of its own.
        frozen_->setSelectionModel(selectionModel());
        // Keys stay with the main grid, so its moveCursor sees the movements even when a frozen
        // cell is clicked.
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->horizontalHeader()->setHighlightSections(false);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll bars of the two views exchange raw values, which mean the same thing in both
        // only if the scroll modes agree.
        frozen_->setVerticalScrollMode(verticalScrollMode());
        frozen_->setWordWrap(false);
        frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
        new FullTextTips(frozen_);
        viewport()->stackUnder(frozen_);
        // Widths are changed in the main grid and copied over; the overlay's own headings are
        // fixed. The overlay must then be placed again, as its width is the sum of its columns.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (section < frozenCount_) {
                frozen_->setColumnWidth(section, size);
                placeFrozen();
            }
        });
        connect(verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) { frozen_->setRowHeight(section, size); });
        // Linked both ways, so a wheel turn over either view moves the other. This does not loop,
        // because setting a scroll bar to the value it has emits nothing.
        connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
                &QAbstractSlider::setValue);
        // A double-click on the overlay does not reach mouseDoubleClickEvent, so it is passed on
        // here with the same table row and column.
        connect(frozen_, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& i) { emit cellDoubleClicked(rows_->tableRow(i.row()), i.column()); });
    }
    // Run on every call, because a different n changes which columns the overlay hides and widths
    // may have moved on while it was hidden.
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
    // With equal heading heights, the first row starts at the same level in both views.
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
    // Just a step left onto an unfrozen column is handled: that cell can be inside the viewport
    // and still be covered by the overlay.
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
    // Each entry carries its style as item data, so the optional entries can shift positions
    // without affecting the handler. The heading entry carries -1, which the handler ignores.
    if (options & HeadingItem) addItem(QStringLiteral("显示方式"), -1);
    addItem(QStringLiteral("默认方式"), int(RowStyle::Plain));
    addItem(QStringLiteral("隔行方式"), int(RowStyle::Alternate));
    addItem(QStringLiteral("行列区分方式"), int(RowStyle::Checker));
    if (options & WithGreyDeleted) addItem(QStringLiteral("灰色显示删除方式"), int(RowStyle::GreyDeleted));
    // activated fires for a choice by the user and not for setCurrentIndex, so setting the box
    // from code leaves the grid alone.
    connect(this, &QComboBox::activated, this, [this](int i) {
        const int s = itemData(i).toInt();
        // grid_ is a QPointer and turns null when the grid is destroyed, so the box may outlive
        // it.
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
        // The heading entry's -1 stops here, before the filter, the mode or the focus is touched.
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
    // setCurrentIndex does not emit activated, so the grid keeps its mode. A mode with no entry
    // leaves the box as it was.
    if (i >= 0) setCurrentIndex(i);
}

} // namespace tess::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/queryscreen.h"

#include "ui/yearmonthboxes.h"

#include <QLineEdit>
#include <QTimer>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::ui {

// Stacks a title, a top row, a grid and a button row, and keeps a row count and total beside the
// buttons. Changes in the grid's model go through queueCount(), which gathers them into one later
// countShown(); setGrid() and setTotalColumn() count directly. setGrid() has to come before
// filterBar() and addRowStyleBox(), which are built on grid_. The period boxes and the filter bar
// are made on first request, and each then queues a step that places the opening focus.
QueryScreen::QueryScreen(const QString& caption, QWidget* parent) : Screen(caption, parent) {
    setObjectName(QStringLiteral("queryScreen"));
    layout_ = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("titleLabel"));
    title_->setAlignment(Qt::AlignCenter);
    QFont f = title_->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    title_->setFont(f);
    layout_->addWidget(title_);
    top_ = new QHBoxLayout;
    layout_->addLayout(top_);

    auto* buttons = new QHBoxLayout;
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("shownTotals"));
    buttons->addWidget(totals_);
    buttons->addStretch();
    export_ = new QPushButton(QStringLiteral("导出到EXCEL"), this);
    export_->setObjectName(QStringLiteral("exportButton"));
    end_ = new QPushButton(QStringLiteral("结束"), this);
    end_->setObjectName(QStringLiteral("endButton"));
    end_->setToolTip(QStringLiteral("结束操作退出"));
    buttons->addWidget(export_);
    buttons->addWidget(end_);
    layout_->addLayout(buttons);
    connect(export_, &QPushButton::clicked, this, &QueryScreen::exportRequested);
    connect(end_, &QPushButton::clicked, this, &Screen::closeScreen);
    resize(960, 600);
}

void QueryScreen::setTitle(const QString& text) { title_->setText(text); }

YearMonthBoxes* QueryScreen::addPeriodBoxes() {
    if (!period_) {
        period_ = new YearMonthBoxes(this);
        // Index 0 keeps the boxes first in the row even when other controls were added before
        // them.
        top_->insertWidget(0, period_);
        // The screen opens with the cursor in the year box, as every period screen does (not
        // as a focus proxy: the filter boxes' own focus moves must stay theirs).
        QTimer::singleShot(0, period_->yearBox(), [box = period_->yearBox()] {
            // Runs from the event loop, after the code that is building the screen has returned. A
            // focused widget that is not a button keeps the focus. The box is the timer's context,
            // so nothing runs if it is deleted first.
            if (!box->window()->focusWidget() || qobject_cast<QPushButton*>(box->window()->focusWidget()))
                box->setFocus(Qt::OtherFocusReason);
        });
    }
    return period_;
}

TableGrid* QueryScreen::setGrid(tess::Table* table, std::vector<Column> columns) {
    Q_ASSERT(!grid_);
    grid_ = new TableGrid(table, std::move(columns), this);
    grid_->setObjectName(QStringLiteral("queryGrid"));
    // The button row is the last item, so the grid goes in just above it: with title, top row and
    // buttons the count is 3 and the grid gets index 2.
    layout_->insertWidget(layout_->count() - 1, grid_, 1);
    // A column set before the grid exists is kept, -1 included; the search runs only when none was
    // chosen.
    if (!totalChosen_) {
        const auto& fields = grid_->table().fields();
        // The first match makes totalColumn_ non-negative, which ends the loop.
        for (int c = 0; c < grid_->columnCount() && totalColumn_ < 0; ++c) {
            const int f = grid_->column(c).field;
            if (f < 0 || f >= int(fields.size()) || fields[std::size_t(f)].type == FieldType::Char ||
                fields[std::size_t(f)].type == FieldType::Date)
                continue;
            const QString& name = fields[std::size_t(f)].name;
            if (name.endsWith(QLatin1String("JE")) || name.endsWith(QLatin1String("je")) ||
                name.endsWith(QStringLiteral("金额")))
                totalColumn_ = c;
        }
    }
    QAbstractItemModel* shown = grid_->model();
    // Value changes are watched as well as row changes, since an edited amount alters the total
    // while the count stays the same.
    connect(shown, &QAbstractItemModel::modelReset, this, &QueryScreen::queueCount);
    connect(shown, &QAbstractItemModel::layoutChanged, this, &QueryScreen::queueCount);
    connect(shown, &QAbstractItemModel::rowsInserted, this, &QueryScreen::queueCount);
    connect(shown, &QAbstractItemModel::rowsRemoved, this, &QueryScreen::queueCount);
    connect(shown, &QAbstractItemModel::dataChanged, this, &QueryScreen::queueCount);
    // The model was filled before the signals were connected, so the first count has to be made
    // here.
    countShown();
    return grid_;
}

void QueryScreen::setTotalColumn(int column) {
    totalChosen_ = true;
    totalColumn_ = column;
    if (grid_) countShown();
}

void QueryScreen::queueCount() {
    // A burst of 100 signals within one event leads to a single recount, as the first sets the
    // flag and the other 99 return.
    if (countQueued_) return;
    countQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before counting, so that a change arriving during the count can queue another
        // one.
        countQueued_ = false;
        countShown();
    });
}

void QueryScreen::countShown() {
    if (!grid_) return;
    const std::vector<int>& rows = grid_->shownRows();
    QString text = QStringLiteral("共 %1 条").arg(rows.size());
    // A column outside the grid gives -1 here, and the text then holds the count alone.
    const int f = totalColumn_ >= 0 && totalColumn_ < grid_->columnCount() ? grid_->column(totalColumn_).field : -1;
    if (f >= 0) {
        const tess::Table& t = grid_->table();
        tess::Decimal sum(0, 2);
        // The sum reads the table by table row and field index, not by the row and column
        // positions of the grid.
        for (int r : rows) sum += t.number(r, f);
        text += QStringLiteral("　%1合计 %2")
                    .arg(grid_->column(totalColumn_).heading.simplified().remove(u' '),
                         QString::fromStdString(sum.toString(2)));
    }
    totals_->setText(text);
}

FilterBar* QueryScreen::filterBar() {
    Q_ASSERT(grid_);
    if (!filters_) {
        filters_ = new FilterBar(grid_, this);
        top_->addWidget(filters_, 1);
        // Without period boxes the screen opens with the cursor in its filter, never on
        // "导出到EXCEL", where Space or Enter would export at once.
        QTimer::singleShot(0, filters_, [this] {
            // Tested when the timer fires, so period boxes added after the filter bar still win
            // the focus.
            if (period_) return;
            QWidget* now = window()->focusWidget();
            if (now && !qobject_cast<QPushButton*>(now)) return;
            for (QWidget* w : filters_->findChildren<QWidget*>())
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(Qt::OtherFocusReason);
                    return;
                }
        });
    }
    return filters_;
}

RowStyleBox* QueryScreen::addRowStyleBox(int options) {
    Q_ASSERT(grid_);
    auto* box = new RowStyleBox(grid_, options, this);
    top_->addWidget(box);
    return box;
}

void QueryScreen::addToTopRow(QWidget* w) { top_->addWidget(w); }

} // namespace tess::ui

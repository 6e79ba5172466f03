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
        top_->insertWidget(0, period_);
        // The screen opens with the cursor in the year box, as every period screen does (not
        // as a focus proxy: the filter boxes' own focus moves must stay theirs).
        QTimer::singleShot(0, period_->yearBox(), [box = period_->yearBox()] {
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
    layout_->insertWidget(layout_->count() - 1, grid_, 1);
    return grid_;
}

FilterBar* QueryScreen::filterBar() {
    Q_ASSERT(grid_);
    if (!filters_) {
        filters_ = new FilterBar(grid_, this);
        top_->addWidget(filters_, 1);
        // Without period boxes the screen opens with the cursor in its filter, never on
        // "导出到EXCEL", where Space or Enter would export at once.
        QTimer::singleShot(0, filters_, [this] {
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

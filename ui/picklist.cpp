// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picklist.h"

#include "ui/callerblock.h"
#include "ui/placement.h"

#include "ui/focus.h"
#include "ui/keys.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::ui {

// Shows a grid over a table in a dialog that blocks its caller, and ends with a chosen row or with
// none. A double-click or Enter in the grid goes through pick(), the end button through its click
// handler; both run their callback, emit their signal and then call finish(). The callback
// therefore runs while the grid still has its filter. finish() sets finishing_, and until then
// closeEvent() refuses every close, so a window manager cannot dismiss the list without one of
// these steps.
PickList::PickList(const QString& caption, const QString& heading, tess::Table* table, std::vector<Column> columns,
                   QWidget* over)
    : QDialog(over ? over->window() : nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("pickList"));
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the calling screen is blocked, so the help pad stays usable.
    blockCallerWhileOpen(this, over);

    auto* lay = new QVBoxLayout(this);
    heading_ = new QLabel(heading, this);
    heading_->setObjectName(QStringLiteral("headingLabel"));
    heading_->setAlignment(Qt::AlignCenter);
    QFont f = heading_->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    heading_->setFont(f);
    lay->addWidget(heading_);

    grid_ = new TableGrid(table, std::move(columns), this);
    grid_->setObjectName(QStringLiteral("pickGrid"));
    filters_ = new FilterBar(grid_, this);
    filters_->afterFilter = [this](int) { sendFocus(filters_->modeBox()); };

    controls_ = new QHBoxLayout;
    controls_->addWidget(filters_, 1);
    lay->addLayout(controls_);
    lay->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    end_ = new QPushButton(QStringLiteral("结束"), this);
    end_->setObjectName(QStringLiteral("endButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter pressed elsewhere
    // in the list could click this one and end it.
    end_->setAutoDefault(false);
    buttons->addWidget(end_);
    lay->addLayout(buttons);

    connect(grid_, &TableGrid::cellDoubleClicked, this, &PickList::pick);
    connect(end_, &QPushButton::clicked, this, [this] {
        if (onEnd) onEnd();
        emit ended();
        finish();
    });
    resize(720, 480);
}

RowStyleBox* PickList::addRowStyleBox(int options) {
    auto* box = new RowStyleBox(grid_, options, this);
    controls_->addWidget(box);
    return box;
}

DisplayModeBox* PickList::addDisplayModeBox(int options) {
    auto* box = new DisplayModeBox(grid_, options, this);
    controls_->addWidget(box);
    return box;
}

void PickList::setInitialFilter(tess::RowPredicate pred) { grid_->setFilter(std::move(pred)); }

void PickList::pick(int row, int column) {
    // With the default set {0}, a double-click in column 2 stops here and the list stays open.
    if (row < 0 || !pickColumns_.count(column)) return;
    if (onPick) onPick(row);
    emit picked(row);
    finish();
}

void PickList::open() {
    // Installed last, so it runs before any row-moving keys the list's grid was given.
    if (!enterPicks_) {
        // Qt calls the filter installed last first, so the order of installation decides who sees
        // Enter first.
        grid_->installEventFilter(this);
        enterPicks_ = true;
    }
    centreOverParent(this);
    show();
    raise();
    activateWindow();
    grid_->goFirst();
    sendFocus(grid_);
}

void PickList::finish() {
    // A callback may call finish() itself; the call that follows it in pick() or the end handler
    // then returns here.
    if (finishing_) return;
    // Must be set before close(), because closeEvent() accepts only when it is true.
    finishing_ = true;
    grid_->clearFilter();
    close();
}

void PickList::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Clicking the button keeps one path for ending the list. Esc is never handed on to
        // QDialog, with or without escapeEnds_.
        if (escapeEnds_ && !finishing_) end_->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void PickList::showEvent(QShowEvent* e) {
    keyboardReach(this);
    QDialog::showEvent(e);
}

bool PickList::eventFilter(QObject* o, QEvent* e) {
    if (o == grid_ && e->type() == QEvent::KeyPress && !finishing_) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, so that flag is masked out; Enter with Shift, Ctrl
        // or Alt is left to the grid.
        if (enter && !(ke->modifiers() & ~Qt::KeypadModifier)) {
            const int row = grid_->currentRow();
            // The set is sorted, so its first entry is the lowest pick column and passes the check
            // in pick(): for {2, 5} it is 2. With no current row nothing is picked, but the key is
            // still consumed.
            if (row >= 0 && !pickColumns_.empty()) pick(row, *pickColumns_.begin());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void PickList::closeEvent(QCloseEvent* e) {
    if (finishing_)
        e->accept();
    else
        e->ignore();
}

} // namespace tess::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/hintline.h"

#include "ui/entrygrid.h"
#include "ui/focus.h"

#include <QApplication>

namespace tess::ui {

namespace {
// The hint follows the focus whatever brought it: a box the cursor was sent to while a message
// box was up takes it back as the window is activated again, and still says what it takes.
class FocusHint : public QObject {
public:
    FocusHint(QWidget* w, std::function<void()> fn) : QObject(w), fn_(std::move(fn)) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};
} // namespace

HintLine::HintLine(const QString& initial, QWidget* parent) : QLabel(initial, parent) {
    setObjectName(QStringLiteral("hintLine"));
}

void HintLine::setHint(QWidget* control, const QString& text) {
    setHint(control, [text] { return text; });
}

void HintLine::setHint(QWidget* control, std::function<QString()> text) {
    QPointer<HintLine> self(this);
    new FocusHint(control, [self, text] {
        if (self) self->setText(text());
    });
}

void HintLine::setColumnHint(EntryGrid* grid, int column, std::function<QString(int row)> text) {
    connect(grid, &EntryGrid::arrived, this, [this, grid, column, text](int row, int col) {
        // A move the screen made while the cursor is in a box (a slip narrowed, say) is no
        // arrival of the clerk's: the box keeps its hint.
        const QWidget* f = QApplication::focusWidget();
        if (col == column && (f == grid || grid->isAncestorOf(f))) setText(text(row));
    });
    // The cursor may come back into the grid onto the cell it stood on: no move, but the
    // line must not keep the hint of the box just left.
    QPointer<HintLine> self(this);
    QPointer<EntryGrid> g(grid);
    new FocusHint(grid, [self, g, column, text] {
        if (self && g && g->currentIndex().isValid() && g->currentColumn() == column)
            self->setText(text(g->currentRow()));
    });
}

} // namespace tess::ui

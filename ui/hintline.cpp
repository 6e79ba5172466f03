/*
 * Rewrites one label as the cursor arrives in controls or grid columns; the latest arrival wins,
 * and no leave brings the initial text back.
 */
#include "ui/hintline.h"

#include "ui/entrygrid.h"
#include "ui/focus.h"

namespace tess::ui {

HintLine::HintLine(const QString& initial, QWidget* parent) : QLabel(initial, parent) {
    setObjectName(QStringLiteral("hintLine"));
}

void HintLine::setHint(QWidget* control, const QString& text) {
    setHint(control, [text] { return text; });
}

void HintLine::setHint(QWidget* control, std::function<QString()> text) {
    // The filter belongs to the control and may outlive this label, hence the guarded pointer.
    // `text` is asked at each arrival, so it can follow current data.
    QPointer<HintLine> self(this);
    onEnter(control, [self, text] {
        if (self) self->setText(text());
    });
}

void HintLine::setColumnHint(EntryGrid* grid, int column, std::function<QString(int row)> text) {
    connect(grid, &EntryGrid::arrived, this, [this, column, text](int row, int col) {
        if (col == column) setText(text(row));
    });
}

} // namespace tess::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entry screen a pick list or quick-add dialog works for: its window, the line its
// cursor stood on when the window opened, and how to give control back to it.
//
//     master::CallerLine line;
//     line.over = this;                     // the slip screen
//     line.lines = &wzku;
//     line.row = grid->currentRow();
//     line.setLookup = [this](bool on) { lookupOn_ = on; };
//     line.showSlip = [this](const QString& slip) { showSlip(slip); };
//     line.lineChanged = [this](int row) { grid->rowChanged(row); };
//
// Every callback is optional. The window writes only into `row` of `lines`, whatever the
// caller's cursor did meanwhile. What goes between caller and window goes through this one
// object: `handed` in, the line or `chosen` back.

#include "store/table.h"

#include <QString>

#include <functional>

class QWidget;

namespace tess::master {

struct CallerLine {
    QWidget* over = nullptr;      // the window the list opens over
    tess::Table* lines = nullptr; // the caller's line table: wzku, cljhku, ysdj, hysfkku
    int row = -1;                 // the line current when the window opened

    // The caller's lookup of names next to codes: false while the window is open.
    std::function<void(bool on)> setLookup;
    // Slip screens: show the lines of this slip again, marked ones included.
    std::function<void(const QString& slip)> showSlip;
    // Plan, budget-price and payment screens: go back to this record.
    std::function<void(int row)> goToRow;
    // The window wrote into the line; the caller redraws it.
    std::function<void(int row)> lineChanged;

    // Handed to the window: the code cell's text (material lists), the code prefix (plan
    // list), the supplier number (slip supplier list and quick-add).
    QString handed;
    // Handed back by the window: the code chosen in the plan list, the supplier number chosen
    // or added for a slip (which waits in the slip header until its box takes it).
    std::function<void(const QString& value)> chosen;

    bool hasLine() const { return lines && row >= 0 && row < lines->rowCount(); }
    QString text(const QString& field) const { return hasLine() ? lines->text(row, field) : QString(); }
    // Writes a field of the line; a value that does not fit is reported, never cut.
    bool write(const QString& field, const QString& value) const;
    bool writeNumber(const QString& field, const tess::Table& from, int fromRow, const QString& fromField) const;
    void lookup(bool on) const {
        if (setLookup) setLookup(on);
    }
    void handBack(const QString& value) const {
        if (chosen) chosen(value);
    }
};

} // namespace tess::master

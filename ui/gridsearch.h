// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A search box over a grid: the cursor goes to the first row whose first searched column
// begins with the text typed, or whose other searched columns contain it (letters in either
// case). Enter goes on to the next such row, from the top again after the last; the grid's
// rows stay as they are (nothing is filtered away from an entry grid).
//
//     auto* find = new GridSearch(grid, {kCode, kShortCode, kName}, this);
//     row->addWidget(find);

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;

namespace tess::ui {

class TableGrid;

class GridSearch : public QWidget {
    Q_OBJECT
public:
    GridSearch(TableGrid* grid, std::vector<int> columns, QWidget* parent = nullptr);

    QLineEdit* box() const { return box_; } // objectName "searchBox"
    QLabel* note() const { return note_; }  // objectName "searchNote": "没有找到" when nothing matches
    // Puts the cursor on the next row (in the order shown) that matches, from `fromRow`
    // (a row shown, -1 for the top); false when none does.
    bool find(int fromRow);

private:
    bool matches(int viewRow, const QString& text) const;

    TableGrid* grid_;
    std::vector<int> columns_;
    QLineEdit* box_;
    QLabel* note_;
};

} // namespace tess::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hint line of a screen: a label whose text changes with the control (or grid
// column) that receives the cursor. Controls without a hint leave the text as it is.
//
//     auto* hint = new HintLine("按ESC键退出！！！", this);
//     hint->setHint(supplierBox, "双击输入供应商编号处 供应商帮助");
//     hint->setHint(receiverBox, [this] { return supplierName(); });
//     hint->setColumnHint(grid, kCode, [](int) { return QStringLiteral("双击或输入Q、q得到材料编号帮助"); });

#include <QHash>
#include <QLabel>
#include <QPointer>

#include <functional>

namespace tess::ui {

class EntryGrid;

class HintLine : public QLabel {
    Q_OBJECT
public:
    explicit HintLine(const QString& initial, QWidget* parent = nullptr);

    void setHint(QWidget* control, const QString& text);
    void setHint(QWidget* control, std::function<QString()> text);
    // Shown when the grid's cursor arrives in the column (the row is passed).
    void setColumnHint(EntryGrid* grid, int column, std::function<QString(int row)> text);
};

} // namespace tess::ui

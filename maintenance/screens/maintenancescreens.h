// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list screens of the "数据管理" pad: "数据导入(导出)" and "恢复快照". (The backup, the
// year's deletion and the row deletions are declared in maintenance/operations.cpp.) Each
// dialog the screens open (save and open dialogs) goes through a replaceable function, so
// tests can give the answer a clerk would.

#include "store/table.h"
#include "ui/screen.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace tess::ui {
class TableGrid;
}

namespace tess::maintenance {

// "数据导入(导出)": the material code table, exported to and imported from a workbook.
class ImportExportScreen : public ui::Screen {
    Q_OBJECT
public:
    // nullptr (with the message shown) when the code table cannot be had for exclusive use.
    static ImportExportScreen* make();
    explicit ImportExportScreen(Table codes, QWidget* parent = nullptr);
    ui::TableGrid* grid() const { return grid_; }
    QLabel* countLine() const { return count_; }
    // The save dialog (from a default path) and the open dialog; empty when cancelled.
    std::function<QString(const QString& defaultPath)> chooseSaveFile;
    std::function<QString()> chooseOpenFile;

    void exportCodes();
    void importCodes();

protected:
    void closeTables() override;

private:
    std::optional<Table> codes_;
    ui::TableGrid* grid_ = nullptr;
    QLabel* count_;
};

// "恢复快照": the snapshots, newest first; a chosen one is restored after a confirmation.
class SnapshotScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit SnapshotScreen(QWidget* parent = nullptr);
    QTableWidget* list() const { return list_; }
    void restoreChosen();
    void removeChosen();

private:
    void reload();
    // The row the clerk chose, or -1.
    int chosenRow() const;
    QTableWidget* list_;
    QStringList ids_;
};

} // namespace tess::maintenance

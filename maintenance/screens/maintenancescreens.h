// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screens of the "数据管理" pad and the row deletion screens of the payment and plan pads:
// "数据备份", "数据删除", "数据导入(导出)", the two month deletion screens, "恢复快照".
// Each dialog the screens open (folder chooser, save and open dialogs) goes through a
// replaceable function, so tests can give the answer a clerk would.

#include "maintenance/rowdeletion.h"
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

// "数据备份": year and month boxes; the backup runs when the cursor leaves the month box.
class BackupScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit BackupScreen(QWidget* parent = nullptr);
    QLineEdit* yearBox() const { return year_; }
    QLineEdit* monthBox() const { return month_; }
    // The folder chooser; empty when none was chosen.
    std::function<QString()> chooseFolder;

private:
    void run();
    QLineEdit* year_;
    QLineEdit* month_;
    bool running_ = false;
};

// "数据删除": one year box; the deletion is offered when the cursor leaves it.
class DeleteYearScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit DeleteYearScreen(QWidget* parent = nullptr);
    QLineEdit* yearBox() const { return year_; }

private:
    void run();
    QLineEdit* year_;
    bool running_ = false;
};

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

// The month deletion screen of payments or plans: year and month boxes; the rows go when the
// cursor leaves the month box and the question is answered OK. It stays open for more months.
class RowDeleteScreen : public ui::Screen {
    Q_OBJECT
public:
    static RowDeleteScreen* make(RowKind kind);
    RowDeleteScreen(RowKind kind, Table table, QWidget* parent = nullptr);
    QLineEdit* yearBox() const { return year_; }
    QLineEdit* monthBox() const { return month_; }

protected:
    void closeTables() override;

private:
    void run();
    RowKind kind_;
    std::optional<Table> table_;
    QLineEdit* year_;
    QLineEdit* month_;
    bool running_ = false;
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

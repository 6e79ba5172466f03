// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "从工作簿导入料单" and "从工作簿导入期初余额": a workbook chosen, the month typed, each column's
// field shown (and changed) in a drop-down over it, the preview of the rows as they will be
// stored with every refused row and its reason, and 导入 once the whole sheet fits. The file
// dialog goes through a replaceable function, so tests can give the answer a clerk would.

#include "maintenance/workbookimport.h"
#include "ui/screen.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace tess::maintenance {

class WorkbookImportScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit WorkbookImportScreen(ImportKind kind, QWidget* parent = nullptr);

    // The workbook to read; empty when the clerk cancelled.
    std::function<QString(const QString& folder)> chooseFile;

    // Reads the sheet again with the boxes and the columns' choices as they stand.
    void preview();
    // Writes what the preview showed, after the questions.
    void runImport();

    const ImportPlan& plan() const { return plan_; }

private:
    void chooseClicked();
    void showPlan();
    std::vector<ColumnChoice> choices() const;

    ImportKind kind_;
    QLineEdit* file_;
    QLineEdit* year_;
    QLineEdit* month_;
    QCheckBox* addCodes_;
    QPushButton* previewButton_;
    QTableWidget* columns_; // one drop-down per column of the sheet
    QTableWidget* rows_;    // the first rows as stored
    QListWidget* refusals_; // each refused row, then the unknown codes
    QLabel* summary_;
    QPushButton* import_;
    QPushButton* end_;
    ImportPlan plan_;
    bool planned_ = false;
    bool busy_ = false;
};

} // namespace tess::maintenance

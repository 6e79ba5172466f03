// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen of a declared operation: the boxes of its inputs in their rows, its status line,
// the preview, print and end buttons of a report. Each box's declared steps run as the cursor
// arrives in it and leaves it; the period's step when the month is accepted. Every declared
// operation's menu bar opens one (and `tessaline shot` pictures it).

#ifndef Q_MOC_RUN
#include "ops/operation.h"
#endif

#include "ui/reportscreen.h"

#include <QHash>

#include <functional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tess::ui {
class YearMonthBoxes;
class TableGrid;
} // namespace tess::ui

namespace tess::ops {

class OperationScreen : public ui::ReportScreen {
    Q_OBJECT
public:
    explicit OperationScreen(const Operation& op, QWidget* parent = nullptr);
    ~OperationScreen() override;
    // The screen with the table the operation holds; nullptr (the cause said) when it cannot be had.
    static OperationScreen* make(const Operation& op);

    // The dialog of a path input; empty when cancelled.
    std::function<QString(const Input&)> choosePath;

    const Operation& operation() const { return op_; }
    const Job& job() const { return job_; }
    // The table the steps built (or the code table shown).
    const Table& printTable() const { return job_.table; }
    ui::YearMonthBoxes* boxes() const { return boxes_; }
    QLabel* statusLine() const { return status_; } // objectName "statusLine"; nullptr when none

protected:
    ReportPtr makeReport(QString* warning, QString* error) override;
    void closeTables() override;

private:
    QLineEdit* addBox(const Input& in);
    void addButtons(QBoxLayout* into);
    // Runs a step over the boxes' texts as they are now, then moves the cursor as it says.
    void run(const Step& step, QLineEdit* from = nullptr);
    void runPeriodStep(const Step& step, QLineEdit* from = nullptr);
    void addPlainPeriod(const Input& in, std::vector<QWidget*>& row);
    // The boxes' texts and the session's saved values into the job; the saved values back.
    void takeBoxes();
    void giveSaved();

    const Operation& op_;
    Job job_;
    ui::YearMonthBoxes* boxes_ = nullptr;
    QLineEdit* yearBox_ = nullptr;
    QLineEdit* monthBox_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    ui::TableGrid* grid_ = nullptr;
    QHash<QString, QLineEdit*> texts_;
    bool running_ = false;
};

// The screen of the operation declared for a menu bar, open; nullptr when none is declared.
OperationScreen* openOperation(const QString& id);

} // namespace tess::ops

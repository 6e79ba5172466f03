// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "数据核对": a year (blank for every year), the audit run, and its findings in a read-only list.
// It writes nothing; Esc closes it.

#include "period/audit.h"
#include "ui/screen.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace tess::period {

class AuditScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit AuditScreen(QWidget* parent = nullptr);

    QLineEdit* yearBox() const { return year_; }        // objectName "yearBox"
    QTableWidget* findingList() const { return list_; } // objectName "findingList"
    QLabel* statusLine() const { return status_; }      // objectName "statusLine"
    QLabel* closingLine() const { return closing_; }    // objectName "closingLine"
    // Runs the audit of the year in the box; false when the year is refused.
    bool run();

private:
    void showReport(const AuditReport& report);

    QLineEdit* year_;
    QTableWidget* list_;
    QLabel* status_;
    QLabel* closing_;
    bool running_ = false;
};

} // namespace tess::period

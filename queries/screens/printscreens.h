// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The print screens of the pad "打印报表": each builds its print table (in memory, scratch) and
// runs its layout in the preview window or to the printer after the printer dialog.

#ifndef Q_MOC_RUN
#include "platform/report/report.h"
#include "queries/printjobs.h"
#include "store/appdir.h"
#include "store/table.h"
#endif

#include "ui/reportscreen.h"

#include <functional>
#include <initializer_list>
#include <memory>

class QLabel;
class QLineEdit;
class QPrintPreviewDialog;
class QPushButton;
class QBoxLayout;
class QVBoxLayout;

namespace tess::ui {
class YearMonthBoxes;
class TableGrid;
} // namespace tess::ui

namespace tess::queries {

// A screen with preview and print buttons over a report it builds on demand.
class PrintScreen : public ui::ReportScreen {
    Q_OBJECT
public:
    // `printTable`: the catalogue name of the scratch table the report is built into, if any.
    PrintScreen(const QString& caption, QWidget* parent, const char16_t* printTable = nullptr);
    ~PrintScreen() override;
    const Table& printTable() const { return print_; }

protected:
    // The report over the print table as it stands; null when there is nothing to print (said).
    virtual printing::ReportPtr buildReport(QString* warning, QString* error) = 0;
    // Adds the three buttons in a row under the form.
    void addButtons(QBoxLayout* into, const QString& previewText, const QString& printText, const QString& endText);
    printing::Common common() const;
    // The form's column: the rows of boxes, then the buttons.
    QVBoxLayout* addFormLayout();
    // A row of boxes and labels, centred, at the end of the form.
    void addCentredRow(QBoxLayout* into, std::initializer_list<QWidget*> widgets);
    // The period of the print table's last build (the boxes' texts then); the boxes' texts
    // until a build has been made. The heading is the built table's, whatever the boxes say now.
    void noteBuilt(const ui::YearMonthBoxes* boxes);
    QString builtYear(const ui::YearMonthBoxes* boxes) const;
    QString builtMonth(const ui::YearMonthBoxes* boxes) const;

    // Emptied when the screen closes.
    void closeTables() override;

    AppDir dir_;
    Table kmdmku_;
    Table print_;

private:
    printing::ReportPtr makeReport(QString* warning, QString* error) override;
    bool built_ = false;
    QString builtYear_, builtMonth_;
};

// "打印明细帐", bar "按科目打印": one material's detail ledger from a start page.
class MaterialLedgerPrintScreen : public PrintScreen {
    Q_OBJECT
public:
    explicit MaterialLedgerPrintScreen(QWidget* parent = nullptr);
    int yh() const { return yh_; }

protected:
    printing::ReportPtr buildReport(QString* warning, QString* error) override;

private:
    ui::YearMonthBoxes* boxes_;
    QLineEdit* code_;
    QLineEdit* start_;
    int yh_ = 0;
};

// "打印明细帐", bar "全部打印": every material's detail ledger.
class WholeLedgerPrintScreen : public PrintScreen {
    Q_OBJECT
public:
    explicit WholeLedgerPrintScreen(QWidget* parent = nullptr);

protected:
    printing::ReportPtr buildReport(QString* warning, QString* error) override;

private:
    ui::YearMonthBoxes* boxes_;
    QLabel* status_;
    QPushButton* previewButton_ = nullptr;
};

// "打印物资材料汇总台帐": the month's code tree with the title BT1.
class SummaryPrintScreen : public PrintScreen {
    Q_OBJECT
public:
    explicit SummaryPrintScreen(QWidget* parent = nullptr);

protected:
    printing::ReportPtr buildReport(QString* warning, QString* error) override;

private:
    ui::YearMonthBoxes* boxes_;
};

// "队伍领用材料报表": one team's usage of the month with the title BT1.
class TeamUsagePrintScreen : public PrintScreen {
    Q_OBJECT
public:
    explicit TeamUsagePrintScreen(QWidget* parent = nullptr);

protected:
    printing::ReportPtr buildReport(QString* warning, QString* error) override;

private:
    ui::YearMonthBoxes* boxes_;
    QLineEdit* team_;
    QString teamName_; // of the team in the box when it was last left
    QString teamText_;
};

// "打印材料编号" and "打印队伍编号": the code table in a read-only grid, printed whole.
class CodeListPrintScreen : public PrintScreen {
    Q_OBJECT
public:
    enum class Kind { Materials, Teams };
    explicit CodeListPrintScreen(Kind kind, QWidget* parent = nullptr);

protected:
    printing::ReportPtr buildReport(QString* warning, QString* error) override;

private:
    Kind kind_;
    Table table_;
    ui::TableGrid* grid_;
};

} // namespace tess::queries

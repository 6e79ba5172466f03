// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "打印料单": a slip of a month printed on its form, ten lines a page.

#ifndef Q_MOC_RUN
#include "slips/slipprint.h"
#include "store/appdir.h"
#endif

#include "ui/reportscreen.h"

#include <memory>

class QLineEdit;

namespace tess::ui {
class YearMonthBoxes;
}

namespace tess::slips {

class SlipPrintScreen : public ui::ReportScreen {
    Q_OBJECT
public:
    explicit SlipPrintScreen(QWidget* parent = nullptr);
    ~SlipPrintScreen() override;

    const Table& workTable() const { return wzku_; }
    const SlipPrint& prepared() const { return slip_; }

protected:
    void closeTables() override;
    std::unique_ptr<report::Report> makeReport(QString* warning, QString* error) override;

private:
    void loadMonth();
    void prepare();

    AppDir dir_;
    ui::YearMonthBoxes* boxes_;
    QLineEdit* slipBox_;
    Table wzku_;
    Table kmdmku_;
    SlipPrint slip_;
    // The slip box's text at the last successful prepare; a different text in the box makes
    // makeReport prepare again.
    QString preparedText_;
    // Cleared when a month is loaded, since slip_ then no longer matches wzku_.
    bool prepared_ = false;
};

} // namespace tess::slips

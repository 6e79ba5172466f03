// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A screen with preview and print over a report it builds on demand: the print screens of
// every subsystem. A subclass builds the report; the frame shows what stopped it.

#ifndef Q_MOC_RUN
#include "platform/report/report.h"
#endif

#include "ui/screen.h"

#include <memory>

class QPrintPreviewDialog;

namespace tess::ui {

class ReportScreen : public Screen {
    Q_OBJECT
public:
    explicit ReportScreen(const QString& caption, QWidget* parent = nullptr);
    ~ReportScreen() override;

    // The preview window over the report as it stands (for pictures); nullptr with a message
    // when there is nothing to print. It closes the screen when it goes.
    QPrintPreviewDialog* previewWindow();

public slots:
    void preview();
    void print();

protected:
    // The report as the screen stands now; null when there is nothing to print, with the
    // cause in `error` (empty when the subclass said it already) and any remark in `warning`.
    virtual std::unique_ptr<report::Report> makeReport(QString* warning, QString* error) = 0;

private:
    report::Report* ready();
    std::unique_ptr<report::Report> report_;
};

} // namespace tess::ui

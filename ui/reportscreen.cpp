/*
 * Each preview or print has ready() build a fresh report through makeReport(), show the error or
 * warning it left, and pass the report to a runner or preview window; a null report ends the
 * action there.
 */
#include "ui/reportscreen.h"

#include "platform/report/preview.h"
#include "ui/messageboxes.h"

#include <QPrintPreviewDialog>

namespace tess::ui {

ReportScreen::ReportScreen(const QString& caption, QWidget* parent) : Screen(caption, parent) {}

ReportScreen::~ReportScreen() = default;

report::Report* ReportScreen::ready() {
    QString warning, error;
    // The assignment deletes the previous report, so a pointer from an earlier ready() is dead
    // after this.
    report_ = makeReport(&warning, &error);
    if (!report_) {
        if (!error.isEmpty()) say(error);
        return nullptr;
    }
    if (!warning.isEmpty()) say(warning);
    return report_.get();
}

void ReportScreen::preview() {
    if (report::Report* r = ready()) report::previewRunner()(*r, this);
}

void ReportScreen::print() {
    report::Report* r = ready();
    if (!r) return;
    QString error;
    // Only Failed brings a message; other outcomes end quietly.
    if (report::printRunner()(*r, this, &error) == report::PrintOutcome::Failed) say(error);
}

QPrintPreviewDialog* ReportScreen::previewWindow() {
    report::Report* r = ready();
    if (!r) return nullptr;
    QPrintPreviewDialog* dlg = report::makePreview(*r, nullptr);
    connect(dlg, &QObject::destroyed, this, [this] {
        if (!isClosing()) closeScreen();
    });
    return dlg;
}

} // namespace tess::ui

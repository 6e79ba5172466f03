// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/reportscreen.h"

#include "platform/report/preview.h"
#include "ui/messageboxes.h"
#include "ui/savefolder.h"

#include <QDir>
#include <QPrintPreviewDialog>

namespace tess::ui {

namespace {
// A print to PDF goes where workbooks go, under the report's title and period.
const bool pdfNaming = [] {
    // Assigned while the program's static objects are set up. The folder is looked up each time a
    // name is asked for, so a newly chosen folder counts from the next PDF.
    report::pdfPathNamer() = [](const report::Report& r) {
        const QString folder = saveFolder();
        QDir().mkpath(folder);
        return savePath(folder, report::fileStem(r), QStringLiteral("pdf"));
    };
    return true;
}();
} // namespace

ReportScreen::ReportScreen(const QString& caption, QWidget* parent) : Screen(caption, parent) {}

ReportScreen::~ReportScreen() = default;

report::Report* ReportScreen::ready() {
    QString warning, error;
    // The new report replaces the one held before, so a pointer from ready() is good only until
    // the next call.
    report_ = makeReport(&warning, &error);
    if (!report_) {
        if (!error.isEmpty()) say(error);
        return nullptr;
    }
    // A remark does not stop the report: it is said first, then the caller goes on to preview or
    // print.
    if (!warning.isEmpty()) say(warning);
    return report_.get();
}

void ReportScreen::preview() {
    if (report::Report* r = ready()) report::previewRunner()(*r, this);
}

void ReportScreen::print() {
    report::Report* r = ready();
    if (!r) return;
    QString said;
    // `said` holds the reason after Failed, and after SavedToFile the text that savedMessage()
    // builds its message from.
    switch (report::printRunner()(*r, this, &said)) {
    case report::PrintOutcome::Failed:
        say(said);
        break;
    case report::PrintOutcome::SavedToFile:
        say(report::savedMessage(said), BoxKind::PlainOk);
        break;
    default:
        break;
    }
}

QPrintPreviewDialog* ReportScreen::previewWindow() {
    report::Report* r = ready();
    if (!r) return nullptr;
    QPrintPreviewDialog* dlg = report::makePreview(*r, nullptr);
    // Tied to the window's destruction, so it works however the window ends; with `this` as
    // context the link drops if the screen goes first.
    connect(dlg, &QObject::destroyed, this, [this] {
        if (!isClosing()) closeScreen();
    });
    return dlg;
}

} // namespace tess::ui

#include "ui/reportscreen.h"

#include "platform/report/preview.h"
#include "ui/messageboxes.h"

#include <QDir>
#include <QPrintPreviewDialog>

namespace tess::ui {

ReportScreen::ReportScreen(const QString& caption, QWidget* parent) : Screen(caption, parent) {}

ReportScreen::~ReportScreen() = default;

report::Report* ReportScreen::ready() {
    QString warning, error;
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
    QString said;
    switch (report::printRunner()(*r, this, &said)) {
    case report::PrintOutcome::Failed: say(said); break;
    case report::PrintOutcome::SavedToFile:
        say(QStringLiteral("打印完毕，PDF 文件保存在：%1").arg(QDir::toNativeSeparators(said)), BoxKind::PlainOk);
        break;
    default: break;
    }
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

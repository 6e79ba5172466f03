/*
 * Puts a prepared report on paper or in the print preview window. Both ways run through printTo(),
 * which sets up the printer and has drawAll() draw the pages: the preview dialog calls it each
 * time it asks for its pages, printWithDialog() once after the user accepts. The two runners at
 * the end are shared, replaceable entry points to these paths.
 */
#include "platform/report/preview.h"

#include "platform/report/render.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace tess::report {

namespace {
// Zero margins in full-page mode put the painter's origin at the paper's corner. PageRenderer adds
// the layout's margins itself, so margins here would shift everything a second time.
void setUp(const Report& report, QPrinter& printer) {
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      report.layout().landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    printer.setDocName(report.fill(report.layout().title, 0, report.firstRowOn(0)));
}
} // namespace

bool printTo(const Report& report, QPrinter& printer, QString* error) {
    // Done again although the callers did it: a dialog may have changed the paper or orientation
    // the layout counts on.
    setUp(report, printer);
    QPainter p;
    if (!p.begin(&printer)) {
        if (error) *error = QStringLiteral("打印机无法开始打印，请检查打印机");
        return false;
    }
    const bool ok = drawAll(report, p, printer, printer.resolution());
    p.end();
    if (!ok || printer.printerState() == QPrinter::Error) {
        if (error) *error = QStringLiteral("打印未能完成，请检查打印机");
        return false;
    }
    return true;
}

QPrintPreviewDialog* makePreview(const Report& report, QWidget* parent) {
    auto* printer = new QPrinter(QPrinter::ScreenResolution);
    setUp(report, *printer);
    auto* dlg = new QPrintPreviewDialog(printer, parent);
    dlg->setObjectName(QStringLiteral("reportPreview"));
    dlg->setWindowTitle(QStringLiteral("打印预览"));
    dlg->resize(1000, 760);
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg, [&report](QPrinter* pr) { printTo(report, *pr, nullptr); });
    // The dialog does not own a printer passed to it. destroyed comes from ~QObject, after the
    // dialog's own destructor, so the printer outlives its last use.
    QObject::connect(dlg, &QObject::destroyed, [printer] { delete printer; });
    return dlg;
}

void preview(const Report& report, QWidget* parent) {
    QPrintPreviewDialog* dlg = makePreview(report, parent);
    // On a small screen the window would reach past its bottom edge, tool bar out of sight.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Only ever shrinks: with 1366 x 728 available, 1000 x 760 becomes 1000 x 668.
        dlg->resize(dlg->size().boundedTo(QSize(room.width() - 40, room.height() - 60)));
    }
    dlg->exec();
    delete dlg;
}

PrintOutcome printWithDialog(const Report& report, QWidget* parent, QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    setUp(report, printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted) return PrintOutcome::Cancelled;
    return printTo(report, printer, error) ? PrintOutcome::Printed : PrintOutcome::Failed;
}

PreviewRunner& previewRunner() {
    static PreviewRunner run = [](const Report& r, QWidget* parent) { preview(r, parent); };
    return run;
}

PrintRunner& printRunner() {
    static PrintRunner run = [](const Report& r, QWidget* parent, QString* error) { return printWithDialog(r, parent, error); };
    return run;
}

} // namespace tess::report

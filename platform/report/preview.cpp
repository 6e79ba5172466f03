// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/report/preview.h"

#include "platform/report/render.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>

#include <cups/cups.h>

namespace tess::report {

namespace {

// Page setup shared by the preview, the dialog and the jobs. The sheet is A4 with zero device
// margins and full-page coordinates, because the renderer adds the layout's own millimetre
// margins; device margins would shift them a second time. printTo runs this again after the
// dialog, so the layout's orientation wins over one picked there.
void setUp(const Report& report, QPrinter& printer) {
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      report.layout().landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    printer.setDocName(report.fill(report.layout().title, 0, report.firstRowOn(0)));
}

// The title as filled for the first page, with line breaks and runs of blanks reduced to single
// spaces so that it can serve as a job name.
QString title(const Report& report) { return report.fill(report.layout().title, 0, report.firstRowOn(0)).simplified(); }

QString outOfRange(const Report& report) {
    return QStringLiteral("所选页码不在报表之内（共 %1 页）").arg(report.pageCount());
}

// The options the printer dialog's properties gave the CUPS queue (Qt keeps them as name and
// value in turn under this key of the print engine).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Finds the destination, builds the option list and submits the file. The destination list and the
// options belong to this function and are freed on both the failing and the successful path.
bool sendWithCups(const QString& pdf, const QString& jobTitle, const QueueJob& job, QString* error, QString* sentTo) {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const QByteArray wanted = job.queue.toUtf8();
    // A null name asks CUPS for the user's default destination, which is how an empty queue name
    // is served.
    cups_dest_t* dest = cupsGetDest(wanted.isEmpty() ? nullptr : wanted.constData(), nullptr, count, dests);
    if (!dest) {
        if (error)
            *error = job.queue.isEmpty() ? QStringLiteral("没有默认打印机，请指定打印机")
                                         : QStringLiteral("没有名为 %1 的打印机").arg(job.queue);
        cupsFreeDests(count, dests);
        return false;
    }
    // A copy, since dest points into the list freed below while the name is still needed for the
    // messages and sentTo.
    const QByteArray name = dest->name;
    cups_option_t* options = nullptr;
    int n = 0;
    // cupsAddOption may move the array and returns the new count, so both n and options are
    // carried from call to call. A copy count below 1 becomes 1.
    n = cupsAddOption("copies", QByteArray::number(std::max(1, job.copies)).constData(), n, &options);
    n = cupsAddOption("collate", job.collate ? "true" : "false", n, &options);
    // Steps by pairs; a last name without a value is ignored. CUPS replaces an option added twice,
    // so a "copies" or "collate" in job.options overrides the two set above.
    for (qsizetype i = 0; i + 1 < job.options.size(); i += 2)
        n = cupsAddOption(job.options[i].toUtf8().constData(), job.options[i + 1].toUtf8().constData(), n, &options);
    // The result is the job's number; 0 means the job was not accepted.
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), QFile::encodeName(pdf).constData(),
                                  jobTitle.toUtf8().constData(), n, options);
    cupsFreeOptions(n, options);
    cupsFreeDests(count, dests);
    if (id == 0) {
        if (error)
            *error = QStringLiteral("打印机 %1 未接受打印任务：%2")
                         .arg(QString::fromUtf8(name), QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    if (sentTo) *sentTo = QString::fromUtf8(name);
    return true;
}

// Draws the pages on the printer itself: the preview records them so.
void drawOn(const Report& report, QPrinter& printer) {
    // Size and orientation are set before the painter begins, so the first page already has them.
    setUp(report, printer);
    QPainter p;
    if (!p.begin(&printer)) return;
    drawAll(report, p, printer, printer.resolution());
    p.end();
}

} // namespace

// Returns a reference to the one stored sender: assigning to it redirects all later printToQueue
// calls, which fetch it anew for each job.
QueueSender& queueSender() {
    static QueueSender send = sendWithCups;
    return send;
}

namespace {
// Common end of the report jobs: the parts become one temporary PDF, handed to the sender under
// the first report's title. The folder and its file vanish on return, so a sender must be done
// with the file before it returns. An empty list is refused by writePdf, so front() is not reached
// without a part.
bool sendParts(const std::vector<PdfPart>& parts, const QueueJob& job, QString* error, QString* sentTo) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error) *error = QStringLiteral("无法建立临时文件夹：%1").arg(dir.errorString());
        return false;
    }
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    if (!writePdf(parts, pdf, error)) return false;
    return queueSender()(pdf, title(*parts.front().report), job, error, sentTo);
}
} // namespace

bool printToQueue(const Report& report, const QueueJob& job, QString* error, QString* sentTo) {
    // Copies are the queue's to make; the pages chosen are drawn once each.
    const std::vector<int> pages = pageSequence(report.pageCount(), job.pages);
    // This check must come before sendParts, because a PdfPart with no pages stands for the whole
    // report. Asking for pages 8-9 of a 5-page report gives an empty list here and would otherwise
    // print all five.
    if (pages.empty()) {
        if (error) *error = outOfRange(report);
        return false;
    }
    return sendParts({{&report, pages}}, job, error, sentTo);
}

bool printToQueue(const std::vector<const Report*>& reports, const QueueJob& job, QString* error, QString* sentTo) {
    // A single report takes the other overload so that job.pages is honoured; with several, the
    // page choice is not applied.
    if (reports.size() == 1) return printToQueue(*reports.front(), job, error, sentTo);
    if (reports.empty()) {
        if (error) *error = QStringLiteral("没有可打印的内容");
        return false;
    }
    std::vector<PdfPart> parts;
    // The empty page list selects all pages of the report.
    for (const Report* r : reports) parts.push_back({r, {}});
    return sendParts(parts, job, error, sentTo);
}

bool printToQueue(StreamedReport& report, const QueueJob& job, QString* error, QString* sentTo) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error) *error = QStringLiteral("无法建立临时文件夹：%1").arg(dir.errorString());
        return false;
    }
    // Tested before any piece is produced, by the outer bounds alone. With 5 pages, 6-9 is refused
    // here, while 4-9 passes and writePdf keeps pages 4 and 5.
    if (!job.pages.isEmpty() && (job.pages.firstPage() > report.pageCount() || job.pages.lastPage() < 1)) {
        if (error) *error = QStringLiteral("所选页码不在报表之内（共 %1 页）").arg(report.pageCount());
        return false;
    }
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    if (!writePdf(report, pdf, error, job.pages)) return false;
    return queueSender()(pdf, report.title().simplified(), job, error, sentTo);
}

// Copies and order are handled in two ways. For a PDF file they are written out as repeated or
// reversed pages; for a queue the PDF holds the chosen pages once, in order, and the job's options
// ask the queue for the rest.
bool printTo(const Report& report, QPrinter& printer, QString* error) {
    setUp(report, printer);
    // A range is read only when the user chose to print one; otherwise the empty range means all
    // pages.
    const QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    const bool lastFirst = printer.pageOrder() == QPrinter::LastPageFirst;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (printer.outputFileName().isEmpty()) {
            if (error) *error = QStringLiteral("打印机无法开始打印，请检查打印机");
            return false;
        }
        // Pages 1-2 in two copies give 0,1,0,1 collated and 0,0,1,1 uncollated; last page first
        // and collated gives 1,0,1,0.
        const std::vector<int> pages =
            pageSequence(report.pageCount(), ranges, printer.copyCount(), printer.collateCopies(), lastFirst);
        if (pages.empty()) {
            if (error) *error = outOfRange(report);
            return false;
        }
        return writePdf({{&report, pages}}, printer.outputFileName(), error);
    }
    QueueJob job;
    job.queue = printer.printerName();
    job.pages = ranges;
    job.copies = printer.copyCount();
    job.collate = printer.collateCopies();
    if (QPrintEngine* engine = printer.printEngine()) job.options = engine->property(kCupsOptions).toStringList();
    // Looks at names only, by steps of two, so a value that happens to equal the name does not
    // count. It lets the choices from the dialog's properties stand over the ones derived below.
    auto has = [&](const QString& name) {
        for (qsizetype i = 0; i + 1 < job.options.size(); i += 2)
            if (job.options[i] == name) return true;
        return false;
    };
    if (!has(QStringLiteral("sides")) && printer.duplex() != QPrinter::DuplexNone) {
        // Automatic duplex follows the layout: landscape turns on the short edge, portrait on the
        // long one.
        const bool shortSide = printer.duplex() == QPrinter::DuplexShortSide ||
                               (printer.duplex() == QPrinter::DuplexAuto && report.layout().landscape);
        job.options << QStringLiteral("sides")
                    << (shortSide ? QStringLiteral("two-sided-short-edge") : QStringLiteral("two-sided-long-edge"));
    }
    // The PDF stays in natural order, so the reversal has to be asked of the queue.
    if (lastFirst && !has(QStringLiteral("outputorder")))
        job.options << QStringLiteral("outputorder") << QStringLiteral("reverse");
    return printToQueue(report, job, error);
}

// The handlers keep a reference to the report and use it at each repaint and print, not just while
// the window is built.
QPrintPreviewDialog* makePreview(const Report& report, QWidget* parent) {
    auto* printer = new QPrinter(QPrinter::ScreenResolution);
    setUp(report, *printer);
    // Its print to file offers the file the print button's would.
    printer->setOutputFileName(pdfPathNamer()(report));
    // Qt switches to PDF output when given a file name ending in .pdf; this puts the printer back
    // as the starting choice.
    printer->setOutputFormat(QPrinter::NativeFormat);
    auto* dlg = new QPrintPreviewDialog(printer, parent);
    dlg->setObjectName(QStringLiteral("reportPreview"));
    dlg->setWindowTitle(QStringLiteral("打印预览"));
    dlg->resize(1000, 760);
    // The same signal serves drawing and printing. A picture paint engine means the preview is
    // recording pages; with another engine the request is a real print and goes through printTo.
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg, [&report, dlg](QPrinter* pr) {
        // The preview records the pages; its print button prints them as the print button does.
        if (pr->paintEngine() && pr->paintEngine()->type() == QPaintEngine::Picture) {
            drawOn(report, *pr);
            return;
        }
        QString error;
        if (!printTo(report, *pr, &error))
            QMessageBox::warning(dlg, QStringLiteral("提示信息"), error);
        else if (pr->outputFormat() == QPrinter::PdfFormat)
            QMessageBox::information(dlg, QStringLiteral("提示信息"), savedMessage(pr->outputFileName()));
    });
    // QPrinter is not a QObject and cannot be a child of the window. The signal comes from the
    // QObject destructor, after the dialog's own has run, so the dialog does not outlive its
    // printer.
    QObject::connect(dlg, &QObject::destroyed, [printer] { delete printer; });
    // The window's print button offers the printer dialog the print button does: its page range
    // within the report's pages, and the file it saves to said.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* a : dlg->findChildren<QAction*>()) {
        if (a->text() != printText) continue;
        // Removes the dialog's own reaction, or one click would start two prints. It must precede
        // the connect below, which has the same receiver and would be removed too.
        QObject::disconnect(a, nullptr, dlg, nullptr);
        QObject::connect(a, &QAction::triggered, dlg, [&report, dlg] {
            QString said;
            switch (printWithDialog(report, dlg, &said)) {
            case PrintOutcome::Failed:
                QMessageBox::warning(dlg, QStringLiteral("提示信息"), said);
                break;
            case PrintOutcome::SavedToFile:
                QMessageBox::information(dlg, QStringLiteral("提示信息"), savedMessage(said));
                break;
            // Printed and cancelled need no message.
            default:
                break;
            }
        });
    }
    return dlg;
}

void preview(const Report& report, QWidget* parent) {
    QPrintPreviewDialog* dlg = makePreview(report, parent);
    // On a small screen the window would reach past its bottom edge, tool bar out of sight.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Shrinks but does not enlarge: with 1366 x 768 available, the 1000 x 760 window becomes
        // 1000 x 708.
        dlg->resize(dlg->size().boundedTo(QSize(room.width() - 40, room.height() - 60)));
    }
    dlg->exec();
    // Deleting the window also releases the printer made with it.
    delete dlg;
}

QString fileStem(const Report& report) {
    QString stem = title(report).remove(QLatin1Char(' ')).remove(QChar(0x3000));
    for (const QString& name : {QStringLiteral("period"), QStringLiteral("SJ")}) {
        const QString v = report.variable(name).simplified().remove(QLatin1Char(' '));
        // Skips a value the name already holds. If period and SJ are both 2025年6月, the first is
        // appended and the second is then found in the stem.
        if (!v.isEmpty() && !stem.contains(v)) stem += v;
    }
    // A slip is named by its number too.
    if (const QString slip = report.variable(QStringLiteral("料单编号")).trimmed(); !slip.isEmpty())
        stem += QLatin1Char('-') + slip;
    // Falls back before the replacement below, so the layout's name is cleaned as well.
    if (stem.isEmpty()) stem = report.layout().name;
    // A slash would be read as a folder when the stem is joined to a path; 2025/06 becomes
    // 2025_06.
    for (QChar& c : stem)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return stem;
}

QString savedMessage(const QString& pdf) {
    return QStringLiteral("打印完毕，PDF 文件保存在：%1").arg(QDir::toNativeSeparators(pdf));
}

// Asked by both makePreview and printWithDialog, so one assignment changes the file offered in
// both places.
PdfPathNamer& pdfPathNamer() {
    static PdfPathNamer name = [](const Report& r) {
        return QDir::home().filePath(fileStem(r) + QStringLiteral(".pdf"));
    };
    return name;
}

// Sets up the printer, lets the dialog change it, then leaves the printing to printTo. `said` is
// left untouched when the user cancels or the job went to a queue.
PrintOutcome printWithDialog(const Report& report, QWidget* parent, QString* said) {
    QPrinter printer(QPrinter::HighResolution);
    setUp(report, printer);
    // The dialog's print to file offers the file; the default printer stays the one chosen.
    printer.setOutputFileName(pdfPathNamer()(report));
    printer.setOutputFormat(QPrinter::NativeFormat);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    // Bounds the from-to fields to the report, counted from 1 as in the preview.
    dialog.setMinMax(1, report.pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    // Qt 6.4's free-form page list refuses every entry it is given (it checks the range it has
    // just cleared): only the from-to range is offered.
    for (const char* name : {"pagesRadioButton", "pagesLineEdit"})
        if (QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(name))) w->hide();
    if (dialog.exec() != QDialog::Accepted) return PrintOutcome::Cancelled;
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    QString error;
    if (!printTo(report, printer, &error)) {
        if (said) *said = error;
        return PrintOutcome::Failed;
    }
    if (!toFile) return PrintOutcome::Printed;
    if (said) *said = printer.outputFileName();
    return PrintOutcome::SavedToFile;
}

// A replaceable default, kept for the life of the program and changed by assigning to the returned
// reference.
PreviewRunner& previewRunner() {
    static PreviewRunner run = [](const Report& r, QWidget* parent) { preview(r, parent); };
    return run;
}

// The print button inside the preview window calls printWithDialog directly, so a replacement set
// here does not affect it.
PrintRunner& printRunner() {
    static PrintRunner run = [](const Report& r, QWidget* parent, QString* said) {
        return printWithDialog(r, parent, said);
    };
    return run;
}

} // namespace tess::report

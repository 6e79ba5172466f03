// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A prepared report in the print preview window, and on a printer after the printer dialog.

#include "platform/report/report.h"

#include <QPageRanges>
#include <QStringList>

#include <functional>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace tess::report {

// A print job for a CUPS queue.
struct QueueJob {
    QString queue;     // empty: the default queue
    QPageRanges pages; // numbered from 1; empty: all
    int copies = 1;
    bool collate = true;
    QStringList options; // further CUPS options, name and value in turn (sides, number-up …)
};

// Prints the report on a printer already chosen: its page range (pages numbered from 1 as the
// preview shows them), copies and collation. A PDF file (the printer dialog's print to file) is
// written as `writePdf` writes it; a printer's queue gets the same PDF, as `lp` would send it,
// so the text taken from either gives the characters printed. False with a message in Chinese
// when the printer or the file refuses.
bool printTo(const Report& report, QPrinter& printer, QString* error);

// Sends the report to a CUPS queue. `sentTo` (if given) hears the queue's name.
bool printToQueue(const Report& report, const QueueJob& job, QString* error, QString* sentTo = nullptr);
// Several reports one after another as one job (every page of each).
bool printToQueue(const std::vector<const Report*>& reports, const QueueJob& job, QString* error,
                  QString* sentTo = nullptr);

// A report whose lines come in pieces: the job's pages once each.
bool printToQueue(StreamedReport& report, const QueueJob& job, QString* error, QString* sentTo = nullptr);

// Hands a finished PDF file to CUPS; tests put a recorder in its place.
using QueueSender =
    std::function<bool(const QString& pdf, const QString& title, const QueueJob& job, QString* error, QString* sentTo)>;
QueueSender& queueSender();

// The preview window over the report (not yet shown); the report must outlive it.
QPrintPreviewDialog* makePreview(const Report& report, QWidget* parent);
// Shows the preview window and waits until it is closed.
void preview(const Report& report, QWidget* parent);

enum class PrintOutcome { Printed, SavedToFile, Cancelled, Failed };
// Offers the printer dialog, then prints without showing the report on screen. `said` gets the
// message when it failed, the file's path when it was printed to a PDF file.
PrintOutcome printWithDialog(const Report& report, QWidget* parent, QString* said);

// The file the printer dialog offers for a print to PDF; by default one named after the report
// in the user's home folder. The program puts its export folder's naming in its place.
using PdfPathNamer = std::function<QString(const Report&)>;
PdfPathNamer& pdfPathNamer();
// What is said after a print to a PDF file: where it went.
QString savedMessage(const QString& pdf);
// The report's title and period (and a slip's number), for a file name: "2025年6月材料汇总台帐",
// "材料明细帐2025年6月", "材料单2025年3月-000008".
QString fileStem(const Report& report);

// What the screens' preview and print buttons run (preview() and printWithDialog()); tests put
// recorders in their place.
using PreviewRunner = std::function<void(const Report&, QWidget* parent)>;
using PrintRunner = std::function<PrintOutcome(const Report&, QWidget* parent, QString* said)>;
PreviewRunner& previewRunner();
PrintRunner& printRunner();

} // namespace tess::report

#pragma once
// A prepared report in the print preview window, and on a printer after the printer dialog.

#include "platform/report/report.h"

#include <functional>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace tess::report {

// Prints every page on a printer already chosen (full page; the layout's own margins).
// False with a message in Chinese when the printer refuses.
bool printTo(const Report& report, QPrinter& printer, QString* error);

// The preview window over the report (not yet shown); the report must outlive it.
QPrintPreviewDialog* makePreview(const Report& report, QWidget* parent);
// Shows the preview window and waits until it is closed.
void preview(const Report& report, QWidget* parent);

enum class PrintOutcome { Printed, Cancelled, Failed };
// Offers the printer dialog, then prints without showing the report on screen.
PrintOutcome printWithDialog(const Report& report, QWidget* parent, QString* error);

// What the screens' preview and print buttons run (preview() and printWithDialog()); tests put
// recorders in their place.
using PreviewRunner = std::function<void(const Report&, QWidget* parent)>;
using PrintRunner = std::function<PrintOutcome(const Report&, QWidget* parent, QString* error)>;
PreviewRunner& previewRunner();
PrintRunner& printRunner();

} // namespace tess::report

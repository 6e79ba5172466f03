#pragma once
// The export button's run in the GUI: the start notice, the workbook written into the
// application folder's excel/ under a time-stamped name with a progress dialog that can cancel
// it, the workbook opened in the user's spreadsheet application (or its place told when
// nothing opens it), and the completion message.

#include "queries/export.h"
#include "store/appdir.h"

#include <functional>

class QWidget;

namespace tess::queries {

// excel/<caption>-<yyyyMMdd-HHmmss>.xlsx below the application folder (a number is added
// when that name is taken).
QString exportPath(const AppDir& dir, const QString& caption);

// Runs the export over `rows` of `main`. True when the workbook was written whole.
bool runExport(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, QWidget* parent = nullptr);

// How a finished workbook is opened; the desktop's handler by default (also when given an
// empty one). Tests replace it.
using WorkbookOpener = std::function<bool(const QString& path)>;
void setWorkbookOpener(WorkbookOpener opener);
// The path of the last workbook an export wrote (for tests and the status line).
QString lastExportPath();

} // namespace tess::queries

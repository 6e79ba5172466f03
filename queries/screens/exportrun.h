// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export button's run in the GUI: the start notice, the workbook written into the export
// folder (the user's documents folder's "Tessaline导出", or one the user chose) under a
// time-stamped name with a progress dialog that can cancel it, the workbook opened in the
// user's spreadsheet application (or its place told when nothing opens it), and the
// completion message, which names the workbook.

#include "ops/operation.h"
#include "queries/export.h"
#include "store/appdir.h"

#include <functional>

class QWidget;

namespace tess::queries {

// Where workbooks go: the one folder for all the clerk saves (ui/savefolder.h).
QString exportFolder();
// Remembers the folder for later exports; an empty one goes back to the documents folder.
void setExportFolder(const QString& folder);

// <folder>/<caption>-<yyyyMMdd-HHmmss>.xlsx (a number is added when that name is taken).
QString exportPath(const QString& folder, const QString& caption);

// Asked for another folder when the export folder cannot be made or written; empty gives up.
// A dialog by default (also when given an empty one); tests replace it.
using FolderChooser = std::function<QString(const QString& failed)>;
void setFolderChooser(FolderChooser chooser);

// The step `key` of the bar's declared export (queries/operations.cpp) run over the screen's
// own table, as `job` holds the typed period and values; false when it stopped (it said why).
bool runExportStep(const QString& id, const QString& key, const AppDir& dir, Table& into, ops::Job& job);

// Runs the export over `rows` of `main`. True when the workbook was written whole.
bool runExport(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, QWidget* parent = nullptr);

// How a finished workbook is opened; false when no program on the desktop opens workbooks.
// The desktop's handler by default (also when given an empty one). Tests replace it.
using WorkbookOpener = std::function<bool(const QString& path)>;
void setWorkbookOpener(WorkbookOpener opener);
// The path of the last workbook an export wrote (for tests and the status line).
QString lastExportPath();

} // namespace tess::queries

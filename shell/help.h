// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help file: help/tessa.chm of the application folder, shown in our own viewer.

#include "store/appdir.h"

#include <QString>

class QWidget;

namespace tess::help {
class HelpViewer;
}

namespace tess::shell {

// The help file of the application folder; empty when there is none.
QString helpFile(const AppDir& dir);
// The manual shipped with the program: <prefix>/share/tessaline/help/tessa.chm when installed,
// <build>/help/tessa.chm in the build folder; empty when there is none.
QString bundledHelpFile();
// Puts the bundled manual into <app>/help/ when the folder has none, or when the shipped one
// is newer than the folder's copy. True when the folder holds a help file afterwards; false
// with the cause otherwise.
bool installHelpFile(const AppDir& dir, QString* error);
// The same with the manual to copy given.
bool installHelpFileFrom(const AppDir& dir, const QString& from, QString* error);

// The help bar: opens the viewer on the help file at its start page, or says "帮助文件不存在".
// One viewer at a time: a second call brings the open one forward. Returns the viewer shown.
help::HelpViewer* showHelp(const AppDir& dir, QWidget* parent = nullptr);

} // namespace tess::shell

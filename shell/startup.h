// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start-up of the GUI, in order: Chinese dialog buttons, the application folder, the
// single-copy check, the main window, the saved variables, the first administrator (and
// the demo data offer) when there is none, the login screen, the menu; then the events.

#include "store/appdir.h"

#include <QString>

namespace tess::shell {

// The whole GUI run; returns the exit code. Needs a QApplication to exist.
int runGui(const QString& appDirOption);

// Loads the standard dialogs' Chinese texts. False when the translation is not installed.
bool installChineseTranslation();

// Gives the shell's own bars their actions (help, about, organisation name, accounts).
void registerShellBars(const AppDir& dir);

// The text shown when another copy runs on the folder.
QString alreadyRunningText();
// The start refused because a command holds the folder.
QString commandWorkingText(const QString& root);

} // namespace tess::shell

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one folder for everything the clerk saves: workbooks, chart pictures and printed PDFs.
// The folder the user chose (remembered between runs), else "Tessaline导出" in the user's
// documents folder.

#include <QString>

namespace tess::ui {

QString saveFolder();
// Remembers the folder; an empty one goes back to the documents folder.
void setSaveFolder(const QString& folder);

// How many days after the last whole backup the program reminds of it at exit (the setting
// backup/reminderDays of the same settings file; 7 unless set, 0 for never).
int backupReminderDays();

// <folder>/<stem>-<yyyyMMdd-HHmmss>.<extension>, a number added when that name is taken: never
// the same name twice.
QString savePath(const QString& folder, const QString& stem, const QString& extension);

} // namespace tess::ui

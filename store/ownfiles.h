// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files no export or print may write over: the tables of the application folder, its
// journal, lock and saved variables, and everything in its snapshots and work log. Every
// writer of workbooks, PDFs, pictures and layout files asks here before it writes.

#include "store/appdir.h"

#include <QString>

namespace tess {

// Adds the folder to those whose own files are refused as output (AppDir::locate() adds the
// one a run works on).
void protectOwnFiles(const AppDir& dir);

// Empty when an output file may be written at `path`; otherwise the message that refuses it.
// Links and ".." are resolved first; names are compared without regard to letter case, as
// the program finds its tables.
QString ownFileRefusal(const QString& path);
QString ownFileRefusal(const AppDir& dir, const QString& path);

} // namespace tess

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks of table files as they lie on disk, for `tessaline check`, by the rules every reader
// of table files applies: the header and its fields, the key field of a table the catalogue
// names, and every value of every record. Nothing is changed.

#include "store/appdir.h"

#include <QString>
#include <QStringList>

namespace tess::verify {

// One line per fault of the file, each naming it; empty when the table is sound (a reader opens
// it). Fields the catalogue does not know for the table go into `notes`, which are no fault.
QStringList table(const QString& path, QStringList* notes = nullptr);
// Every table file (.dbf, any letter case) of the application folder and its data folder.
QStringList tablesOf(const AppDir& dir, QStringList* notes = nullptr);

} // namespace tess::verify

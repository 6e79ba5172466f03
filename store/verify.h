#pragma once
// Checks of table files as they lie on disk, for `tessaline check`: the header against the
// file's size, the field list's terminator, unique field names, and every value of every
// record readable by its field's type. Nothing is changed.

#include "store/appdir.h"

#include <QString>
#include <QStringList>

namespace tess::verify {

// One line per fault of the file, each naming it; empty when the table is sound.
QStringList table(const QString& path);
// Every table file (.dbf, any letter case) of the application folder and its data folder.
QStringList tablesOf(const AppDir& dir);

} // namespace tess::verify

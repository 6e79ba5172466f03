// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a screen reads a catalogue table it only looks at (codes, teams, suppliers): it always
// gets a table, an empty one of the catalogue's fields when the file cannot be read, so the
// screen still opens. What it says about a table it cannot read is the caller's choice.

#include "store/appdir.h"
#include "store/table.h"

#include <QStringView>

namespace tess::ui {

enum class Unreadable {
    Say,              // the reason is said, a missing file's too
    SayUnlessMissing, // a missing file is an empty table without a word; a damaged one is said
    Silent,           // nothing is said: the screen's own checks report what is missing
};

Table readTable(const AppDir& dir, QStringView tableName, Unreadable when);

} // namespace tess::ui

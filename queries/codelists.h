// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The code list queries' logic: the material, team and supplier lists and their search boxes.
// Each search returns the filter to set, or nullopt when the box is empty and the filter in
// force stays.

#ifndef Q_MOC_RUN
#include "store/table.h"
#endif

#include <QString>

#include <optional>
#include <vector>

namespace tess::queries::codes {

using Filter = std::optional<RowPredicate>;

// A field begins with a typed text when its first characters (without surrounding blanks)
// equal the whole typed text (without surrounding blanks); a shorter field never does.
bool beginsWith(const Table& t, int row, int field, const QString& typed);

// Materials in code order (live rows).
std::vector<int> materialOrder(const Table& kmdmku);

// Short code (field `jm` of materials, `hysjm` of suppliers): upper-cased, contains the typed
// text upper-cased; an empty text keeps no row. Always sets a filter.
Filter shortCode(const Table& t, const QString& field, const QString& typed);
// Begins with the typed text, when it is not empty.
Filter prefix(const Table& t, const QString& field, const QString& typed);
// Team number box: `队伍编号` equals its value; team name box: `队伍名称` contains the text.
Filter teamNumber(const Table& sgdwku, const QString& typed);
Filter teamName(const Table& sgdwku, const QString& typed);

} // namespace tess::queries::codes

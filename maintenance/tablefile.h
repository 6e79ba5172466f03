// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Snapshots of one open table's file, for the actions that empty it or remove its rows.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/table.h"

namespace tess::maintenance {

// The table file's name relative to the application folder ("data/kmdmku.dbf"); empty when it
// lies elsewhere.
QString relativeToApp(const AppDir& dir, const QString& path);

// A snapshot of the table's file before it is changed; false (with the message shown) when it
// could not be kept, and then the action must stop.
bool snapshotTable(const AppDir& dir, const Table& table, const QString& action, const QString& title,
                   Messages& messages);

} // namespace tess::maintenance

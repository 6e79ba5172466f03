// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one month file a month's work reads (price differences, plan analyses), named by the
// period; the messages quote it as typed.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <QString>

#include <optional>

namespace tess {

// `name` (e.g. 2005ye3.dbf) from the data folder, read only. No file, or an empty year box:
// shows missingText as a box and sets *missing. A file that cannot be read: shows why. nullopt
// in both cases.
std::optional<Table> openMonthFile(const AppDir& dir, const Period& p, const QString& name, const QString& missingText,
                                   Messages& messages, bool* missing);

// "2005年3月" + `book` + "不存在！！！", the boxes' text without blanks: the month has no such file.
QString missingMonthBookMessage(const Period& p, const QString& book);

// The rows of the file at `path` into a table of `into`'s structure, which then replaces
// `into`; false after showing why the file could not be read (`into` unchanged).
bool loadRowsInto(const QString& path, Table& into, Messages& messages);

// Every row of `t` replaced by those of `fresh`, which was built aside so that a failure
// while building left `t` whole.
bool replaceRows(Table& t, const Table& fresh, QString* error);

} // namespace tess

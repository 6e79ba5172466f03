// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What posting and the team summary share: field look-ups that stop with a message, the
// working tables of the application folder.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/requiredfields.h"
#include "store/table.h"

#include <QString>

#include <optional>

namespace tess::period {

// Field positions looked up once; the first missing field stops the work.
using Fields = RequiredFields;

// Shows the message that stops the work; returns false for the caller to return.
inline bool stop(Messages& messages, const QString& text) { return messages.stopWith(text); }

// A working table of the application folder (wzmxzku, hzku) for exclusive use: its file when
// there is one, else an empty table of the catalogue's structure.
std::optional<Table> workingTable(const AppDir& dir, QStringView name, QString* error);

} // namespace tess::period

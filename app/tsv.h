// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table as UTF-8 TSV on standard output: a line of field names, then one line per row
// (a deleted row starts with '*'). What `dump` prints, and the listing commands with it.

#include "store/table.h"

namespace tess::app {

// False when standard output could not be written.
bool printTable(const Table& table);

enum class PrintOutcome { Printed, Unreadable, OutputFailed };
// The table in the file, read in pieces as it is printed. Unreadable, with the message Table::open
// gives, when it cannot be read; the lines before a damaged record are printed by then.
PrintOutcome printTableFile(const QString& path, QString* error);

} // namespace tess::app

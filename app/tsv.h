#pragma once
// A table as UTF-8 TSV on standard output: a line of field names, then one line per row
// (a deleted row starts with '*'). What `dump` prints, and the listing commands with it.

#include "store/table.h"

namespace tess::app {

// False when standard output could not be written.
bool printTable(const Table& table);

} // namespace tess::app

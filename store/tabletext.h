#pragma once
// Field values as UTF-8 bytes, for output that goes out as bytes (dumps): what
// Table::display() gives, without a QString per value.

#include "store/table.h"

#include <string>

namespace tess {

// Appends display(row, field).toUtf8() to `out`.
void appendDisplay(const Table& t, int row, int field, std::string& out);
// The same into `out`, which has room for displayBytes(field); returns the end.
char* writeDisplay(const Table& t, int row, int field, char* out);
// The most bytes writeDisplay can give for the field.
int displayBytes(const Field& field);

// Appends a number with exactly its scale's decimals ("-12.50"), as Decimal::toString() does.
void appendDecimal(const Decimal& value, std::string& out);
// The same into `out` (room for 32 bytes); returns the end.
char* writeDecimal(const Decimal& value, char* out);

} // namespace tess

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comma-separated text read back as rows of cell texts, as the workbook reader gives them
// (reader.h): quoted cells with "" for a quote and line breaks inside, a row numbered as the
// sheet numbers it (a record that spans lines is one row), trailing empty cells dropped.
//
// The text is UTF-8 or GBK, told from the bytes: a UTF-8 byte-order mark, else the first
// run of bytes beyond ASCII decides (valid UTF-8 is UTF-8, anything else GBK). Cells are
// split by commas; a heading line that holds tabs and no commas splits by tabs, one with
// semicolons and no commas by semicolons. The file is read in place, a row at a time.

#include "platform/sheet/reader.h"

#include <QString>

#include <string_view>

namespace tess::sheet {

enum class TextCoding { Utf8, Gbk };

// How the text of these bytes is written (the rule above).
TextCoding codingOf(std::string_view bytes);

bool readCsv(const QString& path, const RowSink& sink, QString* error);

// A workbook (.xlsx, .xls, told by their first bytes, as readFirstSheet) or else a CSV file.
bool readSheetOrCsv(const QString& path, const RowSink& sink, QString* error);

} // namespace tess::sheet

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the first worksheet of a workbook file back as rows of cell texts: .xlsx (a zip of
// XML parts) and the legacy binary .xls. The kind is told by the file's first bytes, not by
// its name. Numbers come back as plain numerals ("1010001", "2.5"), cells formatted as dates
// or times as yyyy-MM-dd, yyyy-MM-dd hh:mm:ss or hh:mm:ss, empty cells as empty texts;
// trailing empty cells of a row are dropped.
//
// An .xlsx sheet is read as a stream, a piece of the zip entry at a time, so its size does
// not weigh on memory; only its shared strings are held while it is read.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tess::sheet {

using Rows = std::vector<QStringList>;

// One row as it is read: its number in the sheet (from 1, as the sheet itself numbers it, empty
// rows in between counted) and its cells. Returning false ends the reading there; that is
// not a failure.
using RowSink = std::function<bool(int number, QStringList& cells)>;

struct ReadLimits {
    // Bytes the reading may take (shared strings, and the rows as a caller keeps them, at an
    // estimate); 0: what the machine has available. A larger file is refused with that reason.
    std::uint64_t memory = 0;
};

// False with a message in Chinese when the file is not a workbook this reader can read.
bool readFirstSheet(const QString& path, const RowSink& sink, QString* error, const ReadLimits& limits = {});
bool readXlsx(const QString& path, const RowSink& sink, QString* error, const ReadLimits& limits = {});

// All rows at once, without their numbers; nullopt with a message when the file cannot be read.
std::optional<Rows> readFirstSheet(const QString& path, QString* error);
std::optional<Rows> readXlsx(const QString& path, QString* error);
// .xls files are read in a child process (readIsolated): a damaged one that trips the .xls
// library is refused, never a crash. Every row of the sheet is there: row i is number i + 1.
std::optional<Rows> readXls(const QString& path, QString* error);

// Runs `read` in a child process and hands back what it read; a child that dies gives
// nullopt with "… 不是可以读取的工作表文件（文件已损坏，读取时出错）" for `path`.
std::optional<Rows> readIsolated(const std::function<std::optional<Rows>(QString* error)>& read, const QString& path,
                                 QString* error);

} // namespace tess::sheet

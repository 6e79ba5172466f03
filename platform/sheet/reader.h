// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the first worksheet of a workbook file back as rows of cell texts: .xlsx (a zip of
// XML parts) and the legacy binary .xls. The kind is told by the file's first bytes, not by
// its name. Numbers come back as plain numerals ("1010001", "2.5"), dates as yyyy-MM-dd,
// empty cells as empty texts; trailing empty cells of a row are dropped.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tess::sheet {

using Rows = std::vector<QStringList>;

// nullopt with a message in Chinese when the file is not a workbook this reader can read.
std::optional<Rows> readFirstSheet(const QString& path, QString* error);

// The same for each kind, when the caller knows it. .xls files are read in a child process
// (readIsolated): a damaged one that trips the .xls library is refused, never a crash.
std::optional<Rows> readXlsx(const QString& path, QString* error);
std::optional<Rows> readXls(const QString& path, QString* error);

// Runs `read` in a child process and hands back what it read; a child that dies gives
// nullopt with "… 不是可以读取的工作表文件（文件已损坏，读取时出错）" for `path`.
std::optional<Rows> readIsolated(const std::function<std::optional<Rows>(QString* error)>& read, const QString& path,
                                 QString* error);

} // namespace tess::sheet

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Backup of a month's period files and deletion of a year's. The year and the month are
// always data inside a file-name pattern, never a pattern of their own, and nothing but plain
// files directly in the data folder is ever matched.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"

#include <QStringList>

#include <optional>

namespace tess::maintenance {

// "OK / Cancel", no icon: the year deletion's question.
inline constexpr BoxKind kOkCancel = BoxKind(1);

// The year of the deletion box: exactly four digits forming 2000 or more; nullopt otherwise.
std::optional<int> yearOf(const QString& yearText);

// The files of a month's backup, in the data folder: every file named year, exactly two
// characters, month (no leading zero), any extension; then, when the year detail file exists,
// every file named year + "MXKU" with any extension.
QStringList backupFiles(const QString& dataDir, const Period& p);
// The files of a year's deletion: base name the year followed by at most four characters,
// any extension.
QStringList yearFiles(const QString& dataDir, int year);

enum class BackupResult {
    Done,
    NoData,     // the month slip file is missing
    DataFolder, // the chosen folder is the data folder itself: choose another
    Failed,     // a copy failed (message shown)
};
// Whether the month slip file of p is there to back up; when not, the message is shown.
bool hasBackupData(const AppDir& dir, const Period& p, Messages& messages);
// Backs month p up into `target` (an existing folder), with the messages of the backup.
BackupResult backupMonth(const AppDir& dir, const Period& p, const QString& target, Messages& messages);
// The backup's own check on the folder alone, for the folder chooser.
bool isDataFolder(const AppDir& dir, const QString& folder);

enum class DeleteYearResult { Deleted, NoData, Cancelled, Failed };
// Deletes the period files of `year` after the question; a snapshot of them is kept first.
DeleteYearResult deleteYear(const AppDir& dir, int year, Messages& messages);

} // namespace tess::maintenance

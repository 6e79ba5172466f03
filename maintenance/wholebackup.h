// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole folder in one backup: every file of the application folder and of its data folder
// (tables, saved variables, layouts; not the lock, journals, snapshots or the work log) in one
// compressed .zip with a manifest of sizes and SHA-256 checksums. Taken by a run that holds the
// folder's lock, so it is one consistent state; written beside its target and renamed into
// place, so an archive of that name is always whole. Checked member by member against its
// manifest; restored as one step, after a snapshot of the files it replaces.

#include "store/appdir.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tess::maintenance {

// The member that lists the others; its first line names the kind and the time taken.
inline const QString kManifestName = QStringLiteral("tessaline-manifest.txt");

struct WholeBackup {
    QString archive;
    int files = 0;
    qint64 bytes = 0;
    QDateTime taken;
};

// Writes the archive; false with the reason. The folder's lock must be held.
bool backupAll(const AppDir& dir, const QString& archive, WholeBackup* done, QString* error);

// Every member against the manifest; the faults, one line each (empty: sound). `about` gets
// what the archive holds when its manifest can be read.
QStringList verifyBackup(const QString& archive, WholeBackup* about = nullptr);

struct WholeRestore {
    int files = 0;
    QString snapshot;      // the snapshot of the files replaced, when any existed
    QStringList untouched; // files of the folder the backup does not hold (newer than it)
};
// Puts every member back as one step, after verifying it and keeping a snapshot of the files it
// replaces; files the archive does not hold are left. False with the reason, nothing changed.
bool restoreAll(const AppDir& dir, const QString& archive, WholeRestore* done, QString* error);

// The last whole backup of the folder (kept in the folder), nullopt when none was taken.
std::optional<WholeBackup> lastWholeBackup(const AppDir& dir);
// The message at exit when the last whole backup is older than `days` days (or there is none);
// empty when no reminder is due. `days` 0 turns the reminder off.
QString backupReminder(const AppDir& dir, int days, const QDateTime& now);

} // namespace tess::maintenance

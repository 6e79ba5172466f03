// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Snapshots: before an action destroys data (a year's files deleted, the code table cleared or
// added to, a month posted again over later months, payment or plan rows removed, a snapshot
// restored), a copy of exactly the files it will change is kept in snapshots/ of the
// application folder, one folder per snapshot named by date, time and action, with a small
// manifest. A snapshot that cannot be written stops the action: nothing is destroyed without
// its copy.
//
// Routine work (a repost, an import that adds to the codes) makes many snapshots: the last
// kKept of those are kept. The snapshots of the actions that destroy much (year deletion,
// clearing the codes, payment or plan deletion, a restore) are kept apart, kKeptDays days or
// until the clerk removes them, so routine work never pushes them out.
//
// Files are named relative to the application folder: "zcb.dbf" or "data/2005WZ3.dbf".

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tess::snapshots {

inline constexpr int kKept = 20;      // routine snapshots kept
inline constexpr int kKeptDays = 180; // how long the others are kept

struct Entry {
    QString id; // the folder's name: 20261221-030900-delete-year
    QDateTime taken;
    // delete-year, import-codes (the codes cleared), append-codes, repost, delete-payments,
    // delete-plans, restore, import-slips, import-opening
    QString action;
    QString title;      // what was about to happen, in the user's words
    QStringList files;  // kept copies, relative to the application folder
    QStringList absent; // named but missing then: a restore removes them again
    qint64 bytes = 0;
    bool routine = false; // one of the last kKept routine ones; else kept until keptUntil
    QDate keptUntil;
};

// Whether the snapshots of `action` are routine ones.
bool isRoutine(const QString& action);
// The action in words: 删除年度数据, 重新登帐, …
QString actionWords(const QString& action);

// The folder that holds the snapshots.
QString folder(const AppDir& dir);

// Keeps a copy of `files`; returns the new snapshot's id, or nullopt with a message. The
// snapshots no longer kept are removed afterwards, with what killed runs left half-written.
std::optional<QString> take(const AppDir& dir, const QString& action, const QString& title, const QStringList& files,
                            QString* error);
// take(), reporting a failure as the message that stops the action.
bool takeOrStop(const AppDir& dir, const QString& action, const QString& title, const QStringList& files,
                Messages& messages);

// Every snapshot, newest first.
std::vector<Entry> list(const AppDir& dir);
std::optional<Entry> find(const AppDir& dir, const QString& id);

// Puts the files of snapshot `id` back (and removes those it noted as absent), after keeping a
// snapshot of the present state of the same files. The snapshot being restored is kept.
bool restore(const AppDir& dir, const QString& id, QString* error, QString* presentId = nullptr);

// The clerk removes snapshot `id`.
bool remove(const AppDir& dir, const QString& id, QString* error);

// Removes the half-written snapshots a killed run left (".partial-" and a name this program
// makes); only under the folder's write lock.
void removePartial(const AppDir& dir);

// Before posting month p: when the month was posted already and a later month has been posted
// since, a snapshot of the month's balance file and the year detail file. True when posting
// may go on.
bool beforeRepost(const AppDir& dir, const Period& p, Messages& messages);

} // namespace tess::snapshots

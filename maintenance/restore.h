// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Restoring a snapshot after a confirmation; the present state is kept as a snapshot first.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/snapshots.h"

namespace tess::maintenance {

// One line of the snapshot list: time, the action in words, what was about to happen, which
// files, how long it is kept.
QString describe(const snapshots::Entry& e);
// The snapshot's files by name, a few of them and then how many in all.
QString filesInWords(const snapshots::Entry& e);
// How long the snapshot is kept, in words.
QString keptInWords(const snapshots::Entry& e);
// The question asked before restoring.
QString restoreQuestion(const snapshots::Entry& e);
// The question asked before the clerk removes a snapshot.
QString removeQuestion(const snapshots::Entry& e);

enum class RestoreResult { Restored, NotFound, Cancelled, Failed };
RestoreResult restoreSnapshot(const AppDir& dir, const QString& id, Messages& messages);

} // namespace tess::maintenance

#pragma once
// Restoring a snapshot after a confirmation; the present state is kept as a snapshot first.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/snapshots.h"

namespace tess::maintenance {

// One line of the snapshot list: time, what was about to happen, how many files.
QString describe(const snapshots::Entry& e);
// The question asked before restoring.
QString restoreQuestion(const snapshots::Entry& e);

enum class RestoreResult { Restored, NotFound, Cancelled, Failed };
RestoreResult restoreSnapshot(const AppDir& dir, const QString& id, Messages& messages);

} // namespace tess::maintenance

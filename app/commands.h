// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Subcommands of the one binary. Each lives in its own file and registers itself:
//   static const tess::app::Registration reg{"init", "[--app-dir DIR] init", runInit};
// A command may change the application folder unless it says it only reads
// (Access::Reads). One that may write holds the folder's lock, as the GUI does, from the
// moment it asks for the folder (Invocation::appDir) to its end, so two runs never
// interleave their saves; a second one waits a few seconds, then stops. Before it works on
// the folder, an interrupted save is finished or undone and the temporary files of killed
// runs are removed.

#include "store/appdir.h"

#include <QStringList>

#include <functional>

namespace tess::app {

enum class Access {
    Writes,      // the folder's lock held throughout; interrupted saves finished first
    Reads,       // no lock; the folder tidied first only when nobody holds it
    Repairs,     // the lock held, the folder's interrupted saves left to the command itself (check)
    ReadsLocked, // the lock shared with other readers, so no writer changes the folder meanwhile;
                 // nothing is tidied or created in the folder
};

struct Invocation {
    QString appDirOption; // --app-dir as given; empty when absent
    QStringList args;     // what follows the subcommand name
    Access access = Access::Writes;
    // The application folder. For a command that may write, the first call takes the folder's
    // lock, held until the command ends, and finishes the folder's interrupted saves; when the
    // folder stays in use it says so and the run ends there with exit code 1. So a command
    // checks its arguments first and asks for the folder when it is about to work on it.
    AppDir appDir() const;
};

// Exit codes: 0 done, 1 stopped with a message, 2 usage error.
using CommandFn = std::function<int(const Invocation&)>;

struct Registration {
    Registration(const char* name, const char* usage, CommandFn fn, Access access = Access::Writes);
};
// The subcommands of the declared operations, registered once the program has started.
void registerOperationCommands();
void registerExportCommand(); // cmd_export.cpp
void registerPrintCommand();  // cmd_print.cpp

// Prints one line to standard output / standard error, UTF-8. A command whose output could
// not be written ends with exit code 1 (main checks standard output once the command is done).
void out(const QString& line);
void err(const QString& line);
int usageError(const QString& usage);
inline constexpr int kUsageError = 2;
// "the folder is in use" for a command that could not get the folder's lock; `byWindow` when a
// program window holds it.
QString folderInUseText(const QString& root, bool byWindow = false);

} // namespace tess::app

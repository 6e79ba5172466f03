#pragma once
// Subcommands of the one binary. Each lives in its own file and registers itself:
//   static const tess::app::Registration reg{"init", "[--app-dir DIR] init", runInit};

#include "store/appdir.h"

#include <QStringList>

#include <functional>

namespace tess::app {

struct Invocation {
    QString appDirOption;  // --app-dir as given; empty when absent
    QStringList args;      // what follows the subcommand name
    AppDir appDir() const { return AppDir::locate(appDirOption); }
};

// Exit codes: 0 done, 1 stopped with a message, 2 usage error.
using CommandFn = std::function<int(const Invocation&)>;

struct Registration {
    Registration(const char* name, const char* usage, CommandFn fn);
};

// Prints one line to standard output / standard error, UTF-8.
void out(const QString& line);
void err(const QString& line);
int usageError(const QString& usage);

} // namespace tess::app

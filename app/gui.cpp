// SPDX-License-Identifier: GPL-3.0-or-later
// GUI start: the shell's start-up sequence on a QApplication.

#include "shell/startup.h"

#include <QApplication>

namespace tess::app {

int runGui(int argc, char** argv, const QString& appDirOption) {
    QApplication app(argc, argv);
    return tess::shell::runGui(appDirOption);
}

} // namespace tess::app

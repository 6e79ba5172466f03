// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Screens rendered into pictures by `tessaline shot`. Every screen registered as a menu bar
// is shot without further ado (named by its bar id); windows that no bar opens, or extra
// states of a screen, add an entry here:
//
//     static const tess::shell::ShotRegistration reg{"login", [](tess::shell::ShotContext& c) {
//         return new LoginScreen(c.dir, c.main);
//     }};
//
// The entry builds the widget (a Screen opens itself in the main window's area); the shot
// runner shows it, lays it out, grabs it and then closes it.

#include "store/appdir.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace tess::shell {

class MainWindow;

struct ShotContext {
    AppDir dir;
    MainWindow* main = nullptr;
};

struct Shot {
    QString name; // file name without ".png"
    std::function<QWidget*(ShotContext&)> make;
    // The widget stays alive after the shot (the main window): the runner does not close it.
    bool keep = false;
};

void registerShot(Shot shot);
const std::vector<Shot>& shots();

struct ShotRegistration {
    ShotRegistration(const char* name, std::function<QWidget*(ShotContext&)> make) {
        registerShot({QString::fromUtf8(name), std::move(make), false});
    }
};

// The shell's own entries: main window (before and after login), every pad's drop-down,
// login, first start, about, help viewer.
void registerShellShots();

} // namespace tess::shell

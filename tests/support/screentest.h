// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame of a screen test: the session pointed at an application folder, one screen
// opened under a Driver, and the screen closed again after each test.

#include "shell/session.h"
#include "store/appdir.h"
#include "support/driver.h"
#include "support/seams.h"
#include "ui/screen.h"
#include "ui/sessionhooks.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace tess::test {

// Points the session at `app` with the working year and month, no operator or organisation
// named and no rights, and saves them: nothing of an earlier test's session is left.
inline void useSession(const AppDir& app, const QString& year, const QString& month) {
    shell::Session& g = shell::session();
    g.appDir = app;
    g.vnf = year;
    g.vyf = month;
    g.vczy.clear();
    g.vdwmc.clear();
    g.b.fill(false);
    g.saveVars();
}

// The kit's saved period answers `year` and `month` for the running test while the session
// keeps its own: a screen that reads the session behind the kit's back shows the difference.
inline void savedPeriodForTest(const QString& year, const QString& month) {
    ui::SessionHooks hooks = ui::sessionHooks();
    afterTest([hooks] { ui::setSessionHooks(hooks); });
    hooks.savedPeriod = [year, month] { return std::pair{year, month}; };
    ui::setSessionHooks(std::move(hooks));
}

class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        driver.reset();
        if (screen) screen->closeScreen();
        processEvents();
    }
    // Opens the screen under a new driver.
    Driver& show(ui::Screen* s) {
        screen = s;
        s->open();
        driver = std::make_unique<Driver>(s);
        return *driver;
    }
    Driver& dr() { return *driver; }

    QPointer<ui::Screen> screen;
    std::unique_ptr<Driver> driver;
};

} // namespace tess::test

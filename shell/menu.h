// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main menu as data (twelve pads, their bars and nested lists) and the registry of what
// each bar opens. Screens of every subsystem plug in by bar id:
//
//     static const tess::shell::BarRegistration reg{"master.materials", [] {
//         return new MaterialCodesScreen;   // a tess::ui::Screen; the menu opens it
//     }};
//
// A bar without a registered action stays in the menu, disabled.

#include "ui/screen.h"

#include <QString>

#include <functional>
#include <vector>

namespace tess::shell {

struct BarDef {
    QString id; // empty for a bar that only opens a nested list
    QString caption;
    std::vector<BarDef> children;
};

struct PadDef {
    int number; // 1 … 12
    QString caption;
    int gate;                 // index of the gate flag a1 … a11; 0 for the ungated help pad
    std::vector<BarDef> bars; // empty for the exit pad
};

// The twelve pads, left to right.
const std::vector<PadDef>& mainMenu();
// A bar by id (nested lists included); nullptr when unknown.
const BarDef* findBar(const QString& id);
// Every bar id, in menu order.
QStringList barIds();

// What choosing a bar does.
using ScreenFactory = std::function<ui::Screen*()>;
using BarAction = std::function<void()>;

// A bar that opens a screen of the frame: the factory builds it (which locks the menu), the
// menu opens it and refreshes its gates when it closes.
void registerScreen(const QString& id, ScreenFactory factory);
// Where bars without a registered screen find one (the declared operations): a factory for the
// bar's id, empty when the source has none.
void registerScreenSource(std::function<ScreenFactory(const QString& id)> source);
// Where bars without a registered action or screen find an action (the declared jobs that run
// without a screen): the bar's action, empty when the source has none.
void registerActionSource(std::function<BarAction(const QString& id)> source);
// Builds and opens the screen of a bar, as choosing it does; nullptr when the bar has no screen
// or it could not be built (it said why).
ui::Screen* openScreen(const QString& id);
// A bar that does something else (help, about).
void registerAction(const QString& id, BarAction action);
bool hasAction(const QString& id);
// Runs the bar's action; false when none is registered.
bool runBar(const QString& id);
// The screen factory of a bar, empty when the bar has none (e.g. for shots).
ScreenFactory screenFactory(const QString& id);

// Checks made when the clerk chooses to leave the program (a reminder, say); each returns
// whether the program may end now. Registered by the screens' libraries.
void registerExitCheck(std::function<bool()> check);
// Runs them in turn; false as soon as one keeps the program open.
bool exitAllowed();

// Called after a bar ran and whenever a screen it opened closes; the main window sets it to
// refresh the pads' enabled state.
void setGateListener(std::function<void()> listener);
void gatesChanged();

struct BarRegistration {
    BarRegistration(const char* id, ScreenFactory factory) {
        registerScreen(QString::fromUtf8(id), std::move(factory));
    }
};

} // namespace tess::shell

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The caller's line a pick list or quick-add window opens on, recording what the window does.

#include "master/screens/caller.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace tess::testing {

// Line `row` of `lines`, over `caller`, handed `handedIn`: the window's calls are written to
// `events`, the value it hands back to `handedBack`.
inline master::CallerLine recordingLine(QWidget& caller, Table& lines, int row, QStringList& events,
                                        const QString& handedIn, std::optional<QString>& handedBack) {
    master::CallerLine c;
    c.over = &caller;
    c.lines = &lines;
    c.row = row;
    c.setLookup = [&events](bool on) { events << (on ? "lookup on" : "lookup off"); };
    c.showSlip = [&events](const QString& slip) { events << "show slip " + slip; };
    c.goToRow = [&events](int r) { events << QStringLiteral("go to %1").arg(r); };
    c.handed = handedIn;
    c.chosen = [&handedBack](const QString& v) { handedBack = v; };
    return c;
}

} // namespace tess::testing

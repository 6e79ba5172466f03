// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the widget kit needs of the running session, without knowing it: the shell installs
// these at start-up. A program without a shell (the kit's own tests) installs its own or
// leaves them empty, and then nothing is locked or remembered.

#include <QString>

#include <functional>
#include <utility>

namespace tess::ui {

struct SessionHooks {
    std::function<void()> lockMenu;     // a screen opens: lock every gated pad and the exit pad
    std::function<void()> giveBackMenu; // a screen closes: give the operator's rights back
    // The working year and month as last saved (vnf, vyf).
    std::function<std::pair<QString, QString>()> savedPeriod;
    // Store the year (vnf) or the month (vyf) as typed and save; false with a message.
    std::function<bool(const QString& year, QString* error)> rememberYear;
    std::function<bool(const QString& month, QString* error)> rememberMonth;
};

void setSessionHooks(SessionHooks hooks);
const SessionHooks& sessionHooks();

// The one way screens reach the saved period. The year and month as last saved (both empty
// without a session):
std::pair<QString, QString> savedPeriod();
// Store the year or month as typed and save it; a failure is said ("保存工作年月失败！" when the
// session gives no reason). Nothing happens without a session.
void rememberYear(const QString& year);
void rememberMonth(const QString& month);

} // namespace tess::ui

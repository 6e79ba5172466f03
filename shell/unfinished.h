// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entry work a crash or a power cut left unfinished (store/worklog.h), told after login: which
// screen, which period, and an offer to open that screen on it, where its own question then
// offers the lines back.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"

#include <QString>

#include <vector>

namespace tess::shell {

struct UnfinishedWork {
    QString screen;  // the bar id
    QString caption; // the bar's caption, "输入(修改)料单"
    Period period;
};

// Every unfinished piece of work of the folder whose screen the menu has.
std::vector<UnfinishedWork> unfinishedWork(const AppDir& dir);
// The question asked about them: the first is the one offered.
QString unfinishedWorkQuestion(const std::vector<UnfinishedWork>& work);
// Asks when there is any; on 是 opens the first one's screen and takes its period as typed.
void offerUnfinishedWork(const AppDir& dir, Messages& messages);

} // namespace tess::shell

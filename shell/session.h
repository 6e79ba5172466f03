// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running session: menu gate flags, the operator's rights, the saved variables (names
// beginning with v, kept in the file gdbl of the application folder) and what the print
// screens hand to their layouts. Pick lists hand their choice over through their caller line
// (master/screens/caller.h), not through here. It is the shell's: the widget kit reaches
// it only through the hooks the shell installs (ui/sessionhooks.h).

#include "store/appdir.h"

#include <QString>

#include <array>

namespace tess::shell {

struct Session {
    // a[1] … a[10]: gate flags of pads 1 … 10 (true = disabled); a[11]: the exit pad.
    std::array<bool, 12> a{};
    // b[1] … b[10]: the gate flags as set at login, which a closing screen gives back.
    std::array<bool, 11> b{};

    // Saved variables, stored exactly as typed.
    QString vnf;   // working year
    QString vyf;   // working month ("03" stays "03")
    QString vczy;  // operator last chosen at login
    QString vdwmc; // organisation name

    // Handed to the slip layout while it prints.
    int dyldyh = 0; // pages of the slip being printed

    AppDir appDir;

    // The saved variable file of the application folder.
    QString savedFile() const;
    // Writes vnf, vyf, vczy, vdwmc at once (atomically). False with a message on failure.
    bool saveVars(QString* error = nullptr) const;
    // Reads the file and replaces those of the four it holds; a missing or unreadable
    // file changes nothing and returns false.
    bool restoreVars();

    // Start-up state: pads 1 … 10 disabled, the exit pad usable.
    void lockForLogin();
    // Screen frame: lock every gated pad and the exit pad.
    void lockAll();
    // Screen frame: give back the operator's rights, free the exit pad.
    void giveBack();
    // Login: gate flag N is false exactly when right N is granted; copies into b.
    void grant(const std::array<bool, 11>& rights);
};

// The one session of the running program.
Session& session();

} // namespace tess::shell

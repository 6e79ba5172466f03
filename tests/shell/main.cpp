// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's tests drive widgets, so they need a QApplication. Password hashing runs at
// the cheapest Argon2id cost here; the program itself uses the interactive cost.
#include "shell/accounts.h"
#include "support/driver.h"

int main(int argc, char** argv) {
    tess::shell::accounts::setHashLimits(tess::shell::accounts::minimalLimits());
    return tess::test::runGuiTests(argc, argv);
}

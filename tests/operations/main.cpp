// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/driver.h"
// The runner's result becomes the exit code of the test program.
int main(int argc, char** argv) { return tess::test::runGuiTests(argc, argv); }

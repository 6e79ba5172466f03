// SPDX-License-Identifier: GPL-3.0-or-later
// The offer shows its question over the application (a wait cursor while the set is made).
#include "support/driver.h"

int main(int argc, char** argv) { return tess::test::runGuiTests(argc, argv); }

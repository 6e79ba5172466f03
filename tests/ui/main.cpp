// SPDX-License-Identifier: GPL-3.0-or-later
// Widget tests need a QApplication; this main takes the place of gtest_main.
#include "support/driver.h"

int main(int argc, char** argv) { return tess::test::runGuiTests(argc, argv); }

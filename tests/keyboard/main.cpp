/*
 * Hands the keyboard tests to the shared GUI runner and returns its result.
 */
#include "support/driver.h"
int main(int argc, char** argv) { return tess::test::runGuiTests(argc, argv); }

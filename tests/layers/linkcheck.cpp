// SPDX-License-Identifier: GPL-3.0-or-later
// Links one library alone, all of its objects: the build fails on a call it cannot resolve.
int main() { return 0; }

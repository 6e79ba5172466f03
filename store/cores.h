// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tess {

// How many cores this process may run on (its CPU affinity, as set by taskset or a container),
// at least 1; the machine's count where that cannot be read.
int usableCores();

} // namespace tess

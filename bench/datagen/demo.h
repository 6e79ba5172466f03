#pragma once
// The demo data set: a construction materials office's codes, opening balances and slips,
// made reproducibly (a fixed seed). Shared by `tessaline demo`, the first start and the benchmarks.

#include "store/appdir.h"
#include "store/messages.h"

#include <QString>

namespace tess::demo {

struct Options {
    int scale = 1;            // 1 is an office's year; 100 gives at least 1,000,000 slip lines
    int firstYear = 2025;     // the first month with slips is January of this year
    int months = 12;          // months with slips
};

// Fills the application folder (created and initialised when needed). Existing tables of
// the demo set are replaced. Progress goes to `progress` when given.
bool generate(const AppDir& dir, const Options& options, QString* error, Messages* progress = nullptr);

} // namespace tess::demo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demo data set: a construction materials office's codes, opening balances and slips,
// made reproducibly (a fixed seed). Shared by `tessaline demo`, the first start and the benchmarks.

#include "store/appdir.h"
#include "store/messages.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace tess::demo {

struct Options {
    int scale = 1;        // 1 is an office's year; 100 gives at least 1,000,000 slip lines
    int firstYear = 2025; // the first month with slips is January of this year
    int months = 12;      // months with slips
};

// Bounds of the options; generate() refuses anything outside them.
constexpr int kMaxScale = 1000;
constexpr int kMaxMonths = 60;

// What a run wrote: one entry per file (path relative to the application folder, rows).
struct Summary {
    std::vector<std::pair<QString, int>> files;
    int materials = 0; // seven-digit material codes (class rows not counted)
    int teams = 0;
    int suppliers = 0;
    long long slipLines = 0;
    // Which months are posted and which are still to post, for the clerk loading the set.
    QString posting;
};

// Sizes that follow from the scale.
int materialCount(int scale); // about 400 per scale unit, at most 60,000
int teamCount(int scale);     // 20 at scale 1, at most 60 (the consumption report's capacity)
int supplierCount(int scale);
int linesPerYear(int scale); // ordinary slip lines (adjustment lines come on top)

// Fills the application folder (created and initialised when needed). Existing tables of
// the demo set are replaced. Progress goes to `progress` when given.
bool generate(const AppDir& dir, const Options& options, QString* error, Messages* progress = nullptr,
              Summary* summary = nullptr);

// One month slip file of exactly `lines` lines (the month slip structure), made from the
// material codes and opening stock of `scale`; for benchmarks and tests of large files.
bool writeSlipFile(const QString& path, int lines, int scale, QString* error, std::uint64_t seed = 1);

} // namespace tess::demo

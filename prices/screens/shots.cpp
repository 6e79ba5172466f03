// SPDX-License-Identifier: GPL-3.0-or-later
// The price difference screen with a month computed, as `tessaline shot` shows it: the latest
// month that has a balance file.

#include "prices/screens/pricescreens.h"
#include "shell/shots.h"
#include "store/files.h"
#include "ui/yearmonthboxes.h"

#include <QLineEdit>

namespace tess::prices {
namespace {

const shell::ShotRegistration computed{"prices.differences.computed", [](shell::ShotContext& c) -> QWidget* {
                                           auto* s = new PriceDifferenceScreen;
                                           s->open();
                                           for (Period p{2099, 12}; p.year >= 2000; p = p.previous()) {
                                               if (!fileExists(c.dir.data(), p.balanceFile())) continue;
                                               s->periodBoxes()->yearBox()->setText(p.yearText());
                                               s->periodBoxes()->monthBox()->setText(p.monthText());
                                               s->compute();
                                               break;
                                           }
                                           return s;
                                       }};

} // namespace
} // namespace tess::prices

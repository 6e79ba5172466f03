// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plan rows (cljhku) written the way plan entry stores them.

#include "store/table.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace plantest {

// Describes one plan row and appends a list of them to a table, in list order. Quantities must be
// valid decimals.
struct Plan {
    const char16_t* nf;
    const char16_t* yf;
    const char16_t* code;
    const char* qty;
    int team;
    const char16_t* jhbh;
    const char16_t* jm;
};

// A failed assertion returns from this function only, leaving the failing row partly filled while
// the calling test runs on. An empty list adds nothing.
inline void addPlans(tess::Table& t, std::initializer_list<Plan> plans) {
    QString e;
    for (const Plan& p : plans) {
        const int r = t.appendBlank();
        ASSERT_TRUE(t.setText(r, u"nf", p.nf, &e) && t.setText(r, u"yf", p.yf, &e) &&
                    t.setText(r, u"材料编号", p.code, &e) &&
                    t.setNumber(r, u"sjsl", *tess::Decimal::parse(p.qty), &e) &&
                    t.setNumber(r, u"dwbh", tess::Decimal::fromInt(p.team), &e) && t.setText(r, u"jhbh", p.jhbh, &e) &&
                    t.setText(r, u"jm", p.jm, &e))
            << e.toStdString();
    }
}

} // namespace plantest

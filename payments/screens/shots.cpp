// SPDX-License-Identifier: GPL-3.0-or-later
// The payment screens with their work under way, as `tessaline shot` shows them: payment
// entry on the demo's last month of payments, the arrears up to that month.

#include "payments/screens/paymententry.h"
#include "store/fields.h"
#include "payments/screens/paymentscreens.h"
#include "shell/shots.h"
#include "store/catalogue.h"
#include "ui/entrygrid.h"
#include "ui/yearmonthboxes.h"

#include <QLineEdit>

namespace tess::payments {
namespace {

// The latest period that has payments, else January 2025.
Period lastPaidPeriod(const AppDir& dir) {
    // Start value and lower limit in one: only a later period replaces it, so a folder with
    // payments up to December 2024 still gives January 2025.
    Period best{2025, 1};
    auto t = Table::open(catalogue::pathOf(dir, u"hysfkku"), OpenMode::ReadOnly, nullptr);
    // A table that can't be opened gives no turn of the loop and no message; the start value
    // stands.
    for (int r = 0; t && r < t->rowCount(); ++r) {
        // Rows whose year and month texts make no period are passed over.
        if (auto p = Period::fromBoxes(t->text(r, fld::nf), t->text(r, fld::yf)); p && p->number() > best.number())
            best = *p;
    }
    return best;
}

const shell::ShotRegistration entry{"payments.entry.filled", [](shell::ShotContext& c) -> QWidget* {
                                        auto* s = PaymentEntryScreen::make(c.dir);
                                        if (!s) return nullptr;
                                        s->open();
                                        const Period p = lastPaidPeriod(c.dir);
                                        s->boxes()->yearBox()->setText(p.yearText());
                                        s->boxes()->monthBox()->setText(p.monthText());
                                        // Filling the boxes from code moves no focus, so the
                                        // period has to be accepted by a call of its own.
                                        s->acceptPeriod(p);
                                        // With no rows shown, -1 is passed instead, because
                                        // front() of an empty list is undefined.
                                        s->grid()->setCurrent(
                                            s->grid()->shownRows().empty() ? -1 : s->grid()->shownRows().front(),
                                            PaymentEntryScreen::cMethod);
                                        return s;
                                    }};

const shell::ShotRegistration arrears{"payments.arrears.filled", [](shell::ShotContext& c) -> QWidget* {
                                          auto* s = new ArrearsScreen(c.dir);
                                          s->open();
                                          const Period p = lastPaidPeriod(c.dir);
                                          s->periodBoxes()->yearBox()->setText(p.yearText());
                                          s->periodBoxes()->monthBox()->setText(p.monthText());
                                          // setText does not move the cursor, so the month box's
                                          // leave hook does not fire and the analysis is started
                                          // here.
                                          s->compute();
                                          return s;
                                      }};

} // namespace
} // namespace tess::payments

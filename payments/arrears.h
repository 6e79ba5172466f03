// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arrears analysis: per supplier, up to and including a period, the goods supplied
// (settlement rows of hfjs) against the money paid (payment rows of hysfkku). One function
// over the tables serves the screen; one over an application folder serves
// `tessaline arrears`.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <QString>

#include <vector>

namespace tess::payments {

// A stored row's period number: nf × 100 + yf (blank or not a number counts as 0), the form
// compared for "up to and including".
int periodNumberOf(const QString& nf, const QString& yf);

struct ArrearsLine {
    QString hysbh; // trimmed; empty for payments without a supplier number
    QString hysjm; // from the supplier's first settlement row; empty when it has none
    Decimal supplied, paid;
    bool hasPayments = false;                        // payment rows up to the period, whatever their sum
    Decimal owed() const { return supplied - paid; } // negative: paid in advance
};

// Suppliers with settlement rows up to the period, in supplier number order, then those found
// only among the payments, in supplier number order. Rows marked for deletion are not counted.
std::vector<ArrearsLine> arrearsLines(const Table& hfjs, const Table& hysfkku, int periodNumber);

// Empties hkfkhz and hkhz and fills them from the lines (hkfkhz: the suppliers with payments).
// False with a message when a figure does not fit; the tables are then left as they were.
bool fillArrearsTables(const std::vector<ArrearsLine>& lines, Table& hkhz, Table& hkfkhz, QString* error);

// Reads hfjs and hysfkku of the application folder, writes hkhz and hkfkhz, and gives the
// lines. The year must be four digits from 2000 on; the month is a number of one or two digits
// and is not checked further (13 counts the whole year). False when it stopped with a message.
bool analyseArrears(const AppDir& dir, const Period& p, Messages& messages, std::vector<ArrearsLine>* lines = nullptr);

} // namespace tess::payments

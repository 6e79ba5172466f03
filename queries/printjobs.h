// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each printed report as a layout bound to its print table: the built-in layout (or the office's
// own file of it), the linked code tables and the variables the layout reads.

#ifndef Q_MOC_RUN
#include "platform/report/report.h"
#include "queries/printing.h"
#endif

#include <memory>

namespace tess::queries::printing {

// What every report is handed besides its table.
struct Common {
    QString appDir; // where layout files are looked for
    QString vdwmc;  // the organisation name
};

using ReportPtr = std::unique_ptr<report::Report>;

// `yh`: the start page minus one.
ReportPtr ledgerReport(const Common& c, const Table& dymxzku, const Table& kmdmku, const QString& yearText,
                       const QString& monthText, int yh, QString* warning, QString* error);
// The whole ledger, its lines from `lines` (wholeLedgerLines) in pieces of a table shaped as
// `dymxzku`: it starts at page 1; its pages are counted.
std::unique_ptr<report::StreamedReport> wholeLedgerReport(const Common& c, const Table& dymxzku,
                                                          report::RowSource& lines, const Table& kmdmku,
                                                          const QString& yearText, const QString& monthText,
                                                          QString* warning, QString* error);
ReportPtr summaryReport(const Common& c, const Table& yeku, const Table& kmdmku, const QString& bt1, QString* warning,
                        QString* error);
ReportPtr teamUsageReport(const Common& c, const Table& hzku, const Table& kmdmku, const QString& bt1,
                          const QString& teamText, QString* warning, QString* error);
ReportPtr materialCodesReport(const Common& c, const Table& kmdmku, QString* warning, QString* error);
ReportPtr teamCodesReport(const Common& c, const Table& sgdwku, QString* warning, QString* error);
// The message when a report has no lines to print.
QString nothingToPrintMessage();

} // namespace tess::queries::printing

// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/printjobs.h"

#include "queries/printlayouts.h"
#include "store/fields.h"

#include <algorithm>

namespace tess::queries::printing {

namespace {

// Binds each printed report's table to its built-in layout, the linked code table and the
// variables the layout reads. The table reports go through one helper that builds the report and
// sets the organisation name; the whole ledger is built as a streamed report instead and sets that
// name itself. A report that could not be made comes back null, so variables are set only behind a
// null check, and the warning and error pointers go straight to the report maker.
report::Link codesLink(const Table& kmdmku) {
    return {QStringLiteral("kmdmku"), &kmdmku, fld::材料编号, fld::材料编号};
}

// An empty optional in `rows` means no row list was given, which differs from a list holding no
// rows. Only the team usage report passes a list.
ReportPtr make(const Common& c, const report::Layout& layout, const Table& t, std::vector<report::Link> links,
               std::optional<std::vector<int>> rows, QString* warning, QString* error) {
    auto r = report::makeReport(layout, c.appDir, t, std::move(links), std::move(rows), warning, error);
    if (r) r->setOrganisation(c.vdwmc);
    return r;
}

} // namespace

ReportPtr ledgerReport(const Common& c, const Table& dymxzku, const Table& kmdmku, const QString& yearText,
                       const QString& monthText, int yh, QString* warning, QString* error) {
    auto r = make(c, ledgerLayout(), dymxzku, {codesLink(kmdmku)}, {}, warning, error);
    if (r) {
        r->setPageOffset(yh);
        // The page offset and the `yh` variable must carry the same number: a ledger starting at
        // page 5 passes 4 to both.
        r->setVariable(QStringLiteral("yh"), QString::number(yh));
        r->setVariable(QStringLiteral("period"),
                       yearText.trimmed() + QStringLiteral(" 年 ") + monthText.trimmed() + QStringLiteral(" 月"));
    }
    return r;
}

std::unique_ptr<report::StreamedReport> wholeLedgerReport(const Common& c, const Table& dymxzku,
                                                          report::RowSource& lines, const Table& kmdmku,
                                                          const QString& yearText, const QString& monthText,
                                                          QString* warning, QString* error) {
    auto r = report::makeStreamedReport(ledgerLayout(), c.appDir, dymxzku, {codesLink(kmdmku)}, lines, warning, error);
    if (r) {
        r->setOrganisation(c.vdwmc);
        r->setVariable(QStringLiteral("yh"), QStringLiteral("0"));
        r->setVariable(QStringLiteral("period"),
                       yearText.trimmed() + QStringLiteral(" 年 ") + monthText.trimmed() + QStringLiteral(" 月"));
    }
    return r;
}

ReportPtr summaryReport(const Common& c, const Table& yeku, const Table& kmdmku, const QString& bt1, QString* warning,
                        QString* error) {
    auto r = make(c, summaryLayout(), yeku, {codesLink(kmdmku)}, {}, warning, error);
    if (r) r->setVariable(QStringLiteral("BT1"), bt1);
    return r;
}

ReportPtr teamUsageReport(const Common& c, const Table& hzku, const Table& kmdmku, const QString& bt1,
                          const QString& teamText, QString* warning, QString* error) {
    // Receipts, then issues, each by material code, so each kind gets its one subtotal.
    std::vector<int> rows;
    const int dir = hzku.fieldIndex(fld::收支), code = hzku.fieldIndex(fld::材料编号);
    for (int r = 0; r < hzku.rowCount(); ++r)
        if (!hzku.isDeleted(r)) rows.push_back(r);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const bool ia = hzku.trimmed(a, dir) != QStringLiteral("收"), ib = hzku.trimmed(b, dir) != QStringLiteral("收");
        // When the kinds differ, a goes first exactly when b is not a receipt. Anything other than
        // 收 counts as an issue. Rows 收 0201, 支 0101, 收 0101 come out as 收 0101, 收 0201, 支 0101;
        // rows equal in kind and code keep their table order.
        if (ia != ib) return ib;
        return hzku.key(a, code) < hzku.key(b, code);
    });
    auto r = make(c, teamUsageLayout(), hzku, {codesLink(kmdmku)}, std::move(rows), warning, error);
    if (r) {
        r->setVariable(QStringLiteral("BT1"), bt1);
        r->setVariable(QStringLiteral("team"), teamText.trimmed());
    }
    return r;
}

ReportPtr materialCodesReport(const Common& c, const Table& kmdmku, QString* warning, QString* error) {
    return make(c, materialCodesLayout(), kmdmku, {}, {}, warning, error);
}

ReportPtr teamCodesReport(const Common& c, const Table& sgdwku, QString* warning, QString* error) {
    return make(c, teamCodesLayout(), sgdwku, {}, {}, warning, error);
}

QString nothingToPrintMessage() { return QStringLiteral("没有可打印的记录!"); }

} // namespace tess::queries::printing

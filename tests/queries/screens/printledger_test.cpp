// SPDX-License-Identifier: GPL-3.0-or-later
// The whole ledger printed from its lines made a few materials at a time reads, page for page, as
// the same ledger printed from its whole print table, over a demo folder of a posted year.

#include "demo/demo.h"
#include "period/posting.h"
#include "platform/report/render.h"
#include "queries/printing.h"
#include "queries/printjobs.h"
#include "store/catalogue.h"
#include "support/process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
namespace pr = tess::queries::printing;

namespace {

// Builds the ledger report twice from the same posted folder, once over the full print table and
// once over lines supplied piecemeal, then compares the text of the two PDF files page by page.
TEST(WholeLedgerPrint, FromPiecesEveryPageReadsAsFromTheWholeTable) {
    QTemporaryDir folder;
    const AppDir dir(folder.path());
    ASSERT_TRUE(demo::generate(dir, demo::Options{}, nullptr));
    RecordingMessages messages;
    // The ledger is asked for up to month 12, so all twelve months are posted first, in order.
    for (int m = 1; m <= 12; ++m) ASSERT_TRUE(period::postMonth(dir, {2025, m}, messages));

    Table dymxzku = catalogue::blank(u"dymxzku");
    ASSERT_EQ(pr::buildWholeLedger(dir, QStringLiteral("2025"), QStringLiteral("12"), dymxzku, messages),
              pr::Outcome::Built);
    QString e, w;
    const Table kmdmku = *Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, &e);
    const pr::Common common{dir.root(), QStringLiteral("第一工程处")};
    auto whole = pr::ledgerReport(common, dymxzku, kmdmku, QStringLiteral("2025"), QStringLiteral("12"), 0, &w, &e);
    ASSERT_TRUE(whole) << e.toStdString();
    auto lines = pr::wholeLedgerLines(dir, QStringLiteral("2025"), QStringLiteral("12"), messages);
    ASSERT_TRUE(lines);
    // Has the print table's fields but no rows; the rows come from lines instead.
    const Table shape = catalogue::blank(u"dymxzku");
    auto streamed =
        pr::wholeLedgerReport(common, shape, *lines, kmdmku, QStringLiteral("2025"), QStringLiteral("12"), &w, &e);
    ASSERT_TRUE(streamed) << e.toStdString();
    // Keeps the comparison from passing on a short or empty ledger.
    ASSERT_GT(whole->pageCount(), 500);
    ASSERT_EQ(streamed->pageCount(), whole->pageCount());

    const QString a = folder.filePath(QStringLiteral("whole.pdf")), b = folder.filePath(QStringLiteral("streamed.pdf"));
    ASSERT_TRUE(report::writePdf(*whole, a, &e)) << e.toStdString();
    ASSERT_TRUE(report::writePdf(*streamed, b, &e)) << e.toStdString();
    // The last argument, "-", sends the text to standard output. pdftotext ends each page with a
    // form feed, so splitting there gives one entry per page.
    const auto ta = test::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), a, QStringLiteral("-")});
    const auto tb = test::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), b, QStringLiteral("-")});
    ASSERT_EQ(ta.code, 0);
    ASSERT_EQ(tb.code, 0);
    const QStringList pa = ta.out.split('\f'), pb = tb.out.split('\f');
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(pb.size(), pa.size());
    for (qsizetype i = 0; i < pa.size(); ++i) ASSERT_EQ(pb[i], pa[i]) << "page " << i + 1;
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The slip print screen: a month loaded on leaving its box, a slip prepared on leaving the slip
// number, and the form handed to the preview with its total in words.

#include "demo/demo.h"
#include "platform/report/preview.h"
#include "shell/session.h"
#include "ops/screens/operationscreen.h"
#include "slips/slipprint.h"
#include "support/driver.h"
#include "support/seams.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using tess::test::Driver;

namespace {

TEST(SlipPrintScreen, PreparesTheSlipAndHandsItsFormToThePreview) {
    QTemporaryDir folder;
    const AppDir dir(folder.path());
    demo::Options o;
    o.months = 1;
    ASSERT_TRUE(demo::generate(dir, o, nullptr));
    shell::Session& session = shell::session();
    session.appDir = dir;
    session.vnf = QStringLiteral("2025");
    session.vyf = QStringLiteral("1");
    session.grant({});
    session.dyldyh = 7;
    QStringList seen;
    test::replaceForTest(report::previewRunner(), [&seen](const report::Report& r, QWidget*) {
        seen << r.fill(QStringLiteral("{SJ}|{HJXX}|{HJDX}|{料单编号}|{pages}"), 0, r.firstRowOn(0)) + QLatin1Char('|') +
                    report::fileStem(r);
    });

    auto* s = new ops::OperationScreen(*ops::find("slips.print"));
    Driver d(s);
    d.focus("yearBox").type("2025").leave();
    d.focus("monthBox").type("1").leave();
    ASSERT_GT(s->printTable().rowCount(), 100);
    d.focus("slipBox").type("000001").leave();
    const auto& p = std::any_cast<const slips::SlipPrint&>(s->job().prepared);
    ASSERT_GT(p.lines, 0);
    EXPECT_EQ(p.rows.size() % 10, 0u);
    EXPECT_EQ(session.dyldyh, (p.lines + 9) / 10);
    d.click("previewButton");
    ASSERT_EQ(seen.size(), 1);
    const QString total = QString::fromStdString(p.total.toString(2));
    EXPECT_EQ(
        seen[0],
        QStringLiteral("2025年   1月 |%1|%2|000001|%3").arg(total, slips::amountInWords(p.total)).arg(session.dyldyh) +
            QStringLiteral("|材料单2025年1月-000001"));

    // A slip number without lines: the empty form, and the page count of the last slip kept.
    const int pages = session.dyldyh;
    d.focus("slipBox").type("ZZZ").leave();
    d.click("previewButton");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1], QStringLiteral("2025年   1月 |0.00|整|ZZZ|1|材料单2025年1月-ZZZ"));
    EXPECT_EQ(session.dyldyh, pages);
    EXPECT_TRUE(d.messageTexts().isEmpty());
    d.click("endButton");
}

} // namespace

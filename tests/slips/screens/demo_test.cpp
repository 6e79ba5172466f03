// SPDX-License-Identifier: GPL-3.0-or-later
// A month of the demo data worked through both screens, then read back with `tessaline slips`.

#include "slips/screens/slipscreen.h"
#include "shell/session.h"
#include "support/driver.h"
#include "support/printers.h"
#include "ui/entrygrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include "support/process.h"
#include <QTemporaryDir>

using tess::slips::SlipScreen;
using tess::test::Driver;

namespace {

// Runs the real binary and hands back its standard output, with the exit code through the pointer;
// error output is dropped.
QString run(const QStringList& args, int* code) {
    const tess::test::Outcome r = tess::test::tessaline(args);
    *code = r.code;
    return r.out;
}

// The lines of one slip in the listing, header first.
QStringList slipOf(const QString& listing, const QString& no) {
    QStringList out;
    // True while the current line belongs to the wanted slip. Item lines and the slip's own total
    // start with two spaces and leave it as it is; any other line that is not a slip header ends
    // the slip, such as the month total.
    bool in = false;
    for (const QString& l : listing.split(QLatin1Char('\n'))) {
        if (l.startsWith(QStringLiteral("料单 ")))
            in = l.startsWith(QStringLiteral("料单 ") + no + QLatin1Char('\t'));
        else if (!l.startsWith(QStringLiteral("  ")))
            in = false;
        if (in) out << l;
    }
    return out;
}

// Makes a month of demo data in a folder of its own, works on it through screens in this process,
// and reads it back through the binary, so a listing shows only what the screens saved to disk.
class DemoMonth : public ::testing::Test {
protected:
    void SetUp() override {
        int code = 0;
        run({QStringLiteral("--app-dir"), tmp.path(), QStringLiteral("demo")}, &code);
        ASSERT_EQ(code, 0);
        tess::shell::session().appDir = tess::AppDir(tmp.path());
        tess::shell::session().vnf = QStringLiteral("2025");
        tess::shell::session().vyf = QStringLiteral("3");
        tess::shell::session().saveVars();
    }
    // Opens the screen on the remembered month, runs the work and checks that the work closed it.
    void session(SlipScreen::Mode mode, const std::function<void(Driver&, SlipScreen&)>& work) {
        auto* s = new SlipScreen(mode, tess::AppDir(tmp.path()));
        // The screen may delete itself on closing, so it is reached through a guarded pointer
        // afterwards.
        QPointer<SlipScreen> guard(s);
        s->resize(1100, 600);
        {
            Driver d(s);
            s->open();
            d.settle();
            d.focus("yearBox").leave();
            d.leave(); // 2025 / 3 as remembered
            work(d, *s);
        }
        EXPECT_TRUE(!guard || guard->isClosing());
        // A test that failed midway must not leave its screen open for the next session.
        if (guard && !guard->isClosing()) guard->closeScreen();
        tess::test::processEvents();
    }
    QString listing() {
        int code = 0;
        const QString out = run({QStringLiteral("--app-dir"), tmp.path(), QStringLiteral("slips"),
                                 QStringLiteral("2025"), QStringLiteral("3")},
                                &code);
        // An ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(code, 0);
        return out;
    }

    QTemporaryDir tmp;
};

TEST_F(DemoMonth, CorrectedAndNewSlipsAndAnAdjustmentReadBackAsTyped) {
    const QString before = listing();
    const QStringList first = slipOf(before, QStringLiteral("000001"));
    ASSERT_GE(first.size(), 3);
    ASSERT_TRUE(first[1].contains(QStringLiteral("数量 112.500")));

    session(SlipScreen::Mode::Ordinary, [](Driver& d, SlipScreen& s) {
        // Columns are found by heading because the two modes show different ones: the adjustment
        // screen has no quantity column.
        auto col = [&](const char* h) { return s.column(QString::fromUtf8(h)); };
        // Correct the first line's quantity of slip 000001.
        d.focus("slipNumberBox").type("000001").leave();
        d.focus("receiverBox").leave();
        d.leave();
        d.clickCell("slipGrid", 0, col("数量")).type("100").key(Qt::Key_Return);
        // Enter in the quantity moved the cursor on to the next line's summary, where Esc ends the
        // slip.
        d.key(Qt::Key_Escape);
        // A new slip with a receipt and an issue.
        d.focus("slipNumberBox").type("900001").leave();
        d.focus("supplierBox").type("").leave();
        d.type("测试员").leave();
        d.type("王工").leave();
        d.type("进料").key(Qt::Key_Return).type("1102001").key(Qt::Key_Return);
        // Price, team, then direction, where 1 is 收 and 2 is 支.
        d.type("150").key(Qt::Key_Return).type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return);
        d.type("10").key(Qt::Key_Return);
        // The second line carries summary and price from the first, so a bare Enter keeps each: 4
        // × 150 = 600.00.
        d.key(Qt::Key_Return).type("1102004").key(Qt::Key_Return);
        d.key(Qt::Key_Return).type("5").key(Qt::Key_Return).type("2").key(Qt::Key_Return);
        d.type("4").key(Qt::Key_Return);
        // Ends the slip on a third, carried line that has no code; such a line is not saved.
        d.key(Qt::Key_Escape);
        EXPECT_TRUE(d.messageTexts().isEmpty()) << d.messageTexts().join('|').toStdString();
        d.click("endButton");
    });
    session(SlipScreen::Mode::Adjustment, [](Driver& d, SlipScreen& s) {
        auto col = [&](const char* h) { return s.column(QString::fromUtf8(h)); };
        d.focus("slipNumberBox").type("900001").leave();
        d.focus("receiverBox").leave();
        d.leave();
        d.click("insertButton");
        // The inserted line comes after the two saved ones, at row 2, and the cursor has to be
        // moved there.
        d.clickCell("slipGrid", 2, col("摘   要")).type("调价").key(Qt::Key_Return);
        d.type("1102001").key(Qt::Key_Return).key(Qt::Key_Return).type("3").key(Qt::Key_Return);
        // The Chinese full stop is taken as a decimal point, giving 88.80.
        d.type("1").key(Qt::Key_Return).type("88。8").key(Qt::Key_Tab);
        d.clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
        EXPECT_TRUE(d.messageTexts().isEmpty()) << d.messageTexts().join('|').toStdString();
        d.click("endButton");
    });

    const QString after = listing();
    const QStringList corrected = slipOf(after, QStringLiteral("000001"));
    ASSERT_EQ(corrected.size(), first.size());
    EXPECT_EQ(corrected[1],
              QStringLiteral("  购入\t1102001 钢模板\t单价 158.3000\t队伍 3\t收\t数量 100.000\t金额 15830.00"));
    // The last line is the slip's total, which changes with the corrected quantity, so it is left
    // out.
    for (int i = 2; i < first.size() - 1; ++i) EXPECT_EQ(corrected[i], first[i]);

    // The slip date carries over from the slip opened before.
    const QString today = QStringLiteral("2025-03-01");
    const QStringList fresh = slipOf(after, QStringLiteral("900001"));
    const QStringList want = {
        QStringLiteral("料单 900001\t日期 %1\t供应商 \t收料人 测试员\t发料人 王工").arg(today),
        QStringLiteral("  进料\t1102001 钢模板\t单价 150.0000\t队伍 3\t收\t数量 10.000\t金额 1500.00"),
        QStringLiteral("  进料\t1102004 铝模板\t单价 150.0000\t队伍 5\t支\t数量 4.000\t金额 600.00"),
        QStringLiteral("  调价\t1102001 钢模板\t单价 150.0000\t队伍 3\t收\t数量 0.000\t金额 88.80\t调整"),
        QStringLiteral("  料单金额 2188.80"),
    };
    // The slip total adds receipts, issues and adjustments alike: 1500.00 + 600.00 + 88.80 =
    // 2188.80.
    EXPECT_EQ(fresh, want);
}

} // namespace

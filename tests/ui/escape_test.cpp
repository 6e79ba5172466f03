// SPDX-License-Identifier: GPL-3.0-or-later
// A screen that closes on Esc closes from whichever of its widgets has the cursor.

#include "support/driver.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Builds a fresh Screen holding six kinds of widget for each round, gives one of them the focus,
// sends it Esc and checks that the screen closes. Widgets such as combo boxes and tables handle
// some keys themselves, so each kind gets its own round.
TEST(Escape, AScreenThatClosesOnEscClosesFromEveryKindOfWidget) {
    const char* widgets[] = {"box", "combo", "check", "button", "grid", "list"};
    for (const char* name : widgets) {
        SCOPED_TRACE(name);
        // The pointer turns null if closing deletes the screen, so the checks after Esc never
        // touch a dead object.
        QPointer<tess::ui::Screen> s = new tess::ui::Screen(QStringLiteral("核对"));
        auto* lay = new QVBoxLayout(s);
        auto add = [&](QWidget* w, const char* n) {
            w->setObjectName(QString::fromUtf8(n));
            lay->addWidget(w);
        };
        add(new QLineEdit(s), "box");
        auto* combo = new QComboBox(s);
        combo->addItems({QStringLiteral("数量"), QStringLiteral("金额")});
        add(combo, "combo");
        add(new QCheckBox(QStringLiteral("增加"), s), "check");
        add(new QPushButton(QStringLiteral("预览"), s), "button");
        add(new QTableWidget(2, 2, s), "grid");
        auto* list = new QListWidget(s);
        list->addItem(QStringLiteral("第 2 行"));
        add(list, "list");
        s->setClosesOnEscape(true);
        s->open();
        tess::test::processEvents();
        QWidget* w = s->findChild<QWidget*>(QString::fromUtf8(name));
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Escape);
        tess::test::processEvents();
        EXPECT_TRUE(s.isNull() || s->isClosing());
        // A failed EXPECT does not stop the loop, so a screen still open is closed here before the
        // next round.
        if (s && !s->isClosing()) s->closeScreen();
        tess::test::processEvents();
    }
}

} // namespace

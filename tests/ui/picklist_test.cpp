// SPDX-License-Identifier: GPL-3.0-or-later
// A pick list over a screen: the screen under it takes no input, the rest of the program
// (the help pad of the menu bar) stays usable.

#include "store/table.h"
#include "support/driver.h"
#include "ui/picklist.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

using tess::FieldType;
using tess::Table;

namespace {

TEST(PickListOverAScreen, BlocksOnlyTheCallingScreen) {
    Table codes({{"材料编号", FieldType::Char, 7}});
    codes.setText(codes.appendBlank(), 0, QStringLiteral("0101001"), nullptr);

    // The main window: a help button standing in for the menu bar, and a screen inside it.
    QWidget main;
    auto* lay = new QVBoxLayout(&main);
    auto* help = new QPushButton(QStringLiteral("系统帮助"), &main);
    auto* screen = new tess::ui::Screen(QStringLiteral("材料编号维护"), &main);
    auto* box = new QLineEdit(screen);
    (new QVBoxLayout(screen))->addWidget(box);
    lay->addWidget(help);
    lay->addWidget(screen);
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    int helped = 0;
    QObject::connect(help, &QPushButton::clicked, [&] { ++helped; });

    QPointer<tess::ui::PickList> p =
        new tess::ui::PickList(QStringLiteral("材料编号帮助"), QStringLiteral("材料编号查询"), &codes,
                               {tess::ui::Column(QStringLiteral("材料编号"), QStringLiteral("材料编号"))}, box);
    p->open();
    tess::test::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(helped, 1);
    QTest::keyClicks(box, QStringLiteral("12"));
    EXPECT_EQ(box->text(), QString()); // the screen under the list takes nothing
    // Nor do its shortcuts fire; the program's own (F1 for help) still do.
    int screenKeys = 0, helpKeys = 0;
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_F5), screen, nullptr, nullptr, Qt::ApplicationShortcut),
                     &QShortcut::activated, [&] { ++screenKeys; });
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_F1), &main, nullptr, nullptr, Qt::ApplicationShortcut),
                     &QShortcut::activated, [&] { ++helpKeys; });
    QTest::keyClick(p->grid(), Qt::Key_F5);
    QTest::keyClick(p->grid(), Qt::Key_F1);
    EXPECT_EQ(screenKeys, 0);
    EXPECT_EQ(helpKeys, 1);

    p->finish();
    tess::test::processEvents();
    EXPECT_FALSE(p);
    QTest::keyClicks(box, QStringLiteral("12"));
    EXPECT_EQ(box->text(), QStringLiteral("12"));
}

} // namespace

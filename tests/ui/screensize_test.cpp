// SPDX-License-Identifier: GPL-3.0-or-later
// Screens are sized to their grids, within the desktop, and columns to their fields.

#include "store/table.h"
#include "support/driver.h"
#include "ui/screen.h"
#include "ui/tablegrid.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMdiArea>
#include <QTest>
#include <QToolTip>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

using tess::FieldType;
using tess::Table;
using tess::ui::Column;
using tess::ui::TableGrid;

namespace {

// Opens screens that hold a grid and measures the column widths, window sizes and tooltips that
// come out. A test builds its tables first and its Shown after them, so the Shown is destroyed
// first and closes the screen while the tables its grid reads still exist. show() fills the Shown,
// opens the screen and lets pending events run, so the tests measure a layout that has settled.
struct Shown {
    QPointer<tess::ui::Screen> screen;
    // A child of the screen, so it goes when the screen does and must not be used after that.
    TableGrid* grid = nullptr;
    ~Shown() {
        if (screen) screen->closeScreen();
        tess::test::processEvents();
    }
};

// A screen that made itself too narrow for its grid, as the code screens did.
void show(Shown& s, Table* t, std::vector<Column> cols) {
    s.screen = new tess::ui::Screen(QStringLiteral("施工单位"));
    s.grid = new TableGrid(t, std::move(cols), s.screen);
    (new QVBoxLayout(s.screen))->addWidget(s.grid);
    // Far too narrow for the columns used here: any greater width found later comes from opening
    // the screen, not from this call.
    s.screen->resize(300, 300);
    s.screen->open();
    tess::test::processEvents();
}

TEST(ScreenSize, TheScreenShowsEveryColumnOfItsGridWhenTheDesktopHasRoom) {
    Table codes({{"材料编号", FieldType::Char, 7}, {"规格", FieldType::Char, 20}});
    Table lines({{"材料编号", FieldType::Char, 7},
                 {"摘要", FieldType::Char, 40},
                 {"数量", FieldType::Numeric, 12, 3},
                 {"日期", FieldType::Date, 8}});
    // codes stays empty, so the lookup finds no text and column 2 can owe its width to its field
    // alone.
    lines.setText(lines.appendBlank(), 0, QStringLiteral("0101001"), nullptr);
    Shown s;
    show(s, &lines,
         {Column(QStringLiteral("材料编号"), QStringLiteral("材料编号")),
          Column(QStringLiteral("摘要"), QStringLiteral("摘要")),
          Column::lookup(QStringLiteral("规格"), codes, QStringLiteral("材料编号"), QStringLiteral("规格"),
                         QStringLiteral("材料编号")),
          Column(QStringLiteral("数量"), QStringLiteral("数量")),
          Column(QStringLiteral("日期"), QStringLiteral("日期"))});
    const QFontMetrics fm = s.grid->fontMetrics();
    // A Numeric field of width 12 with 3 decimals holds 8 whole digits, the point and 3 decimals:
    // 99999999.000 is its longest unsigned figure.
    EXPECT_GT(s.grid->columnWidth(3), fm.horizontalAdvance(QStringLiteral("99999999.000")));
    // The field is 8 wide, but the date must fit in its ten-character form with dashes.
    EXPECT_GT(s.grid->columnWidth(4), fm.horizontalAdvance(QStringLiteral("2025-03-01")));
    EXPECT_GE(s.grid->columnWidth(2), fm.horizontalAdvance(QString(20, QLatin1Char('0')))); // its field's 20 bytes
    EXPECT_GT(s.grid->columnWidth(1), s.grid->columnWidth(2));
    const int last = s.grid->model()->columnCount() - 1;
    // The right edge of the last column lies inside the viewport, so nothing has to be scrolled
    // to.
    EXPECT_LE(s.grid->columnViewportPosition(last) + s.grid->columnWidth(last), s.grid->viewport()->width())
        << "screen " << s.screen->width();
}

TEST(ScreenSize, AGridWiderThanTheDesktopGetsTheDesktopsWidth) {
    std::vector<tess::FieldDef> fields;
    std::vector<Column> cols;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("F%1").arg(i);
        // Thirty fields of 14 characters come to 420 digits side by side, before any cell margins.
        fields.push_back({name, FieldType::Numeric, 14, 2});
        cols.emplace_back(name, name);
    }
    Table t(fields);
    Shown s;
    show(s, &t, cols);
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(s.screen->frameGeometry().width(), desk.width());
    // Staying within the desktop is not enough: the screen must also have grown well towards it.
    EXPECT_GT(s.screen->width(), desk.width() / 2);
}

// The tip a grid's viewport gives at a point ("" when none).
QString tipAt(QAbstractItemView* view, const QPoint& at) {
    QToolTip::hideText(); // it goes after a moment
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
    QHelpEvent e(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    // sendEvent returns once the view has handled the event, so the tip can be asked for straight
    // away, with no mouse to move.
    QCoreApplication::sendEvent(view->viewport(), &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Too little room for every column at full width: the frozen name gives up room down to its
// least, every figure shows, and the cut-off name shows whole in a tooltip; given room again,
// the name is back at full width and needs no tip.
TEST(ScreenSize, ANarrowableColumnGivesUpRoomToTheFiguresAndTipsItsWholeText) {
    std::vector<tess::FieldDef> fields{{QStringLiteral("名称"), FieldType::Char, 40}};
    std::vector<Column> cols{Column(QStringLiteral("名称"), QStringLiteral("名称")).narrowable(8)};
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("F%1").arg(i);
        fields.push_back({name, FieldType::Numeric, 16, 2});
        cols.emplace_back(name, name);
    }
    Table t(fields);
    const QString longName = QStringLiteral("热轧带肋钢筋盘螺二级抗震钢筋");
    t.setText(t.appendBlank(), 0, longName, nullptr);
    // Serves as the measure: it is not put in a screen, so its columns keep the widths they want.
    TableGrid full(&t, cols);
    const int wide = full.sizeHint().width();

    QMdiArea area;
    // 60 pixels short of what the grid wants, a shortfall that the name column alone has to bear.
    area.resize(wide - 60, 400);
    area.show();
    // The host must be set before show() opens the screen, and is reset right after, so that no
    // later screen is opened in this local area.
    tess::ui::Screen::setHost(&area);
    Shown s;
    show(s, &t, cols);
    tess::ui::Screen::setHost(nullptr);
    s.grid->setFrozenColumns(1);
    tess::test::processEvents();
    auto* frozen = s.grid->findChild<QTableView*>(QStringLiteral("frozenColumns"));
    ASSERT_TRUE(frozen);
    const int last = int(cols.size()) - 1;
    EXPECT_LE(s.grid->columnViewportPosition(last) + s.grid->columnWidth(last), s.grid->viewport()->width());
    EXPECT_LT(s.grid->columnWidth(0), full.columnWidth(0));
    EXPECT_GE(s.grid->columnWidth(0), s.grid->fontMetrics().horizontalAdvance(QString(8, QLatin1Char('0'))));
    for (int c = 1; c <= last; ++c) EXPECT_EQ(s.grid->columnWidth(c), full.columnWidth(c)) << c;
    // Taken while the column is narrow and used again after it has widened, when the point still
    // lies inside the cell.
    const QPoint name = frozen->visualRect(frozen->model()->index(0, 0)).center();
    EXPECT_EQ(tipAt(frozen, name), longName);
    EXPECT_EQ(tipAt(s.grid, s.grid->visualRect(s.grid->model()->index(0, 1)).center()), "") << "an empty figure";

    // 200 pixels more than the grid wants, which leaves no reason to narrow anything.
    s.screen->subWindow()->resize(wide + 200, 400);
    tess::test::processEvents();
    EXPECT_EQ(s.grid->columnWidth(0), full.columnWidth(0));
    EXPECT_EQ(tipAt(frozen, name), "") << "the whole name is in sight";
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// 从工作簿导入料单 driven by keyboard: the month typed, a column reassigned in its drop-down,
// the refused row shown, the codes added on request, 导入, and Esc.

#include "maintenance/screens/workbookimportscreen.h"
#include "store/catalogue.h"
#include "support/appfolder.h"
#include "support/screentest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::maintenance;

namespace {

// Gives each test a temporary application folder whose kmdmku table holds one code, 0101001, so
// that a sheet naming another code meets the path for unknown ones. Keys go to the screen through
// dr(), and the results are then read back from the tables on disk.
class ImportScreen : public test::ScreenTest {
protected:
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        test::useSession(app, "2025", "3");
        test::fillTable(app, u"kmdmku", {{"0101001", "圆钢", "Φ6.5", "吨", "YG65"}});
    }
    // Declared before app, so it is destroyed after it; the folder goes with the fixture.
    QTemporaryDir tmp;
    AppDir app;
};

TEST_F(ImportScreen, ASheetIsPreviewedMappedAndImportedByKeyboard) {
    const QString sheet = tmp.filePath("slips.csv");
    QFile f(sheet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One sheet sets up both troubles: the heading 物品 matches no field, and the second row's code
    // 0909009 is not in kmdmku.
    f.write(
        "日期,料单编号,物品,名称,队伍,收支,单价,数量\n"
        "2025-03-02,R001,0101001,圆钢,1,收,3500,2\n"
        "2025-03-02,R001,0909009,砂子,1,收,80,10\n");
    // Closing flushes the buffered rows, so the screen reads the whole sheet.
    f.close();
    show(new WorkbookImportScreen(ImportKind::Slips));
    EXPECT_EQ(dr().focusedName(), "fileBox");
    dr().type(sheet).key(Qt::Key_Return);
    dr().focus("monthBox").type("3").key(Qt::Key_Return);
    // "物品" names no field: said, and its drop-down gets the cursor.
    ASSERT_EQ(dr().messageTexts().size(), 1);
    EXPECT_TRUE(dr().messageTexts()[0].contains("没有“材料编号”列")) << dr().messageTexts()[0].toStdString();
    // The boxes count from 1: 日期, 料单编号, then 物品 is columnBox3.
    EXPECT_EQ(dr().focused()->objectName(), "columnBox3");

    dr().choose("columnBox3", "材料编号");
    auto* refused = dr().find<QListWidget>("refusalList");
    // A single bad row gives two entries, its own refusal and a summary of the missing code. The
    // row is number 3 because the heading counts as 1.
    ASSERT_EQ(refused->count(), 2);
    EXPECT_EQ(refused->item(0)->text(), "第 3 行：材料编号 0909009 不在材料编号库中");
    EXPECT_EQ(refused->item(1)->text(), "材料编号库中没有的编号：0909009");
    EXPECT_FALSE(dr().find<QPushButton>("importButton")->isEnabled());
    EXPECT_EQ(dr().rowCount("previewGrid"), 1);

    // Space ticks the box, and the refused row moves into the preview, which grows from 1 row to
    // 2. Focus lands on importButton, so the next Space presses it.
    dr().focus("addCodesBox").key(Qt::Key_Space);
    EXPECT_EQ(dr().find<QListWidget>("refusalList")->item(0)->text(), "将增加到材料编号库的编号：0909009");
    EXPECT_EQ(dr().rowCount("previewGrid"), 2);
    EXPECT_EQ(dr().cell("previewGrid", 1, 3), "0909009");
    EXPECT_EQ(dr().focusedName(), "importButton");
    // Drops the message about the missing column, so the comparison below sees only the import's
    // own.
    dr().messages().entries.clear();
    dr().key(Qt::Key_Space);
    EXPECT_EQ(dr().messageTexts(), QStringList{"导入成功：2 行料单已写入 2025WZ3.dbf，材料编号库增加 1 个编号"});
    EXPECT_FALSE(dr().find<QPushButton>("importButton")->isEnabled()); // not twice
    QString e;
    auto month = Table::open(QDir(app.data()).filePath("2025WZ3.dbf"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(month) << e.toStdString();
    EXPECT_EQ(month->rowCount(), 2);
    // The code from SetUp plus the one added makes 2.
    EXPECT_EQ(test::storedTable(app, u"kmdmku").rowCount(), 2);

    dr().key(Qt::Key_Escape);
    // The screen may be deleted already or still be closing; either counts as left.
    EXPECT_TRUE(screen.isNull() || screen->isClosing());
}

} // namespace

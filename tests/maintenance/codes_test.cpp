// SPDX-License-Identifier: GPL-3.0-or-later
// Export of the material codes and their import from .xlsx and .xls.

#include "fixture.h"
#include "maintenance/codes.h"
#include "platform/sheet/reader.h"
#include "queries/readback.h"

#include <QProcess>

using namespace maintest;
using namespace tess::maintenance;

namespace {

// Takes the material codes table through export, import and clearing, and reads one handmade
// workbook with the sheet reader alone. Each Codes test starts with the three rows below in
// kmdmku, and judges a call by its result, its messages, the rows or raw bytes of the file, and
// the snapshots kept. The table is held exclusively while open, so a test that restores the file's
// bytes between cases first lets go of its Table. Input workbooks come from the export itself,
// from Python scripts or from the stored codes.xls.
const std::vector<QStringList> kCodes = {
    {"01", "钢材", "", "", "GC"},
    {"0101001", "圆钢", "Φ6.5", "吨", "YG65"},
    {"0302015", "水泥  ", "P.O 42.5", "袋", "SN"},
};

class Codes : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        fill("kmdmku", kCodes);
    }
    // Two of these cannot be held at once, since the mode is exclusive. A failed open is recorded
    // and gives an empty optional.
    std::optional<Table> openCodes() {
        QString e;
        auto t = Table::open(catalogue::pathOf(app, u"kmdmku"), OpenMode::Exclusive, &e);
        EXPECT_TRUE(t) << e.toStdString();
        return t;
    }
    QString codesFile() const { return catalogue::pathOf(app, u"kmdmku"); }
    // A workbook written by another program (openpyxl: shared strings, numbers as numbers).
    QString foreignXlsx(const QString& name, const char* rowsPython) {
        // rowsPython is pasted into the script as a Python expression, while the path travels as
        // an argument and so needs no quoting. Needs openpyxl for /usr/bin/python3.
        const QString path = tmp.filePath(name);
        const QString script = QStringLiteral(
                                   "import openpyxl, sys\nwb = openpyxl.Workbook()\nws = wb.active\n"
                                   "for r in %1: ws.append(r)\nwb.save(sys.argv[1])\n")
                                   .arg(QString::fromUtf8(rowsPython));
        QProcess p;
        p.start("/usr/bin/python3", {"-c", script, path});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }
};

TEST_F(Codes, AnExportReadsBackOnceItsHeadingRowIsSkipped) {
    auto codes = openCodes();
    // The name is given without a suffix; the returned path is the one really written.
    const QString path = exportCodes(*codes, tmp.filePath("CLBHKU"), messages);
    ASSERT_EQ(path, tmp.filePath("CLBHKU.xlsx"));
    EXPECT_EQ(messages.texts(), QStringList{"导出成功,文件名为:" + path});

    // What a spreadsheet program sees: the field names, then the rows as text cells.
    const QJsonArray book = tess::test::readWorkbook(path, {1, 3});
    const QJsonObject sheet = book[0].toObject(), rows = sheet["rows"].toObject();
    const QJsonArray heading = rows["1"].toArray();
    ASSERT_EQ(heading.size(), 5);
    EXPECT_EQ(heading[0].toObject()["v"].toString(), "材料编号");
    EXPECT_EQ(heading[4].toObject()["v"].toString(), "JM");
    // Sheet row 3 is the second code, as the heading takes row 1. toString() gives an empty string
    // for a JSON number, so this also proves the code was stored as text and kept its leading
    // zero.
    EXPECT_EQ(rows["3"].toArray()[0].toObject()["v"].toString(), "0101001");
    // One heading and three codes.
    EXPECT_EQ(sheet["maxRow"].toInt(), 4);

    // The recorder keeps adding entries, so it is emptied to leave just the messages of the next
    // call.
    messages.entries.clear();
    ASSERT_EQ(importCodes(app, *codes, path, {.clear = true, .skipFirstRow = true}, messages), ImportResult::Imported);
    EXPECT_EQ(messages.texts(), QStringList{"材料编号数据导入成功:"});
    const auto back = rowsOf("kmdmku");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], "01|钢材|||GC");
    EXPECT_EQ(back[1], "0101001|圆钢|Φ6.5|吨|YG65");
    // The blanks after 水泥 in kCodes do not come back.
    EXPECT_EQ(back[2], "0302015|水泥|P.O 42.5|袋|SN");
    // The cleared table was kept first.
    const auto snaps = snapshots::list(app);
    ASSERT_EQ(snaps.size(), 1u);
    // A clearing import is filed under this action; one that only adds rows is filed as
    // append-codes.
    EXPECT_EQ(snaps[0].action, "import-codes");
    EXPECT_EQ(snaps[0].files, QStringList{"data/kmdmku.dbf"});
}

TEST_F(Codes, ImportTakesForeignXlsxAndLegacyXls) {
    // Both files hold: heading, a text code, a code and a specification typed as numbers, an
    // empty row, a row with an empty cell.
    const QString xlsx = foreignXlsx("codes.xlsx", R"([["材料编号","材料名称","规格","单位","JM"],
        ["0101001","圆钢","Φ6.5","吨","YG65"], [1010002,"螺纹钢",2.5,"吨","LWG"], [], ["0201","水泥",None,"袋","SN"]])");
    const QString xls = QStringLiteral(TESS_SOURCE_DIR "/tests/maintenance/codes.xls");
    // Taken before the first import, both to compare with the snapshot and to put the table back
    // after each file.
    const QByteArray before = readBytes(codesFile());
    for (const QString& file : {xlsx, xls}) {
        SCOPED_TRACE(file.toStdString());
        auto codes = openCodes();
        messages.entries.clear();
        ASSERT_EQ(importCodes(app, *codes, file, {.clear = false, .skipFirstRow = true}, messages),
                  ImportResult::Imported)
            << messages.texts().join('\n').toStdString();
        const auto rows = rowsOf("kmdmku");
        // Of the five sheet rows the heading and the empty one do not count, so three join the
        // three already there.
        ASSERT_EQ(rows.size(), 6u); // appended to the three there
        EXPECT_EQ(rows[2], "0302015|水泥|P.O 42.5|袋|SN");
        EXPECT_EQ(rows[3], "0101001|圆钢|Φ6.5|吨|YG65");
        // Code and specification were typed as numbers and must arrive as plain text, 1010002 and
        // 2.5, without an added decimal part or exponent.
        EXPECT_EQ(rows[4], "1010002|螺纹钢|2.5|吨|LWG");
        EXPECT_EQ(rows[5], "0201|水泥||袋|SN");
        // Adding rows is taken back from a snapshot of the table as it was, a routine one.
        const auto snaps = snapshots::list(app);
        // The second file may find the first one's snapshot still there, so no exact count is
        // asked.
        ASSERT_FALSE(snaps.empty());
        EXPECT_EQ(snaps[0].action, "append-codes");
        EXPECT_TRUE(snaps[0].routine);
        EXPECT_EQ(readBytes(snapshots::folder(app) + "/" + snaps[0].id + "/files/data/kmdmku.dbf"), before);
        // Ends the exclusive hold before the file is overwritten; an open Table would not match
        // the restored bytes.
        codes.reset();
        writeBytes(codesFile(), before);
    }
}

// The import straight into the table file: rows come in batches, so a sheet longer than one
// batch must arrive whole and in order after the rows there; a table another holds is refused.
TEST_F(Codes, AnImportIntoTheFileKeepsEveryRowInOrderAndWaitsForNoOneElse) {
    constexpr int kRows = 9000; // more than two batches
    const QString path = tmp.filePath("many.xlsx");
    {
        // The table opened here is a temporary and is released at the end of the statement. many
        // keeps only its structure, so the file is free again for the steps below.
        Table many = openCodes()->emptyCopy();
        QString e;
        for (int i = 0; i < kRows; ++i) {
            const int r = many.appendBlank();
            // Codes run from 2000000 to 2008999: all seven digits long and each different, so a
            // lost or swapped row shows.
            ASSERT_TRUE(many.setText(r, 0, QString::number(2000000 + i), &e));
            ASSERT_TRUE(many.setText(r, 1, QStringLiteral("钢筋%1").arg(i), &e));
        }
        ASSERT_FALSE(exportCodes(many, path, messages).isEmpty());
    }
    const QByteArray before = readBytes(codesFile());
    {
        // This overload opens the file itself, so a hold within the same process is enough to
        // refuse it. The block ends the hold before the import that must succeed.
        auto held = openCodes();
        messages.entries.clear();
        EXPECT_EQ(importCodes(app, codesFile(), path, {}, messages), ImportResult::Failed);
        EXPECT_EQ(messages.texts(), QStringList{"文件 kmdmku.dbf：正在被使用，无法独占打开"});
        EXPECT_EQ(readBytes(codesFile()), before);
    }
    messages.entries.clear();
    int rows = 0;
    ASSERT_EQ(importCodes(app, codesFile(), path, {}, messages, &rows), ImportResult::Imported)
        << messages.texts().join('\n').toStdString();
    // The total after the import, 3 + 9000 = 9003, not the number added. The export's heading is
    // not among them, although the options did not ask to skip it.
    EXPECT_EQ(rows, int(kCodes.size()) + kRows);
    const auto back = rowsOf("kmdmku");
    ASSERT_EQ(back.size(), kCodes.size() + kRows);
    EXPECT_EQ(back[2], "0302015|水泥|P.O 42.5|袋|SN");
    // Samples ten rows, the last at i = 8973; the final row, 8999, is checked on its own below.
    for (int i = 0; i < kRows; i += 997)
        EXPECT_EQ(back[kCodes.size() + std::size_t(i)], QStringLiteral("%1|钢筋%2|||").arg(2000000 + i).arg(i));
    EXPECT_EQ(back.back(), QStringLiteral("%1|钢筋%2|||").arg(2000000 + kRows - 1).arg(kRows - 1));

    // Cleared: only the sheet's rows; the open table is read back as its file now is.
    auto codes = openCodes();
    ASSERT_EQ(importCodes(app, *codes, path, {.clear = true}, messages), ImportResult::Imported);
    // The 9003 rows give way to the sheet's 9000, and the caller's own Table must show that
    // without being reopened.
    EXPECT_EQ(codes->rowCount(), kRows);
    EXPECT_EQ(codes->mode(), OpenMode::Exclusive);
    EXPECT_EQ(rowsOf("kmdmku").size(), std::size_t(kRows));
}

// The imports here ask for clearing, so a reader that failed only after the table was emptied
// would be caught by the row count and the bytes.
TEST_F(Codes, AFileThatCannotBeReadLeavesTheTableAsItWas) {
    // A good workbook to damage.
    auto codes = openCodes();
    const QString good = exportCodes(*codes, tmp.filePath("good.xlsx"), messages);
    const QByteArray goodBytes = readBytes(good);
    const QByteArray xlsBytes = readBytes(QStringLiteral(TESS_SOURCE_DIR "/tests/maintenance/codes.xls"));
    QProcess zip;
    // A valid zip archive without a workbook in it, used below under an .xlsx name.
    zip.start("/usr/bin/python3",
              {"-c", "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('a.txt','x')\nz.close()",
               tmp.filePath("other.zip")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    // Each entry fails at a different depth: no bytes, plain text, a zip cut in half and so
    // without the directory at its end, a zip with other contents, an .xls cut short, and one
    // whose start is intact but whose remainder is overwritten.
    const struct {
        const char* name;
        QByteArray bytes;
    } bad[] = {
        {"empty.xlsx", ""},
        {"text.xlsx", "材料编号,材料名称\n0101001,圆钢\n"},
        {"cut.xlsx", goodBytes.left(goodBytes.size() / 2)},
        {"nobook.xlsx", readBytes(tmp.filePath("other.zip"))},
        {"cut.xls", xlsBytes.left(1024)},
        {"garbled.xls", xlsBytes.left(512) + QByteArray(xlsBytes.size() - 512, '\xff')},
    };
    const QByteArray before = readBytes(codesFile());
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        writeBytes(tmp.filePath(b.name), b.bytes);
        messages.entries.clear();
        EXPECT_EQ(importCodes(app, *codes, tmp.filePath(b.name), {.clear = true, .skipFirstRow = false}, messages),
                  ImportResult::Unreadable);
        // Exactly one message, naming the file first and ending with the assurance that the codes
        // were not changed.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromUtf8(b.name))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].endsWith("材料编号库未改动"));
        EXPECT_EQ(codes->rowCount(), 3);
        EXPECT_EQ(readBytes(codesFile()), before);
    }
    // Reading comes before the snapshot, so a file that cannot be read leaves none behind.
    EXPECT_TRUE(snapshots::list(app).empty());

    messages.entries.clear();
    // A file that does not exist has a result and a message of its own, apart from an unreadable
    // one.
    EXPECT_EQ(importCodes(app, *codes, tmp.filePath("none.xlsx"), {.clear = true}, messages), ImportResult::Missing);
    EXPECT_EQ(messages.texts(), QStringList{tmp.filePath("none.xlsx") + "文件不存在!!!"});
    EXPECT_EQ(readBytes(codesFile()), before);
}

// The first row would fit. The second has a name of 60 characters, and because of it neither row
// is added, nor is the table cleared.
TEST_F(Codes, ACellThatDoesNotFitRefusesTheWholeImport) {
    const QString path = foreignXlsx("wide.xlsx", R"([["0101009","好"], ["0101010","材料名称太长" * 10]])");
    auto codes = openCodes();
    const QByteArray before = readBytes(codesFile());
    EXPECT_EQ(importCodes(app, *codes, path, {.clear = true}, messages), ImportResult::Refused);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("第 2 行第 2 列：")) << messages.texts()[0].toStdString();
    EXPECT_EQ(codes->rowCount(), 3);
    EXPECT_EQ(readBytes(codesFile()), before);
    EXPECT_TRUE(snapshots::list(app).empty());
}

TEST_F(Codes, TheExportsOwnHeadingIsKnownAndAFileWithoutCodesIsRefused) {
    auto codes = openCodes();
    const QString own = exportCodes(*codes, tmp.filePath("own.xlsx"), messages);
    const QByteArray before = readBytes(codesFile());
    // skipFirstRow is weighed against what the first row holds. The export's own heading is left
    // out whether or not it is announced, other words are left out when announced, and a first row
    // that holds a code is imported even when announced as a heading.
    const struct {
        const char* what;
        QString file;
        bool skipFirstRow;
        std::vector<QString> after; // the table's rows after a clearing import; empty: refused
    } cases[] = {
        {"own heading, said removed",
         own,
         false,
         {"01|钢材|||GC", "0101001|圆钢|Φ6.5|吨|YG65", "0302015|水泥|P.O 42.5|袋|SN"}},
        {"own heading, said there",
         own,
         true,
         {"01|钢材|||GC", "0101001|圆钢|Φ6.5|吨|YG65", "0302015|水泥|P.O 42.5|袋|SN"}},
        {"other words, said there",
         foreignXlsx("words.xlsx", R"([["编码","名称"], [], ["0101009","好"]])"),
         true,
         {"0101009|好|||"}},
        {"said there, but the first row is a code",
         foreignXlsx("nohead.xlsx", R"([["0101008","甲"], ["0101009","乙"]])"),
         true,
         {"0101008|甲|||", "0101009|乙|||"}},
        {"a heading alone", foreignXlsx("heading.xlsx", R"([["材料编号","材料名称","规格","单位","JM"]])"), true, {}},
        {"a heading alone, said removed", tmp.filePath("heading.xlsx"), false, {}},
        {"nothing", foreignXlsx("empty.xlsx", "[]"), false, {}},
        {"names without codes", foreignXlsx("nocodes.xlsx", R"([[None,"圆钢"], ["  ","水泥"]])"), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.entries.clear();
        const ImportResult r =
            importCodes(app, *codes, c.file, {.clear = true, .skipFirstRow = c.skipFirstRow}, messages);
        // An empty list marks a case that must be refused: a clearing import without a single code
        // may not leave the table empty.
        if (c.after.empty()) {
            EXPECT_EQ(r, ImportResult::Refused);
            EXPECT_EQ(messages.texts(), QStringList{c.file + "文件中没有可导入的材料编号!!!"});
            // Not cleared either.
            EXPECT_EQ(codes->rowCount(), 3);
            EXPECT_EQ(readBytes(codesFile()), before);
        } else {
            EXPECT_EQ(r, ImportResult::Imported) << messages.texts().join('\n').toStdString();
            EXPECT_EQ(rowsOf("kmdmku"), c.after);
        }
        // Let go, restore, reopen: each case then starts from the same three rows, whatever the
        // previous one imported.
        codes.reset();
        writeBytes(codesFile(), before);
        codes = openCodes();
    }
}

TEST_F(Codes, CellsAreNamedByTheSheetsRowNumbersAndDatesReadAsDates) {
    // Rows 2 to 9 empty: the refused cell is in sheet row 10.
    const QString wide =
        foreignXlsx("wide.xlsx", R"([["0101009","好"]] + [[]] * 8 + [["0101010","材料名称太长" * 10]])");
    auto codes = openCodes();
    // The refusal changes nothing, so the same open table serves for the dated workbook below.
    EXPECT_EQ(importCodes(app, *codes, wide, {}, messages), ImportResult::Refused);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("第 10 行第 2 列：")) << messages.texts()[0].toStdString();

    messages.entries.clear();
    const QString dated = tmp.filePath("dated.xlsx");
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import openpyxl, sys, datetime\nwb = openpyxl.Workbook()\nws = wb.active\n"
             "ws.append(['0101011', '钢板', datetime.date(2005, 3, 1), '张'])\nwb.save(sys.argv[1])\n",
             dated});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(importCodes(app, *codes, dated, {}, messages), ImportResult::Imported);
    // A workbook keeps a date as a day number with a date format; the specification must read
    // 2005-03-01 and not 38412.
    EXPECT_EQ(rowsOf("kmdmku").back(), "0101011|钢板|2005-03-01|张|");
}

TEST_F(Codes, AWorkbookIsNamedForWhatItHolds) {
    // An .xls ending in any of these spellings gains one letter, capital after .XLS and small
    // after .xls and .Xls. An .xlsx name stays as it is, and an ending like .2026 is kept as part
    // of the name.
    const struct {
        const char* asked;
        const char* written;
    } names[] = {
        {"CLBHKU.XLS", "CLBHKU.XLSX"},     {"clbhku.xls", "clbhku.xlsx"}, {"a.Xls", "a.Xlsx"},
        {"CLBHKU", "CLBHKU.xlsx"},         {"a.xlsx", "a.xlsx"},          {"A.XLSX", "A.XLSX"},
        {"codes.2026", "codes.2026.xlsx"},
    };
    for (const auto& n : names) EXPECT_EQ(workbookName(n.asked), QString::fromUtf8(n.written)) << n.asked;

    // A legacy file of the name asked for stays as it was; the workbook goes beside it.
    writeBytes(tmp.filePath("CLBHKU.XLS"), "\xD0\xCF\x11\xE0 legacy");
    auto codes = openCodes();
    const QString path = exportCodes(*codes, tmp.filePath("CLBHKU.XLS"), messages);
    EXPECT_EQ(path, tmp.filePath("CLBHKU.XLSX"));
    EXPECT_EQ(messages.texts(), QStringList{"导出成功,文件名为:" + tmp.filePath("CLBHKU.XLSX")});
    // The signature of a zip archive, which an .xlsx file is, so the content matches the new
    // suffix.
    EXPECT_TRUE(readBytes(path).startsWith("PK\x03\x04"));
    EXPECT_EQ(readBytes(tmp.filePath("CLBHKU.XLS")), "\xD0\xCF\x11\xE0 legacy");
}

TEST_F(Codes, ClearingAloneEmptiesTheTableOnlyWithItsSnapshot) {
    auto codes = openCodes();
    const QByteArray before = readBytes(codesFile());
    // With no snapshot possible, clearing has to refuse and leave both the open table and its file
    // alone.
    blockSnapshots();
    EXPECT_FALSE(clearCodes(app, *codes, messages));
    EXPECT_EQ(codes->rowCount(), 3);
    EXPECT_EQ(readBytes(codesFile()), before);

    // The block stands at the snapshot folder's own path as a plain file, so removing that file
    // lifts it.
    QFile::remove(snapshots::folder(app));
    ASSERT_TRUE(clearCodes(app, *codes, messages));
    EXPECT_TRUE(rowsOf("kmdmku").empty());
    const auto snaps = snapshots::list(app);
    ASSERT_EQ(snaps.size(), 1u);
    // The snapshot holds the table byte for byte as it was before clearing.
    EXPECT_EQ(readBytes(snapshots::folder(app) + "/" + snaps[0].id + "/files/data/kmdmku.dbf"), before);
}

TEST(SheetReader, XlsxCellsLandInTheirColumns) {
    // A sheet with gaps between cells and rows, inline and shared strings, written by hand.
    QTemporaryDir tmp;
    const QString path = tmp.filePath("gaps.xlsx");
    // The sheet is found only by following rId7 to data.xml, and its elements carry a namespace
    // prefix, so a reader that expects a fixed file name or bare tag names fails. The second
    // shared string is split into two runs and has a phonetic reading beside them.
    const char* script = R"PY(
import zipfile, sys
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
z.writestr('xl/workbook.xml', '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="a" sheetId="1" r:id="rId7"/></sheets></workbook>')
z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="x" Target="worksheets/data.xml"/></Relationships>')
z.writestr('xl/sharedStrings.xml', '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>圆钢</t></si><si><r><t>螺纹</t></r><r><t xml:space="preserve">钢 </t></r><rPh><t>ルビ</t></rPh></si></sst>')
z.writestr('xl/worksheets/data.xml', '<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>'
  '<x:row r="1"><x:c r="B1" t="s"><x:v>0</x:v></x:c><x:c r="D1"><x:v>0.1</x:v></x:c></x:row>'
  '<x:row r="4"><x:c r="A4" t="inlineStr"><x:is><x:t>0101001</x:t></x:is></x:c><x:c r="C4" t="s"><x:v>1</x:v></x:c><x:c r="E4"/></x:row>'
  '</x:sheetData></x:worksheet>')
z.close()
)PY";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    QString e;
    const auto rows = tess::sheet::readFirstSheet(path, &e);
    ASSERT_TRUE(rows) << e.toStdString();
    // Sheet rows 1 and 4 become entries 0 and 1; the missing rows between them get no entry.
    ASSERT_EQ(rows->size(), 2u);
    // B1 and D1 land at positions 1 and 3, with empty strings filling A and C.
    EXPECT_EQ((*rows)[0], (QStringList{"", "圆钢", "", "0.1"}));
    // The two runs are joined with the trailing blank kept and the phonetic text left out. The
    // empty E4 does not lengthen the row, which ends at C.
    EXPECT_EQ((*rows)[1], (QStringList{"0101001", "", "螺纹钢 "}));
}

} // namespace

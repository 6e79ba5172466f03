// SPDX-License-Identifier: GPL-3.0-or-later
// The .xlsx reader reads a sheet as a stream: it gives what a reader over the whole document
// gave (compared here with such a reader, kept as it was), numbers each row as the sheet does,
// shows date cells by their number format, and refuses a file the machine cannot hold.

#include "platform/sheet/reader.h"
#include "platform/sheet/workbook.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

using namespace tess::sheet;

namespace {

// ---- The whole-document reader the streamed one replaced, for comparison.

std::optional<std::string> part(zip_t* z, const char* name) {
    // Part names are matched without regard to letter case. A part that is not there gives
    // nullopt, so wholeDocument() can go on without shared strings.
    const zip_int64_t i = zip_name_locate(z, name, ZIP_FL_NOCASE);
    if (i < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(i), 0, &st);
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    std::string out(std::size_t(st.size), '\0');
    zip_uint64_t got = 0;
    // One zip_fread() may give fewer bytes than asked for, so the loop goes on from where the last
    // one ended until the whole unpacked size is in.
    while (got < st.size) {
        const zip_int64_t n = zip_fread(f, out.data() + got, st.size - got);
        if (n <= 0) break;
        got += zip_uint64_t(n);
    }
    zip_fclose(f);
    return out;
}

// Drops the namespace prefix, so "x:row" and "row" compare equal. The result points into the
// node's own name and is good only while its document is loaded.
const char* local(const pugi::xml_node& n) {
    const char* c = std::strrchr(n.name(), ':');
    return c ? c + 1 : n.name();
}

// Gives the first child element of that local name, or a null node. pugixml lets a null node be
// asked for children and text and answers with nothing, so calls can be nested without a check at
// each level.
pugi::xml_node kid(const pugi::xml_node& n, const char* name) {
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) return c;
    return {};
}

// Appends every "t" below the node in document order and leaves out "rPh" with all it holds. The
// runs "螺纹" and "钢 " thus join to "螺纹钢 ", without the phonetic text beside them.
void texts(const pugi::xml_node& n, std::string& out) {
    for (pugi::xml_node c : n.children()) {
        if (c.type() != pugi::node_element || std::strcmp(local(c), "rPh") == 0) continue;
        if (std::strcmp(local(c), "t") == 0)
            out += c.text().get();
        else
            texts(c, out);
    }
}

Rows wholeDocument(const QString& path, const char* sheetPart = "xl/worksheets/sheet1.xml") {
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    EXPECT_TRUE(z);
    std::vector<QString> shared;
    pugi::xml_document doc;
    // By default pugixml drops text made only of blanks. The extra flag keeps it where it is the
    // only child, without which a string of one blank would read as empty.
    const unsigned opts = pugi::parse_default | pugi::parse_ws_pcdata_single;
    if (const auto sst = part(z, "xl/sharedStrings.xml")) {
        doc.load_buffer(sst->data(), sst->size(), opts);
        // A cell names its shared string by position, so each "si" element adds exactly one entry,
        // even an empty one; skipping one would shift all that follow.
        for (pugi::xml_node si : kid(doc, "sst").children()) {
            if (si.type() != pugi::node_element) continue;
            std::string s;
            texts(si, s);
            shared.push_back(QString::fromUtf8(s));
        }
    }
    const auto bytes = part(z, sheetPart);
    zip_discard(z);
    EXPECT_TRUE(bytes);
    // Loading again frees the tree of the shared strings. That is fine here, for their texts were
    // already copied into QStrings.
    doc.load_buffer(bytes->data(), bytes->size(), opts);
    Rows rows;
    // Rows are taken in file order and their "r" is not looked at: rows 1, 4 and 10 become entries
    // 0, 1 and 2, with nothing put in for the gaps.
    for (pugi::xml_node row : kid(kid(doc, "worksheet"), "sheetData").children()) {
        if (row.type() != pugi::node_element || std::strcmp(local(row), "row") != 0) continue;
        QStringList cells;
        for (pugi::xml_node c : row.children()) {
            if (c.type() != pugi::node_element || std::strcmp(local(c), "c") != 0) continue;
            int col = 0;
            bool any = false;
            // Letters are digits in base 26 with A as 1: "B1" gives 2 and so index 1, "AA1" gives
            // 1 * 26 + 1 = 27 and so index 26. The loop ends at the first digit of the row number.
            for (const char* p = c.attribute("r").value(); std::isalpha(static_cast<unsigned char>(*p));
                 ++p, any = true)
                col = col * 26 + (std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
            // A cell without a reference comes right after the last one held.
            col = any ? col - 1 : int(cells.size());
            const std::string t = c.attribute("t").value();
            // Never null: a cell with no "v" gives an empty string, which for a plain cell leaves
            // the value empty.
            const char* v = kid(c, "v").text().get();
            QString value;
            if (t == "s")
                value = shared.at(std::size_t(std::atol(v)));
            else if (t == "inlineStr") {
                std::string s;
                texts(kid(c, "is"), s);
                value = QString::fromUtf8(s);
            } else if (t == "str" || t == "e")
                value = QString::fromUtf8(v);
            else if (t == "b")
                value = std::strcmp(v, "1") == 0 ? "TRUE" : "FALSE";
            else if (*v) {
                bool ok = false;
                const double d = QString::fromUtf8(v).toDouble(&ok);
                // Whole numbers below 1e15 are written without point or exponent, and the bound
                // keeps the cast well within qint64. Others get up to 15 significant digits, so
                // 0.1 stays "0.1" and 1e20 becomes "1e+20". What does not parse as a number, such
                // as "abc", is kept as text.
                value = !ok                                         ? QString::fromUtf8(v)
                        : d == std::floor(d) && std::fabs(d) < 1e15 ? QString::number(qint64(d))
                                                                    : QString::number(d, 'g', 15);
            }
            while (cells.size() < col) cells << QString();
            // The cells before this column are filled by now: after B1, a D1 finds an empty C1 put
            // in. A column already passed is overwritten instead of appended.
            if (cells.size() == col)
                cells << value;
            else
                cells[col] = value;
        }
        while (!cells.isEmpty() && cells.back().isEmpty()) cells.removeLast();
        // Only empty cells at the end were cut, and a cell holding one blank is not empty. A row
        // left with no cells is still added, so it counts in the comparison.
        rows.push_back(cells);
    }
    return rows;
}

// ---- Fixtures

void python(const QString& script, const QStringList& args) {
    // The arguments arrive as sys.argv[1] and on. A failed ASSERT leaves only this helper, with
    // the test marked as failed, and the caller carries on.
    QProcess p;
    p.start("/usr/bin/python3", QStringList{"-c", script} + args);
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A package of the given parts (name, XML), written by hand.
QString package(const QTemporaryDir& tmp, const QString& name, const QString& sheet, const QString& styles = {},
                const QString& workbookPr = {}) {
    // The sheet text goes inside sheetData and the styles inside styleSheet; with empty styles no
    // styles part is written. Each package has the same three shared strings: 0 is "圆钢", 1 is "螺纹钢
    // " in two runs with a phonetic one, 2 is a single blank.
    const QString path = tmp.filePath(name);
    python(R"PY(
import zipfile, sys
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">%s<sheets><sheet name="a" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, sys.argv[4]))
z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="x" Target="worksheets/sheet1.xml"/></Relationships>')
z.writestr('xl/sharedStrings.xml', '<sst %s><si><t>圆钢</t></si><si><r><t>螺纹</t></r><r><t xml:space="preserve">钢 </t></r><rPh><t>ルビ</t></rPh></si><si><t xml:space="preserve"> </t></si></sst>' % ns)
if sys.argv[3]: z.writestr('xl/styles.xml', '<styleSheet %s>%s</styleSheet>' % (ns, sys.argv[3]))
z.writestr('xl/worksheets/sheet1.xml', '<worksheet %s xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>%s</sheetData></worksheet>' % (ns, sys.argv[2]))
z.close()
)PY",
           {path, sheet, styles, workbookPr});
    return path;
}

// The two lists run side by side: numbers[i] is the sheet's number, counted from 1, of the row
// held in rows[i].
struct Numbered {
    std::vector<int> numbers;
    Rows rows;
};

// Without an error pointer a failed read fails the test. With one the caller judges the outcome,
// and the text is overwritten on every call, so one string can serve several reads. Rows handed
// over before a failure stay in the result.
Numbered streamed(const QString& path, QString* error = nullptr, ReadLimits limits = {}) {
    Numbered out;
    QString e;
    const bool ok = readFirstSheet(
        path,
        [&](int n, QStringList& cells) {
            out.numbers.push_back(n);
            out.rows.push_back(cells);
            return true;
        },
        &e, limits);
    if (error)
        *error = e;
    else
        EXPECT_TRUE(ok) << e.toStdString();
    return out;
}

TEST(XlsxStream, GivesWhatTheWholeDocumentReaderGave) {
    QTemporaryDir tmp;
    // Written by another program: shared strings, numbers, booleans, formulas' strings, empty
    // rows, blanks kept; 40,000 rows, so texts run across the pieces the part is read in.
    const QString foreign = tmp.filePath("foreign.xlsx");
    // The 40,041 appended rows are followed by a gap up to row 50000. The value there, 1e20, lies
    // above the bound for whole numbers and takes the exponent form.
    python(R"PY(
import openpyxl, sys
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['材料编号', '材料名称', '规格', '单位', 'JM'])
for i in range(40000):
    ws.append(['%07d' % i, '圆钢 Φ%d &<>"' % (i % 97), (i % 13) * 0.25 if i % 3 else None, True if i % 5 == 0 else '吨', ' 前后有空格 '])
    if i % 1000 == 0: ws.append([])
ws.cell(row=50000, column=7, value=1e20)
ws.cell(row=50001, column=1, value=-3.14159265358979)
wb.save(sys.argv[1])
)PY",
           {foreign});
    // Our own writer: inline strings and numbers as digits.
    const QString own = tmp.filePath("own.xlsx");
    {
        SheetPlan p;
        p.name = "a";
        p.pieces = 3;
        p.write = [](int piece, SheetXml& x) {
            // The pieces carry on from each other: piece 1 writes rows 20000 to 39999, counted
            // from 0.
            for (int r = piece * 20000; r < (piece + 1) * 20000; ++r) {
                x.beginRow(r);
                x.text(0, std::to_string(1010000 + r));
                x.text(1, "钢 筋 ");
                // The value is in hundredths: row 3 gives 350, which is 3.50 and reads back as
                // "3.5".
                x.number(2, tess::Decimal(std::int64_t(r) * 100 + 50, 2));
                // Column 3 is never written, so a text in column 4 leaves an empty cell before it.
                // Each seventh row ends at column 2 and must come back shorter.
                if (r % 7) x.text(4, "x");
            }
        };
        QString e;
        ASSERT_TRUE(writeWorkbook(own, {p}, {}, nullptr, &e)) << e.toStdString();
    }
    // By hand: prefixed names, rows and cells without references, rich and phonetic runs,
    // entities, CDATA, error and formula cells, self-closing cells.
    const QString hand = package(
        tmp, "hand.xlsx",
        R"(<x:row r="1"><x:c r="B1" t="s"><x:v>0</x:v></x:c><x:c r="D1"><x:v>0.1</x:v></x:c></x:row>)"
        R"(<row><c t="inlineStr"><is><r><t>A&amp;B&#x4E2D;</t></r><rPh><t>x</t></rPh></is></c><c t="s"><v>1</v></c><c/><c t="s"><v>2</v></c></row>)"
        R"(<row r="7"><c r="C7" t="e"><v>#N/A</v></c><c r="E7" t="str"><f>A1</f><v><![CDATA[<公式>]]></v></c><c r="F7" t="b"><v>0</v></c></row>)"
        R"(<row r="9"><c r="A9"><v>  12  </v></c><c r="B9"><v>abc</v></c><c r="C9" t="n"/></row>)");
    for (const QString& file : {foreign, own, hand}) {
        SCOPED_TRACE(file.toStdString());
        const Rows reference = wholeDocument(file);
        // Two empty results would compare equal and show nothing.
        ASSERT_FALSE(reference.empty());
        QString e;
        const auto all = readFirstSheet(file, &e);
        ASSERT_TRUE(all) << e.toStdString();
        // The sizes come first, as the loop below indexes both lists by the length of the
        // reference. It stops at the first row that differs.
        ASSERT_EQ(all->size(), reference.size());
        for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_EQ((*all)[i], reference[i]) << "row " << i;
        // The form with a callback must give the same rows as the one returning them all.
        EXPECT_EQ(streamed(file).rows, reference);
    }
}

TEST(XlsxStream, RowsAreNumberedAsTheSheetNumbersThem) {
    QTemporaryDir tmp;
    // The third row has no number and follows row 4, so it counts as 5. Rows 2, 3 and 6 to 9 are
    // not in the file and are not reported.
    const QString path = package(tmp, "gaps.xlsx",
                                 R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="4"><c r="A4"><v>4</v></c></row>)"
                                 R"(<row><c><v>5</v></c></row><row r="10"><c r="B10"><v>10</v></c></row>)");
    const Numbered got = streamed(path);
    EXPECT_EQ(got.numbers, (std::vector<int>{1, 4, 5, 10}));
    EXPECT_EQ(got.rows.back(), (QStringList{"", "10"}));
}

TEST(XlsxStream, DateCellsShowAsTheirNumberFormatSays) {
    QTemporaryDir tmp;
    // Cell formats: 0 General, 1 built-in date, 2 a date of the workbook's own, 3 built-in date
    // and time, 4 own time, 5 an exponent, 6 a colour and decimals, 7 a Chinese built-in date,
    // 8 elapsed hours.
    const QString styles =
        R"(<numFmts count="5"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>)"
        R"(<numFmt numFmtId="165" formatCode="hh:mm"/><numFmt numFmtId="166" formatCode="0.00E+00"/>)"
        R"(<numFmt numFmtId="167" formatCode="[Red]&quot;day&quot;0.00"/><numFmt numFmtId="168" formatCode="[h]:mm"/></numFmts>)"
        R"(<cellXfs count="9"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="22"/>)"
        R"(<xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="167"/><xf numFmtId="31"/><xf numFmtId="168"/></cellXfs>)";
    // In the 1900 system day 38412 is 1 March 2005, and .75 of a day is 18:00. C1 has a fraction,
    // but its format names only a date. The "E" of an exponent, the "d" in [Red] and the quoted
    // "day" make no date. J1 has a date format but is a shared string, so its text stays.
    const QString row =
        R"(<row r="1"><c r="A1"><v>38412</v></c><c r="B1" s="1"><v>38412</v></c>)"
        R"(<c r="C1" s="2"><v>38412.75</v></c><c r="D1" s="3"><v>38412.75</v></c>)"
        R"(<c r="E1" s="4"><v>0.5</v></c><c r="F1" s="5"><v>38412</v></c><c r="G1" s="6"><v>38412</v></c>)"
        R"(<c r="H1" s="7"><v>38412</v></c><c r="I1" s="8"><v>0.25</v></c><c r="J1" s="1" t="s"><v>0</v></c>)"
        R"(<c r="K1" s="1"><v>59</v></c><c r="L1" s="1"><v>61</v></c></row>)";
    // Days 59 and 61 lie on either side of day 60, the 29 February 1900 that the 1900 system
    // counts though it never was. Hence 61 is 1 March.
    const QStringList expected{"38412",    "2005-03-01", "2005-03-01", "2005-03-01 18:00:00",
                               "12:00:00", "38412",      "38412",      "2005-03-01",
                               "06:00:00", "圆钢",       "1900-02-28", "1900-03-01"};
    EXPECT_EQ(streamed(package(tmp, "dates.xlsx", row, styles)).rows, Rows{expected});

    // The 1904 date system counts from 1 January 1904.
    const QString row1904 = R"(<row r="1"><c r="A1" s="1"><v>36950</v></c></row>)";
    // The two systems lie 1462 days apart: 36950 + 1462 = 38412, the same day as above.
    EXPECT_EQ(streamed(package(tmp, "1904.xlsx", row1904, styles, R"(<workbookPr date1904="1"/>)")).rows,
              Rows{{"2005-03-01"}});

    // Dates as another program writes them.
    const QString foreign = tmp.filePath("foreign.xlsx");
    python(
        "import openpyxl, sys, datetime\nwb = openpyxl.Workbook()\nws = wb.active\n"
        "ws.append([datetime.date(2005, 3, 1), datetime.datetime(2005, 3, 1, 8, 30), datetime.time(8, 30), 1.5])\n"
        "wb.save(sys.argv[1])\n",
        {foreign});
    // A date at midnight shows no time, a time alone shows no date, and 1.5 without a date format
    // stays a number.
    EXPECT_EQ(streamed(foreign).rows, (Rows{{"2005-03-01", "2005-03-01 08:30:00", "08:30:00", "1.5"}}));
}

TEST(XlsxStream, AFileTooLargeForTheMemoryIsRefusedSayingSo) {
    QTemporaryDir tmp;
    const QString path = package(tmp, "big.xlsx", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
    QString e;
    // Both reads take the same file and differ only in the memory allowed, so the refusal can come
    // from nothing else.
    EXPECT_TRUE(streamed(path, &e, {.memory = 1 << 20}).rows.size() == 1) << e.toStdString();
    const Numbered refused = streamed(path, &e, {.memory = 100});
    EXPECT_TRUE(refused.rows.empty());
    // The sizes are told in whole megabytes, so the 100 bytes allowed show as 0 MB.
    EXPECT_TRUE(e.startsWith("big.xlsx 太大，本机内存不足以读取（约需 1 MB，现有 0 MB 可用）")) << e.toStdString();
}

// The longest cell is counted in characters, as spreadsheets count them, not in the bytes the
// file holds them in: 20,000 Chinese characters are 60,000 bytes.
TEST(XlsxStream, ALongCellIsMeasuredInCharacters) {
    QTemporaryDir tmp;
    // The length lies between the two measures: 20,000 is under the limit of 32767 characters,
    // while 60,000 bytes would be over it.
    const QString text(20000, QChar(0x94A2));
    const QString inlineCell = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + text + "</t></is></c></row>";
    QString e;
    EXPECT_EQ(streamed(package(tmp, "inline.xlsx", inlineCell), &e).rows, Rows{{text}}) << e.toStdString();
    const QString shared = tmp.filePath("shared.xlsx");
    // The raw string hands the backslash on to Python, which makes the character out of the
    // escape.
    python(R"PY(
import openpyxl, sys
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['\u94a2' * 20000])
wb.save(sys.argv[1])
)PY",
           {shared});
    EXPECT_EQ(streamed(shared, &e).rows, Rows{{text}}) << e.toStdString();
}

// Parts as other writers may write them: line ends of two characters, attributes in single
// quotes and with blanks around "=", comments, a declaration of another encoding, a document
// type.
TEST(XlsxStream, PartsOfOtherWritersReadAlike) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("others.xlsx");
    // Only the shared strings and the sheet are written in the encoding under test; the workbook
    // part and its relations stay UTF-8. Python turns the escapes in the sheet text into real line
    // ends before it is packed.
    python(R"PY(
import zipfile, sys
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rows = ("<row r='1'><c r = 'A1' t='inlineStr'><is><t>圆钢\r\nΦ 6.5&#13;&#10;x\ry</t></is></c>"
        "<!-- a note --><c r='B1' t=\"s\"><v>0</v></c></row>")
sheet = '<?xml version="1.0" encoding="%s"?>%s<worksheet %s><sheetData>%s</sheetData></worksheet>'
for name, enc, doctype in [(sys.argv[1], 'UTF-8', ''), (sys.argv[2], 'UTF-16', ''), (sys.argv[3], 'UTF-8', '<!DOCTYPE worksheet>')]:
    z = zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED)
    z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="a" sheetId="1" r:id="rId1"/></sheets></workbook>' % ns)
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="x" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr('xl/sharedStrings.xml', ('<?xml version="1.0" encoding="%s"?><sst %s><si><t>螺纹钢</t></si></sst>' % (enc, ns)).encode(enc.lower()))
    z.writestr('xl/worksheets/sheet1.xml', (sheet % (enc, doctype, ns, rows)).encode(enc.lower()))
    z.close()
)PY",
           {tmp.filePath("others.xlsx"), tmp.filePath("utf16.xlsx"), tmp.filePath("doctype.xlsx")});
    // XML reads a literal CR LF or a lone CR as one LF, but keeps characters given by number. So
    // the first and last breaks become "\n" while "&#13;&#10;" stays "\r\n".
    const Rows expected{{QString::fromUtf8("圆钢\nΦ 6.5\r\nx\ny"), QString::fromUtf8("螺纹钢")}};
    for (const char* name : {"others.xlsx", "utf16.xlsx", "doctype.xlsx"}) {
        SCOPED_TRACE(name);
        QString e;
        EXPECT_EQ(streamed(tmp.filePath(name), &e).rows, expected) << e.toStdString();
        // The reference reader has to agree, which checks the expected text itself.
        EXPECT_EQ(wholeDocument(tmp.filePath(name)), expected);
    }
}

TEST(XlsxStream, DamageIsRefusedWhereverItIs) {
    QTemporaryDir tmp;
    // Each package is a sound zip with one thing wrong in its sheet. Index 9 points past the three
    // shared strings. The long cell is the only row in the file, yet the message must call it row
    // 3, as the sheet does. "&nbsp;" is not among XML's predefined entities, and U+D800 is half of
    // a surrogate pair and no character of its own.
    const struct {
        const char* name;
        QString sheet;
        const char* why;
    } cases[] = {
        {"cut.xlsx", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c)", "工作表已损坏"},
        {"index.xlsx", R"(<row r="1"><c r="A1" t="s"><v>9</v></c></row>)", "共享字符串编号无效"},
        {"long.xlsx", R"(<row r="3"><c r="A3" t="inlineStr"><is><t>)" + QString(40000, 'x') + "</t></is></c></row>",
         "第 3 行有超过 32767 个字符的单元格"},
        {"crossed.xlsx", R"(<row r="1"><c r="A1"><v>1</c></v></row>)", "工作表已损坏"},
        {"entity.xlsx", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&nbsp;b</t></is></c></row>)", "工作表已损坏"},
        {"reference.xlsx", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&#xD800;</t></is></c></row>)", "工作表已损坏"},
        {"attribute.xlsx", R"(<row r=1><c r="A1"><v>1</v></c></row>)", "工作表已损坏"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString e;
        // The rows are not looked at, for some may have been handed over before the damage was
        // reached. What counts is the message, which opens with the file's name.
        streamed(package(tmp, c.name, c.sheet), &e);
        EXPECT_EQ(e, QString::fromUtf8(c.name) + " 不是可以读取的工作表文件（" + QString::fromUtf8(c.why) + "）");
    }
}

} // namespace

// The report layer: lines placed on pages, layout files, and PDFs whose text can be read back.

#include "platform/report/preview.h"
#include "platform/report/render.h"
#include "platform/report/report.h"
#include "support/process.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::report;

namespace {

// Rows come in fours under one code: rows 0 to 3 have 0100000, rows 4 to 7 have 0100001. The first
// row of each four has a zero amount and the others 1.50 plus a hundredth per row index, so row 5
// has 1.55.
Table sample(int rows) {
    Table t({{QStringLiteral("材料编号"), FieldType::Char, 7, 0},
             {QStringLiteral("摘要"), FieldType::Char, 20, 0},
             {QStringLiteral("金额"), FieldType::Numeric, 12, 2}});
    QString e;
    for (int i = 0; i < rows; ++i) {
        const int r = t.appendBlank();
        t.setText(r, 0, QStringLiteral("01%1").arg(i / 4, 5, 10, QLatin1Char('0')), &e);  // four lines a code
        t.setText(r, 1, QStringLiteral("本月合计"), &e);
        // The first argument counts hundredths, the second is the number of decimals: 151 with 2
        // is 1.51.
        t.setNumber(r, 2, Decimal(i % 4 == 0 ? 0 : 150 + i, 2), &e);
    }
    return t;
}

// The common starting layout, with no grouping, grand total or fixed number of rows, which tests
// add as needed. Its placeholders mix variables set on the report, a table field and page numbers.
Layout layout() {
    Layout l;
    l.name = QStringLiteral("测试报表");
    l.title = QStringLiteral("{BT1}");
    l.header = {{QStringLiteral("单位：{vdwmc}"), QStringLiteral("编号 {材料编号}"), QStringLiteral("第 {page} 页 共 {pages} 页")}};
    Column code{QStringLiteral("材料编号"), QStringLiteral("材料编号"), 30};
    Column text{QStringLiteral("摘要"), QStringLiteral("摘要"), 60};
    Column amount{QStringLiteral("金额"), QStringLiteral("金额"), 40, Align::Right, -1, true, true};
    // This order gives the column indexes passed to cell() in the tests: 0 for the code, 1 for the
    // text, 2 for the amount.
    l.columns = {code, text, amount};
    return l;
}

// Reads the text back through the external pdftotext program, which must be installed. Pages count
// from 1 here, unlike the report's own page indexes, and 0 means the whole document.
QString pdfText(const QString& path, int page = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    const auto o = test::run(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    // Blanks between words are the reader's guess; compare without them.
    return QString(o.out).remove(QLatin1Char(' '));
}

// pageLines gives a half-open range, so the second pointer is one past the page's last line.
std::vector<Report::Kind> kinds(const Report& r, int page) {
    std::vector<Report::Kind> out;
    auto [b, e] = r.pageLines(page);
    for (auto* l = b; l != e; ++l) out.push_back(l->kind);
    return out;
}

TEST(Pages, LinesFillPagesGroupsBreakAndSubtotalsAddUp) {
    const Table t = sample(10);
    {
        Layout l = layout();
        l.rowsPerPage = 4;
        Report r(l, t);
        QString e;
        ASSERT_TRUE(r.prepare(&e)) << e.toStdString();
        // Ten rows at four to a page make pages of 4, 4 and 2.
        EXPECT_EQ(r.pageCount(), 3);
        EXPECT_EQ(kinds(r, 2).size(), 2u);
        // Page index 1 prints as page 2, and the field in the text is taken from the first row on
        // that page, row 4.
        EXPECT_EQ(r.fill(QStringLiteral("第 {page} 页 共 {pages} 页 {材料编号}"), 1, r.firstRowOn(1)),
                  QStringLiteral("第 2 页 共 3 页 0100001"));
        r.setPageOffset(4);  // start page 5
        // The offset is added to both numbers: page 1 of 3 becomes 5 of 7. Row -1 will do, as the
        // text names no field.
        EXPECT_EQ(r.fill(QStringLiteral("{page}/{pages}"), 0, -1), QStringLiteral("5/7"));
        // A zero figure prints blank; others with the field's decimals.
        EXPECT_EQ(r.cell(*r.pageLines(0).first, 2), QString());
        EXPECT_EQ(r.cell(*(r.pageLines(0).first + 1), 2), QStringLiteral("1.51"));
    }
    {
        // A group to a page, with its subtotal, and the grand total.
        Layout l = layout();
        l.group.field = QStringLiteral("材料编号");
        l.group.newPage = true;
        l.group.footer = QStringLiteral("{材料编号}小计");
        l.total = QStringLiteral("合计");
        Report r(l, t);
        QString e;
        ASSERT_TRUE(r.prepare(&e)) << e.toStdString();
        ASSERT_EQ(r.pageCount(), 3);
        using K = Report::Kind;
        // The subtotal comes on top of the group's four rows and stays on their page.
        EXPECT_EQ(kinds(r, 0), (std::vector<K>{K::Row, K::Row, K::Row, K::Row, K::Subtotal}));
        // The third group has only rows 8 and 9. Its subtotal still precedes the grand total,
        // which shares the last page.
        EXPECT_EQ(kinds(r, 2), (std::vector<K>{K::Row, K::Row, K::Subtotal, K::Total}));
        const Report::Line* sub = r.pageLines(0).first + 4;
        EXPECT_EQ(r.cell(*sub, 2), QStringLiteral("4.56"));  // 1.51 + 1.52 + 1.53
        EXPECT_EQ(r.cell(*sub, 1), QString());
        // The three groups give 4.56 + 4.68 + 1.59. Stepping back one from the end pointer reaches
        // the total line.
        EXPECT_EQ(r.cell(*(r.pageLines(2).second - 1), 2), QStringLiteral("10.83"));
        // A footer is filled from the first row of its group, here the second group, which starts
        // at row 4.
        EXPECT_EQ(r.fill(l.group.footer, 1, r.groupFirstRow(1)), QStringLiteral("0100001小计"));
    }
    {
        // As many lines as the page holds: a long table gives pages of equal length.
        Table big = sample(1000);
        Report r(layout(), big);
        QString e;
        ASSERT_TRUE(r.prepare(&e));
        const int per = r.linesPerPage();
        EXPECT_GT(per, 30);
        // The division rounds up, so a last page that is only partly filled still counts. The
        // number of lines is asked of the report, which keeps the test free of exact page
        // measurements.
        EXPECT_EQ(r.pageCount(), (1000 + per - 1) / per);
        // The body has to hold one row height more than its lines. The small allowance absorbs
        // floating-point rounding.
        EXPECT_GE(r.footerTop() - r.bodyTop(), (per + 1) * r.layout().rowHeight - 1e-9);
    }
}

TEST(Pages, AColumnOfAnUnknownFieldIsRefused) {
    const Table t = sample(1);
    Layout l = layout();
    // Only the field is changed and the heading stays 摘要, so the message checked below is shown to
    // name the field.
    l.columns[1].field = QStringLiteral("规格");
    Report r(l, t);
    QString e;
    EXPECT_FALSE(r.prepare(&e));
    EXPECT_EQ(e, QStringLiteral("报表格式 测试报表 的列 规格 在打印表中不存在"));
}

class LayoutFile : public ::testing::Test {
protected:
    // Opening for writing empties the file, so repeated calls in one test replace the text. The
    // file is closed on return and can then be read in full.
    void write(const QByteArray& text) {
        QFile f(dir.filePath(QStringLiteral("测试报表.JSON")));  // found without regard to case
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

TEST_F(LayoutFile, AmendsTheBuiltInLayout) {
    write(R"({"title": "本单位的标题", "orientation": "landscape",
              "columns": [{"field": "金额", "width": 55}, {"field": "摘要", "heading": "说明"}]})");
    QString warning;
    const Layout l = withOverrides(layout(), dir.path(), &warning);
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    EXPECT_EQ(l.title, QStringLiteral("本单位的标题"));
    EXPECT_TRUE(l.landscape);
    // A columns list in the file decides which columns print and in what order: 材料编号 is not listed
    // and drops out, and 金额 moves to the front.
    ASSERT_EQ(l.columns.size(), 2u);
    EXPECT_EQ(l.columns[0].width, 55);
    EXPECT_TRUE(l.columns[0].sum) << "what the entry leaves out comes from the built-in column";
    EXPECT_EQ(l.columns[0].align, Align::Right);
    EXPECT_EQ(l.columns[1].heading, QStringLiteral("说明"));
    EXPECT_EQ(l.columns[1].width, 60);
    // A setting the file does not mention, such as the header, keeps its built-in value.
    EXPECT_EQ(l.header.size(), 1u);

    // The built-in layout written out reads back as itself.
    const auto again = layout().amended(layout().toJson(), &warning);
    ASSERT_TRUE(again);
    // Layouts are compared by their JSON, so the check reaches as far as what toJson writes out.
    EXPECT_EQ(again->toJson(), layout().toJson());
}

// Each text has one thing wrong. The first lacks its closing brace and is 13 characters long, so
// the position reported is where the text ends.
TEST_F(LayoutFile, ADamagedFileLeavesTheBuiltInLayoutWithAMessage) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"{\"title\": \"x\"", "第 13 个字符处"},
        {"[1, 2]", "内容应为一个对象"},
        {"{\"fontSize\": \"大\"}", "fontSize：应为 4 到 40 之间的数"},
        {"{\"columns\": [{\"heading\": \"无字段\"}]}", "columns：每列须有 field"},
        {"{\"columns\": [{\"field\": \"摘要\", \"width\": 300}]}", "超出纸张可用宽度"},
        {"{\"orientation\": \"sideways\"}", "orientation：应为 portrait 或 landscape"},
    };
    for (const auto& c : cases) {
        write(c.text);
        QString warning;
        const Layout l = withOverrides(layout(), dir.path(), &warning);
        // One bad entry discards the whole file, and nothing from it is merged into the layout.
        EXPECT_EQ(l.toJson(), layout().toJson()) << c.text;
        EXPECT_TRUE(warning.startsWith(QStringLiteral("报表格式文件 测试报表.json 有误（"))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QString::fromUtf8(c.reason))) << warning.toStdString();
        EXPECT_TRUE(warning.endsWith(QStringLiteral("已使用系统内置格式")));
    }
    // A sound file naming a field the table lacks: found when bound, and the built-in one prints.
    write(R"({"columns": [{"field": "单价"}]})");
    const Table t = sample(2);
    QString warning, error;
    auto r = makeReport(layout(), dir.path(), t, {}, {}, &warning, &error);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->layout().columns.size(), 3u);
    EXPECT_TRUE(warning.contains(QStringLiteral("单价"))) << warning.toStdString();
}

TEST(Pdf, ChineseTextIsExtractableAndPagesComplete) {
    QTemporaryDir dir;
    // At four rows a code, 120 rows end with code 0100029, which is looked for on the last page.
    const Table t = sample(120);
    Layout l = layout();
    l.group.field = QStringLiteral("材料编号");
    l.group.footer = QStringLiteral("本月小计");
    Report r(l, t);
    // The variables fill {BT1} in the title and {vdwmc} in the header. Their names are given
    // without the braces.
    r.setVariable(QStringLiteral("BT1"), QStringLiteral("2025 年 6 月 材料汇总台帐"));
    r.setVariable(QStringLiteral("vdwmc"), QStringLiteral("第一工程处"));
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    const QString path = dir.filePath(QStringLiteral("出.pdf"));
    ASSERT_TRUE(writePdf(r, path, &e)) << e.toStdString();
    const QString first = pdfText(path, 1);
    // 月 and 页 share their glyphs with radicals in the CJK font; the text map must name the
    // characters drawn, not the radicals.
    for (const char* word : {"2025 年 6 月 材料汇总台帐", "单位：第一工程处", "本月合计", "本月小计", "第 1 页 共"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(word).remove(QLatin1Char(' ')))) << word << "\n" << first.toStdString();
    const QString last = pdfText(path, r.pageCount());
    // Both places take the same number, as the last page's number equals the page count. The
    // blanks are left out because pdfText removes them.
    EXPECT_TRUE(last.contains(QStringLiteral("第%1页共%1页").arg(r.pageCount()))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("0100029")));
}

TEST(Pdf, AnUnwritablePathIsRefusedAndAnOldFileKept) {
    QTemporaryDir dir;
    const Table t = sample(3);
    Report r(layout(), t);
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    EXPECT_FALSE(writePdf(r, dir.filePath(QStringLiteral("无此文件夹/a.pdf")), &e));
    EXPECT_TRUE(e.startsWith(QStringLiteral("无法写入 PDF 文件"))) << e.toStdString();
    EXPECT_TRUE(e.contains(QStringLiteral("文件夹不存在")));
    // The path given is the temporary folder itself, which is refused with a message of its own.
    EXPECT_FALSE(writePdf(r, dir.path(), &e));
    EXPECT_TRUE(e.contains(QStringLiteral("这是一个文件夹")));

    const QString kept = dir.filePath(QStringLiteral("kept.pdf"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Write permission is taken from the folder, not from kept.pdf. The file itself could still be
    // opened for writing, yet the write must be refused and the old content left whole.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool wrote = writePdf(r, kept, &e);
    // The permissions are restored before anything is checked, since a failed ASSERT would leave
    // the test early and the temporary folder could not be emptied.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (getuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(wrote);
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
    }
}

// A printer set to PDF output stands in for a real one: an output folder that does not exist makes
// the start of printing fail.
TEST(Printer, APrinterThatCannotStartIsSaid) {
    const Table t = sample(3);
    Report r(layout(), t);
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/x.pdf"));
    EXPECT_FALSE(printTo(r, printer, &e));
    EXPECT_EQ(e, QStringLiteral("打印机无法开始打印，请检查打印机"));

    // A printer that works gets every page, on A4 in the layout's orientation.
    QTemporaryDir dir;
    // The same printer object is used again, so a failed start must not prevent a later job.
    printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
    Layout wide = layout();
    wide.landscape = true;
    Report w(wide, t);
    ASSERT_TRUE(w.prepare(&e));
    ASSERT_TRUE(printTo(w, printer, &e)) << e.toStdString();
    // The test sets no orientation on the printer, so landscape can only have come from the layout
    // through printTo.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(pdfText(dir.filePath(QStringLiteral("p.pdf"))).contains(QStringLiteral("0100000")));
}

TEST(Render, APageDrawsItsLinesAndRules) {
    // Drawn on an image, as the preview does: the ruled band and some ink in the lines.
    const Table t = sample(5);
    Layout l = layout();
    // Ten lines for five rows leave the lower half of the page blank, which shows that the ruled
    // band follows the page's lines and not the data.
    l.rowsPerPage = 10;
    Report r(l, t);
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    const double dpi = 72;
    // An A4 page of 210 by 297 mm at 72 dots per inch comes to 595 by 841 pixels.
    QImage img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read below.
        QPainter p(&img);
        PageRenderer pr(r, dpi);
        pr.draw(p, 0);
        EXPECT_TRUE(pr.usedCharacters().contains(U'月'));
    }
    // The band's bottom rule lies under the tenth (blank) line.
    const int x = int(105 / 25.4 * dpi);  // mid-page, inside the band
    // Eleven row heights, because the band has one row above its ten lines.
    const double bottomMm = r.bodyTop() + l.rowHeight * 11;
    int dark = 0;
    // Converting millimetres to whole pixels can miss the rule by a little, so two pixels either
    // side are looked at and one dark one is enough.
    for (int dy = -2; dy <= 2; ++dy)
        if (qGray(img.pixel(x, int(bottomMm / 25.4 * dpi) + dy)) < 128) ++dark;
    EXPECT_GT(dark, 0);
}

} // namespace

int main(int argc, char** argv) {
    // Set before the application object is created, because Qt chooses its platform plugin then.
    // With offscreen the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text drawing in Qt need a QGuiApplication, so it is made before the tests run and
    // lives until they have finished.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

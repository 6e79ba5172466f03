// SPDX-License-Identifier: GPL-3.0-or-later
// The report layer: lines placed on pages, layout files, and PDFs whose text can be read back.

#include "platform/report/preview.h"
#include "platform/report/render.h"
#include "platform/report/report.h"
#include "support/printers.h"
#include "support/process.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::report;

namespace {

Table sample(int rows) {
    Table t({{QStringLiteral("材料编号"), FieldType::Char, 7, 0},
             {QStringLiteral("摘要"), FieldType::Char, 20, 0},
             {QStringLiteral("金额"), FieldType::Numeric, 12, 2}});
    QString e;
    for (int i = 0; i < rows; ++i) {
        const int r = t.appendBlank();
        t.setText(r, 0, QStringLiteral("01%1").arg(i / 4, 5, 10, QLatin1Char('0')), &e); // four lines a code
        t.setText(r, 1, QStringLiteral("本月合计"), &e);
        t.setNumber(r, 2, Decimal(i % 4 == 0 ? 0 : 150 + i, 2), &e);
    }
    return t;
}

// The built-in layout the tests start from. Its texts carry placeholders of three kinds: variables
// given with setVariable ({BT1}, {vdwmc}), fields of a line ({材料编号}), and page numbers.
Layout layout() {
    Layout l;
    l.name = QStringLiteral("测试报表");
    l.title = QStringLiteral("{BT1}");
    l.header = {{QStringLiteral("单位：{vdwmc}"), QStringLiteral("编号 {材料编号}"),
                 QStringLiteral("第 {page} 页 共 {pages} 页")}};
    Column code{QStringLiteral("材料编号"), QStringLiteral("材料编号"), 30};
    Column text{QStringLiteral("摘要"), QStringLiteral("摘要"), 60};
    // The tests count on this column being summed and aligned right, even after a layout file has
    // amended it.
    Column amount{QStringLiteral("金额"), QStringLiteral("金额"), 40, Align::Right, -1, true, true};
    l.columns = {code, text, amount};
    return l;
}

// Page 0 reads the whole file, with the form feeds between sheets kept so that callers can split
// on them. Expected text must be compared without blanks too. The exit code is checked with EXPECT
// because ASSERT cannot be used in a function that returns a value.
QString pdfText(const QString& path, int page = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    const auto o = test::run(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    // Blanks between words are the reader's guess; compare without them.
    return QString(o.out).remove(QLatin1Char(' '));
}

// The kinds of the lines on one page, counted from 0. pageLines gives a pair of pointers, the
// second one past the last line.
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
        // Ten lines at four a page: 4 + 4 + 2.
        l.rowsPerPage = 4;
        Report r(l, t);
        QString e;
        ASSERT_TRUE(r.prepare(&e)) << e.toStdString();
        EXPECT_EQ(r.pageCount(), 3);
        EXPECT_EQ(kinds(r, 2).size(), 2u);
        // Page arguments count from 0 and the printed number from 1. Page 1 starts at row 4, and 4
        // / 4 gives the code 0100001.
        EXPECT_EQ(r.fill(QStringLiteral("第 {page} 页 共 {pages} 页 {材料编号}"), 1, r.firstRowOn(1)),
                  QStringLiteral("第 2 页 共 3 页 0100001"));
        r.setPageOffset(4); // start page 5
        // The offset moves both numbers: page 0 + 1 + 4 = 5, and 3 + 4 = 7 pages. Row -1 stands
        // for no line, which is enough for a text without fields.
        EXPECT_EQ(r.fill(QStringLiteral("{page}/{pages}"), 0, -1), QStringLiteral("5/7"));
        // A zero figure prints blank; others with the field's decimals.
        EXPECT_EQ(r.cell(*r.pageLines(0).first, 2), QString());
        EXPECT_EQ(r.cell(*(r.pageLines(0).first + 1), 2), QStringLiteral("1.51"));
    }
    {
        // A group to a page, with its subtotal, and the grand total.
        Layout l = layout();
        // The codes change after rows 3 and 7, so the groups have 4, 4 and 2 lines and take a page
        // each.
        l.group.field = QStringLiteral("材料编号");
        l.group.newPage = true;
        l.group.footer = QStringLiteral("{材料编号}小计");
        l.total = QStringLiteral("合计");
        Report r(l, t);
        QString e;
        ASSERT_TRUE(r.prepare(&e)) << e.toStdString();
        ASSERT_EQ(r.pageCount(), 3);
        using K = Report::Kind;
        EXPECT_EQ(kinds(r, 0), (std::vector<K>{K::Row, K::Row, K::Row, K::Row, K::Subtotal}));
        // The grand total follows the last subtotal on the same page and gets no page of its own.
        EXPECT_EQ(kinds(r, 2), (std::vector<K>{K::Row, K::Row, K::Subtotal, K::Total}));
        // The line right after the four rows of the first group.
        const Report::Line* sub = r.pageLines(0).first + 4;
        EXPECT_EQ(r.cell(*sub, 2), QStringLiteral("4.56")); // 1.51 + 1.52 + 1.53
        EXPECT_EQ(r.cell(*sub, 1), QString());
        // 4.56 for the first group, 1.55 + 1.56 + 1.57 = 4.68 for the second and 1.59 for the
        // third.
        EXPECT_EQ(r.cell(*(r.pageLines(2).second - 1), 2), QStringLiteral("10.83"));
        // The footer's field is filled from the first row of the group, here row 4.
        EXPECT_EQ(r.fill(l.group.footer, 1, r.groupFirstRow(1)), QStringLiteral("0100001小计"));
    }
    {
        // As many lines as the page holds: a long table gives pages of equal length.
        Table big = sample(1000);
        Report r(layout(), big);
        QString e;
        ASSERT_TRUE(r.prepare(&e));
        // The layout sets no rowsPerPage here, so the number of lines follows from the space on
        // the paper.
        const int per = r.linesPerPage();
        EXPECT_GT(per, 30);
        // Division rounded up: at 40 lines a page, for instance, (1000 + 39) / 40 = 25 pages.
        EXPECT_EQ(r.pageCount(), (1000 + per - 1) / per);
        // One row more than the lines has to fit above the footer, for the heading band. The small
        // allowance absorbs floating-point rounding.
        EXPECT_GE(r.footerTop() - r.bodyTop(), (per + 1) * r.layout().rowHeight - 1e-9);
    }
}

// Columns are bound to the table's fields in prepare, so a wrong field is found before anything is
// drawn. The message names both the layout and the field.
TEST(Pages, AColumnOfAnUnknownFieldIsRefused) {
    const Table t = sample(1);
    Layout l = layout();
    l.columns[1].field = QStringLiteral("规格");
    Report r(l, t);
    QString e;
    EXPECT_FALSE(r.prepare(&e));
    EXPECT_EQ(e, QStringLiteral("报表格式 测试报表 的列 规格 在打印表中不存在"));
}

class LayoutFile : public ::testing::Test {
protected:
    // Replaces the file on each call. The QFile closes when the function returns, so the text is
    // on disk before a test reads it.
    void write(const QByteArray& text) {
        QFile f(dir.filePath(QStringLiteral("测试报表.JSON"))); // found without regard to case
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

TEST_F(LayoutFile, AmendsTheBuiltInLayout) {
    write(R"({"title": "本单位的标题", "orientation": "landscape",
              "columns": [{"field": "金额", "width": 55}, {"field": "摘要", "heading": "说明"}]})");
    QString warning;
    // A columns list in the file decides which columns print and in what order: 材料编号, which it
    // omits, is gone and 金额 comes first. The lines of the header, which the file does not mention,
    // stay.
    const Layout l = withOverrides(layout(), dir.path(), &warning);
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    EXPECT_EQ(l.title, QStringLiteral("本单位的标题"));
    EXPECT_TRUE(l.landscape);
    ASSERT_EQ(l.columns.size(), 2u);
    EXPECT_EQ(l.columns[0].width, 55);
    EXPECT_TRUE(l.columns[0].sum) << "what the entry leaves out comes from the built-in column";
    EXPECT_EQ(l.columns[0].align, Align::Right);
    EXPECT_EQ(l.columns[1].heading, QStringLiteral("说明"));
    EXPECT_EQ(l.columns[1].width, 60);
    EXPECT_EQ(l.header.size(), 1u);

    // The built-in layout written out reads back as itself.
    const auto again = layout().amended(layout().toJson(), &warning);
    ASSERT_TRUE(again);
    // Compared as JSON, which covers whatever toJson writes without listing the members here.
    EXPECT_EQ(again->toJson(), layout().toJson());
}

TEST_F(LayoutFile, ADamagedFileLeavesTheBuiltInLayoutWithAMessage) {
    // Each text is wrong in one way, and the reason must appear in the warning. The first is cut
    // off after its 13th character, which is the position reported. A width of 300 mm is more than
    // A4 has in either orientation.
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
        // A file with a mistake changes nothing, not even in part: the layout that comes back
        // equals the built-in one.
        EXPECT_EQ(l.toJson(), layout().toJson()) << c.text;
        EXPECT_TRUE(warning.startsWith(QStringLiteral("报表格式文件 测试报表.json 有误（"))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QString::fromUtf8(c.reason))) << warning.toStdString();
        EXPECT_TRUE(warning.endsWith(QStringLiteral("已使用系统内置格式")));
    }
    // A sound file naming a field the table lacks: found when bound, and the built-in one prints.
    write(R"({"columns": [{"field": "单价"}]})");
    // The file passes its own checks, since a layout alone cannot tell which fields a table has.
    const Table t = sample(2);
    QString warning, error;
    // Binding fails with the amended layout, so the report is made with the built-in one. The
    // caller gets a usable report and the reason as a warning, not as an error.
    auto r = makeReport(layout(), dir.path(), t, {}, {}, &warning, &error);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->layout().columns.size(), 3u);
    EXPECT_TRUE(warning.contains(QStringLiteral("单价"))) << warning.toStdString();
}

TEST(Pdf, ChineseTextIsExtractableAndPagesComplete) {
    QTemporaryDir dir;
    // 120 lines give the codes 0100000 to 0100029, so the last code must be found on the last
    // page.
    const Table t = sample(120);
    Layout l = layout();
    l.group.field = QStringLiteral("材料编号");
    l.group.footer = QStringLiteral("本月小计");
    Report r(l, t);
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
        EXPECT_TRUE(first.contains(QString::fromUtf8(word).remove(QLatin1Char(' ')))) << word << "\n"
                                                                                      << first.toStdString();
    const QString last = pdfText(path, r.pageCount());
    // The same number fills both places, as on the last sheet the page number equals the page
    // count.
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
    // The target is the folder itself, which exists but cannot be written as a file.
    EXPECT_FALSE(writePdf(r, dir.path(), &e));
    EXPECT_TRUE(e.contains(QStringLiteral("这是一个文件夹")));

    const QString kept = dir.filePath(QStringLiteral("kept.pdf"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // kept.pdf itself stays writable; what is taken away is the right to create, rename or delete
    // entries in its folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool wrote = writePdf(r, kept, &e);
    // Put back before the checks, so that the temporary folder can be deleted even if one of them
    // ends the test.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (getuid() != 0) { // root writes anywhere
        EXPECT_FALSE(wrote);
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
    }
}

TEST(Printer, APrinterThatCannotStartIsSaid) {
    const Table t = sample(3);
    Report r(layout(), t);
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    // A printer with PDF output needs no device, and a path in a folder that does not exist makes
    // its start fail.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/x.pdf"));
    EXPECT_FALSE(printTo(r, printer, &e));
    EXPECT_EQ(e, QStringLiteral("无法写入 PDF 文件 /nonexistent-folder/x.pdf：文件夹不存在"));

    // A printer that works gets every page, on A4 in the layout's orientation.
    QTemporaryDir dir;
    printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
    // The same printer is used again after its failure, now with a path it can write.
    Layout wide = layout();
    wide.landscape = true;
    Report w(wide, t);
    ASSERT_TRUE(w.prepare(&e));
    ASSERT_TRUE(printTo(w, printer, &e)) << e.toStdString();
    // The orientation was never set on the printer here, so it must have come from the layout by
    // way of printTo.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(pdfText(dir.filePath(QStringLiteral("p.pdf"))).contains(QStringLiteral("0100000")));
}

TEST(Render, APageDrawsItsLinesAndRules) {
    // Drawn on an image, as the preview does: the ruled band and some ink in the lines.
    const Table t = sample(5);
    Layout l = layout();
    l.rowsPerPage = 10;
    Report r(l, t);
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    const double dpi = 72;
    // An A4 sheet in pixels: 210 / 25.4 * 72 gives 595 across and 297 / 25.4 * 72 gives 841 down.
    QImage img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in its own block, so that it has finished with the image before pixels
        // are read.
        QPainter p(&img);
        PageRenderer pr(r, dpi);
        pr.draw(p, 0);
        // The characters are gathered while drawing; 月 comes from the 本月合计 of the lines.
        EXPECT_TRUE(pr.usedCharacters().contains(U'月'));
    }
    // The band's bottom rule lies under the tenth (blank) line.
    const int x = int(105 / 25.4 * dpi); // mid-page, inside the band
    // Eleven rows below the top of the body: the heading and ten lines. The table has five lines,
    // so the other five are ruled but blank.
    const double bottomMm = r.bodyTop() + l.rowHeight * 11;
    int dark = 0;
    // Two pixels either way allow for the rounding of millimetres to pixels and for the thickness
    // of the rule.
    for (int dy = -2; dy <= 2; ++dy)
        if (qGray(img.pixel(x, int(bottomMm / 25.4 * dpi) + dy)) < 128) ++dark;
    EXPECT_GT(dark, 0);
}

// A cell too narrow for its text: smaller first, then on two lines, and cut (marked) only past that.
TEST(Render, TextTooWideForItsCellIsFittedNeverCutSilently) {
    Table t({{QStringLiteral("规格"), FieldType::Char, 60, 0}});
    QString e;
    // From a text that fits as it is, through one that only needs a smaller size and one that also
    // needs a second line, to one that is too long even so.
    const struct {
        const char* text;
        double width; // mm
        int lines;
        bool shrunk, cut;
    } cases[] = {
        {"Φ20", 20, 1, false, false},
        {"HRB400 Φ16", 20, 1, true, false},
        {"HRB400E Φ25 L=12m 热轧带肋", 20, 2, true, false},
        {"热轧带肋钢筋热轧带肋钢筋热轧带肋钢筋热轧带肋钢筋热轧带肋钢筋", 20, 2, true, true},
    };
    for (const auto& c : cases) t.setText(t.appendBlank(), 0, QString::fromUtf8(c.text), &e);
    Layout l;
    l.name = QStringLiteral("规格表");
    l.columns = {Column{QStringLiteral("规格"), QStringLiteral("规格"), 20}};
    Report r(l, t);
    ASSERT_TRUE(r.prepare(&e));
    const double dpi = 300;
    // At 300 dpi the 20 mm column is about 236 pixels wide.
    auto px = [&](double mm) { return mm * dpi / 25.4; };
    PageRenderer pr(r, dpi);
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Asks for the fit directly, without drawing: column 0, with the height of one row for all
        // the lines of the text.
        const PageRenderer::Fit f = pr.fit(0, text, px(c.width), px(l.rowHeight));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(f.lines.size(), c.lines) << f.lines.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(f.scale < 1, c.shrunk);
        // The scale is relative to the layout's font size, so this stands for a smallest size of
        // 6. Past that the text goes on two lines or is cut.
        EXPECT_GE(f.scale, 6.0 / l.fontSize - 1e-9) << "never below the floor";
        EXPECT_EQ(f.cut, c.cut);
        const QString joined = f.lines.join(QString());
        if (c.cut) {
            EXPECT_TRUE(joined.endsWith(QStringLiteral("…")));
            // Without the mark, which is one character, what is left must be the beginning of the
            // text: a cut takes from the end only.
            EXPECT_TRUE(text.startsWith(joined.chopped(1)));
        } else {
            // A line break may take the place of a blank, so blanks do not count.
            EXPECT_EQ(QString(joined).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
        }
    }
    // On paper the whole specification reads back.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("规格.pdf"));
    ASSERT_TRUE(writePdf(r, path, &e)) << e.toStdString();
    const QString text = pdfText(path);
    // The narrowed text is still text in the PDF, complete and in order, and the cut one shows its
    // mark there too.
    EXPECT_TRUE(text.contains(QStringLiteral("HRB400Φ16"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("…")));
}

// A report of six pages, each saying its number.
Report sixPages(const Table& t) {
    Layout l = layout();
    l.rowsPerPage = 2;
    Report r(l, t);
    QString e;
    EXPECT_TRUE(r.prepare(&e));
    return r;
}

// The page numbers a PDF shows, one per sheet in order.
std::vector<int> pagesShown(const QString& path) {
    std::vector<int> out;
    // Written without blanks, because pdfText has removed them.
    static const QRegularExpression number(QStringLiteral("第(\\d+)页共"));
    for (const QString& sheet : pdfText(path).split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
        const auto m = number.match(sheet);
        if (m.hasMatch()) out.push_back(m.captured(1).toInt());
    }
    return out;
}

TEST(Printer, ThePageRangeCopiesAndCollationAreHonoured) {
    const Table t = sample(12);
    Report r = sixPages(t);
    ASSERT_EQ(r.pageCount(), 6);
    QTemporaryDir dir;
    // from 0 leaves the range unset, so the whole report prints. Pages 5 to 9 of six are clipped
    // to 5 and 6. Two copies of pages 2 and 3 come as 2 3 2 3 when collated and as 2 2 3 3 when
    // not.
    const struct {
        int from, to, copies;
        bool collate;
        std::vector<int> sheets;
    } cases[] = {
        {0, 0, 1, true, {1, 2, 3, 4, 5, 6}}, {2, 3, 1, true, {2, 3}}, {2, 3, 2, true, {2, 3, 2, 3}},
        {2, 3, 2, false, {2, 2, 3, 3}},      {5, 9, 1, true, {5, 6}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new printer for each case, so that no range or copy count carries over from the one
        // before.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = dir.filePath(QStringLiteral("p%1.pdf").arg(++n));
        printer.setOutputFileName(path);
        if (c.from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(c.from, c.to);
        }
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        QString e;
        ASSERT_TRUE(printTo(r, printer, &e)) << e.toStdString();
        // Copies are found as sheets in the file itself.
        EXPECT_EQ(pagesShown(path), c.sheets) << c.from << "-" << c.to << " x" << c.copies;
    }
    // A range the report does not reach prints nothing and says so.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("none.pdf")));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(7, 8);
    QString e;
    EXPECT_FALSE(printTo(r, printer, &e));
    EXPECT_EQ(e, QStringLiteral("所选页码不在报表之内（共 6 页）"));
    // Refused without leaving an empty file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
}

// The pieces joined read and look as the same pages from one writer would.
TEST(Pdf, AJoinedFileReadsAndDrawsAsOneWritersPages) {
    const Table t = sample(360);
    Layout l = layout();
    l.rowsPerPage = 3;
    l.group.field = QStringLiteral("材料编号");
    l.group.footer = QStringLiteral("本月小计");
    Report r(l, t);
    r.setVariable(QStringLiteral("BT1"), QStringLiteral("2025 年 6 月 日报"));
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    // Long enough to be drawn in several pieces; a short report would not test the joining.
    ASSERT_GT(r.pageCount(), 100);
    QTemporaryDir dir;
    const QString joined = dir.filePath(QStringLiteral("joined.pdf")), one = dir.filePath(QStringLiteral("one.pdf"));
    ASSERT_TRUE(writePdf(r, joined, &e)) << e.toStdString();
    {
        // The yardstick: the same pages at the same resolution through a single writer, on A4
        // without margins.
        QPdfWriter w(one);
        w.setResolution(300);
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter p(&w);
        PageRenderer pr(r, 300);
        // The renderer passed in collects the fonts and characters used, which mendTextMap needs
        // afterwards.
        ASSERT_TRUE(drawAll(r, p, w, 300, &pr));
        // Ending the painter completes the PDF. mendTextMap works on the file by its path, so it
        // can only come after this.
        p.end();
        ASSERT_TRUE(mendTextMap(one, pr.fonts(), pr.usedCharacters(), &e)) << e.toStdString();
    }
    // Once in the order of the file's content and once as laid out on the page, since pieces could
    // differ in one and agree in the other.
    for (const bool layout : {false, true}) {
        QStringList args;
        if (layout) args << QStringLiteral("-layout");
        const auto a = test::run(QStringLiteral("pdftotext"), QStringList(args) << joined << QStringLiteral("-"));
        const auto b = test::run(QStringLiteral("pdftotext"), QStringList(args) << one << QStringLiteral("-"));
        ASSERT_EQ(a.code, 0);
        EXPECT_EQ(a.out, b.out);
    }
    // Draws one sheet as a picture. The name derives from that of the PDF, so the two files do not
    // overwrite each other's picture, and the image is loaded before the next call reuses the
    // name.
    auto sheet = [&](const QString& pdf, int page) {
        const QString png = pdf + QStringLiteral("-page");
        test::run(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                               QString::number(page), QStringLiteral("-r"), QStringLiteral("50"),
                                               QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
        return QImage(png + QStringLiteral(".png"));
    };
    for (const int page : {1, r.pageCount()}) {
        const QImage a = sheet(joined, page), b = sheet(one, page);
        // Two images that failed to load would compare equal, so the first must be a real one.
        ASSERT_FALSE(a.isNull());
        EXPECT_TRUE(a == b) << "sheet " << page;
    }
}

// A long print is drawn in pieces and joined: every sheet in order with its own lines and paper,
// and the text of the last sheets reads as right as the first's.
TEST(Pdf, ManySheetsOfSeveralReportsKeepTheirOrderPaperAndText) {
    const Table t = sample(600);
    Layout portrait = layout();
    portrait.rowsPerPage = 2;
    Layout wide = layout();
    wide.landscape = true;
    wide.rowsPerPage = 3;
    Report a(portrait, t), b(wide, t);
    QString e;
    for (Report* r : {&a, &b}) {
        r->setVariable(QStringLiteral("BT1"), QStringLiteral("2025 年 6 月 日报"));
        ASSERT_TRUE(r->prepare(&e));
    }
    // 600 lines at two and at three a page.
    ASSERT_EQ(a.pageCount(), 300);
    ASSERT_EQ(b.pageCount(), 200);
    // The second report last page first, each sheet twice.
    const std::vector<int> bPages = pageSequence(b.pageCount(), {}, 2, false, true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("长.pdf"));
    // An empty list of pages takes the whole report, in order.
    ASSERT_TRUE(writePdf({{&a, {}}, {&b, bPages}}, path, &e)) << e.toStdString();

    std::vector<int> expected;
    for (int p = 1; p <= 300; ++p) expected.push_back(p);
    // Two entries of each page, matching the sequence above.
    for (int p = 200; p >= 1; --p) expected.insert(expected.end(), 2, p);
    EXPECT_EQ(pagesShown(path), expected);

    // Each sheet shows its own lines: the code of its first line.
    const QStringList sheets = pdfText(path).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), 700);
    for (int i = 0; i < 700; ++i) {
        const int firstRow = i < 300 ? 2 * i : 3 * (expected[std::size_t(i)] - 1);
        const QString code = QStringLiteral("01%1").arg(firstRow / 4, 5, 10, QLatin1Char('0'));
        ASSERT_TRUE(sheets[i].contains(code)) << "sheet " << i + 1 << " lacks " << code.toStdString();
        ASSERT_TRUE(sheets[i].contains(QStringLiteral("2025年6月日报"))) << "sheet " << i + 1;
        for (const char16_t radical : {u'⽉', u'⽇', u'⻚'})
            ASSERT_FALSE(sheets[i].contains(QChar(radical))) << "sheet " << i + 1;
    }

    // Portrait paper, then landscape.
    const auto info = test::run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                            QStringLiteral("-l"), QStringLiteral("700"), path});
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    // Captures the sheet number, the width and the height from the line pdfinfo prints for each
    // sheet.
    static const QRegularExpression size(QStringLiteral("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+)"));
    int sized = 0;
    for (auto it = size.globalMatch(QString(info.out)); it.hasNext();) {
        const auto m = it.next();
        const bool landscape = m.captured(2).toDouble() > m.captured(3).toDouble();
        EXPECT_EQ(landscape, m.captured(1).toInt() > 300) << "sheet " << m.captured(1).toStdString();
        ++sized;
    }
    // Without this count the loop would pass even if the pattern matched nothing.
    EXPECT_EQ(sized, 700);

    // The last sheet draws: its rules and text leave ink.
    const QString png = dir.filePath(QStringLiteral("last"));
    const auto shot =
        test::run(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QStringLiteral("700"), QStringLiteral("-l"),
                                               QStringLiteral("700"), QStringLiteral("-r"), QStringLiteral("40"),
                                               QStringLiteral("-png"), QStringLiteral("-singlefile"), path, png});
    ASSERT_EQ(shot.code, 0) << shot.err.toStdString();
    const QImage img(png + QStringLiteral(".png"));
    ASSERT_FALSE(img.isNull());
    // The last sheet belongs to the second report, so its picture is wider than it is tall.
    EXPECT_GT(img.width(), img.height());
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) < 128;
    // More dark pixels than two lines across the full width, which a sheet with a lone thin rule
    // would not reach.
    EXPECT_GT(ink, img.width() * 2);
}

// The lines of a table handed out `size` at a time.
class PiecesOf : public RowSource {
public:
    PiecesOf(const Table& t, int size) : t_(t), size_(size) {}
    bool rewind(QString*) override {
        at_ = 0;
        return true;
    }
    // Empties the piece and fills it with the next lines; the last piece may be shorter: 900 lines
    // by 7 give 128 full pieces and one of 4. False means either the end or a failed zap, and only
    // the error text tells them apart.
    bool next(Table& piece, QString* error) override {
        if (!piece.zap(error) || at_ >= t_.rowCount()) return false;
        // Both counters move together: i limits the piece, and at_ keeps the place in the table
        // for the next call.
        for (int i = 0; i < size_ && at_ < t_.rowCount(); ++i, ++at_)
            piece.setRecord(piece.appendBlank(), t_.record(at_));
        return true;
    }

private:
    const Table& t_;
    int size_, at_ = 0;
};

// Lines that come in pieces print the same pages, page for page, as the same lines held whole:
// page breaks, group headers and subtotals across the parts' seams, the grand total, page numbers.
TEST(Pdf, LinesInPiecesPrintAsTheSameLinesHeldWhole) {
    Table t = sample(900);
    // One line marked as deleted, which both ways of printing have to treat alike.
    t.setDeleted(5, true);
    // Each case changes the built-in layout and sets the size of the pieces and the page offset.
    // The sizes are chosen so that seams fall inside groups and pages.
    const struct {
        const char* name;
        std::function<void(Layout&)> amend;
        int piece;
        int offset;
    } cases[] = {
        {"a group a page, headed and subtotalled, one line a piece",
         [](Layout& l) {
             // One line a piece, so each group of four is put together from four pieces.
             l.group = {QStringLiteral("材料编号"), 0, true, QStringLiteral("材料 {材料编号}"),
                        QStringLiteral("{材料编号}小计")};
             l.total = QStringLiteral("合计 {材料编号}");
         },
         1, 0},
        {"groups run on over page ends",
         [](Layout& l) {
             // Pieces of seven lines against groups of four and pages of five: the seams keep
             // shifting through both. The offset of 3 makes the first printed number 4.
             l.rowsPerPage = 5;
             l.group = {QStringLiteral("材料编号"), 6, false, QStringLiteral("材料 {材料编号}"),
                        QStringLiteral("{材料编号}小计")};
         },
         7, 3},
        {"no groups, a grand total",
         [](Layout& l) {
             // Fifty is not a multiple of three, so pieces end in the middle of a page.
             l.rowsPerPage = 3;
             l.total = QStringLiteral("总计");
         },
         50, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l = layout();
        c.amend(l);
        Report whole(l, t);
        // Declared before the streamed report that reads from it, so it is destroyed after it.
        PiecesOf source(t, c.piece);
        StreamedReport streamed(l, t, {}, source);
        whole.setPageOffset(c.offset);
        streamed.setPageOffset(c.offset);
        // The two reports are of different types, so each gets a small function and the loop gives
        // both the same title.
        for (auto set : {std::function<void(const QString&, const QString&)>(
                             [&](const QString&n, const QString&v) { whole.setVariable(n, v); }),
                         std::function<void(const QString&, const QString&)>(
                             [&](const QString&n, const QString&v) { streamed.setVariable(n, v); })})
            set(QStringLiteral("BT1"), QStringLiteral("2025 年 6 月 日报"));
        QString e;
        ASSERT_TRUE(whole.prepare(&e)) << e.toStdString();
        ASSERT_TRUE(streamed.prepare(&e)) << e.toStdString();
        ASSERT_GT(whole.pageCount(), 100); // several parts
        EXPECT_EQ(streamed.pageCount(), whole.pageCount());
        const QString a = dir.filePath(QStringLiteral("whole.pdf")), b = dir.filePath(QStringLiteral("streamed.pdf"));
        ASSERT_TRUE(writePdf(whole, a, &e)) << e.toStdString();
        ASSERT_TRUE(writePdf(streamed, b, &e)) << e.toStdString();
        const auto ta = test::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), a, QStringLiteral("-")});
        const auto tb = test::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), b, QStringLiteral("-")});
        ASSERT_EQ(tb.code, 0);
        // pdftotext ends every page with a form feed, so their number is the number of sheets.
        EXPECT_EQ(QString(tb.out).count(QLatin1Char('\f')), whole.pageCount());
        // Compared inside EXPECT_TRUE, so that a difference does not print hundreds of pages into
        // the log.
        EXPECT_TRUE(ta.out == tb.out);
        // The streamed report gives its title already filled; the whole one gives it by filling
        // the layout's title from the first page.
        EXPECT_EQ(streamed.title(), whole.fill(l.title, 0, whole.firstRowOn(0)));
    }
}

// A streamed report goes to a CUPS queue as the job's pages, with the title of its first page.
TEST(Printer, AStreamedReportGoesToTheQueueAsTheChosenPages) {
    const Table t = sample(300);
    Layout l = layout();
    l.rowsPerPage = 2;
    // 64 lines are 32 pages, so the chosen pages come from the first piece and from later ones.
    PiecesOf source(t, 64);
    StreamedReport r(l, t, {}, source);
    r.setVariable(QStringLiteral("BT1"), QStringLiteral("2025 年 6 月 日报"));
    QString e, to;
    ASSERT_TRUE(r.prepare(&e));
    ASSERT_EQ(r.pageCount(), 150);
    QString title;
    std::vector<int> pages;
    QStringList sheets;
    // queueSender gives access to the sender in use. The real one is kept so that it can be put
    // back.
    const QueueSender real = queueSender();
    // Takes the place of the queue and reads the PDF during the call, while it holds the path. It
    // captures local variables by reference and must not stay installed after the test.
    queueSender() = [&](const QString& pdf, const QString& t, const QueueJob&, QString*, QString*) {
        title = t;
        pages = pagesShown(pdf);
        sheets = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        return true;
    };
    QueueJob job;
    job.pages.addRange(2, 3);
    // Reaches past the last page and is clipped to 150: eleven pages here and two above make 13
    // sheets.
    job.pages.addRange(140, 200);
    const bool ok = printToQueue(r, job, &e, &to);
    QueueJob beyond;
    beyond.pages.addRange(151, 160);
    QString why;
    const bool refused = !printToQueue(r, beyond, &why, &to);
    queueSender() = real;
    ASSERT_TRUE(ok) << e.toStdString();
    EXPECT_EQ(title, QStringLiteral("2025 年 6 月 日报"));
    std::vector<int> expected{2, 3};
    for (int p = 140; p <= 150; ++p) expected.push_back(p);
    EXPECT_EQ(pages, expected);
    ASSERT_EQ(sheets.size(), 13);
    EXPECT_TRUE(sheets[0].contains(QStringLiteral("0100000"))) << sheets[0].toStdString(); // lines 3 and 4
    // Page 150 begins at line index 298, and 298 / 4 gives 74.
    EXPECT_TRUE(sheets[12].contains(QStringLiteral("0100074"))) << sheets[12].toStdString();
    EXPECT_TRUE(refused);
    EXPECT_EQ(why, QStringLiteral("所选页码不在报表之内（共 150 页）"));
}

// A source that fails midway is said, and no file is left.
TEST(Pdf, LinesThatCannotBeMadeLeaveNoFile) {
    // Hands out the first 20 lines of its table again and again, 40 pieces in all, so the table
    // must have at least that many. Counting from 0, the call numbered failAt fails.
    class Failing : public RowSource {
    public:
        const Table& t;
        // Starts at a number no pass reaches, so the source works until the test sets another.
        int calls = 0, failAt = 1 << 30;
        explicit Failing(const Table& table) : t(table) {}
        // Resetting the count lets each pass run in full; without it a second pass would find the
        // source already at its end.
        bool rewind(QString*) override {
            calls = 0;
            return true;
        }
        bool next(Table& piece, QString* error) override {
            piece.zap(error);
            if (calls++ == failAt) {
                *error = QStringLiteral("明细帐无法读取");
                return false;
            }
            // The count has been raised above, so calls 1 to 40 deliver and the 41st ends the
            // pass.
            if (calls > 40) return false;
            for (int i = 0; i < 20; ++i) piece.setRecord(piece.appendBlank(), t.record(i));
            return true;
        }
    };
    const Table t = sample(20);
    Layout l = layout();
    l.rowsPerPage = 2;
    Failing source(t);
    StreamedReport r(l, t, {}, source);
    QString e;
    // Counting the pages takes a full pass: 40 pieces of 20 lines make 800 lines, or 400 pages at
    // two a page.
    ASSERT_TRUE(r.prepare(&e));
    EXPECT_EQ(r.pageCount(), 400);
    source.failAt = 30; // the pass that draws fails
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    EXPECT_FALSE(writePdf(r, path, &e));
    EXPECT_TRUE(e.contains(QStringLiteral("明细帐无法读取"))) << e.toStdString();
    // Hidden files are listed too, so that a temporary file left under a dotted name would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// 月 日 页 share their glyphs with radicals (⽉ ⽇ ⻚): whichever way a report is printed, the
// text taken from the PDF is the characters printed.
TEST(Printer, TextFromEveryPrintedPdfIsTheCharactersPrinted) {
    const Table t = sample(12);
    Report r = sixPages(t);
    // Set after sixPages has prepared the report, and it must still reach the printed pages.
    r.setVariable(QStringLiteral("BT1"), QStringLiteral("2025 年 6 月 日报"));
    QTemporaryDir dir;
    // The title must be there in its ordinary characters, and none of the three radicals anywhere
    // in the text.
    auto readsRight = [](const QString& text) {
        EXPECT_TRUE(text.contains(QStringLiteral("2025年6月日报"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("页")));
        for (const char16_t radical : {u'⽉', u'⽇', u'⻚'})
            EXPECT_FALSE(text.contains(QChar(radical))) << text.toStdString();
    };
    {
        // The printer dialog's print to file.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("file.pdf")));
        QString e;
        ASSERT_TRUE(printTo(r, printer, &e)) << e.toStdString();
        readsRight(pdfText(dir.filePath(QStringLiteral("file.pdf"))));
    }
    {
        // A CUPS queue gets the chosen pages once each; its copies are the queue's to make.
        struct Sent {
            QString title;
            QueueJob job;
            QString text;
            std::vector<int> pages;
        } sent;
        const QueueSender real = queueSender();
        queueSender() = [&](const QString& pdf, const QString& title, const QueueJob& job, QString*, QString* to) {
            sent = {title, job, pdfText(pdf), pagesShown(pdf)};
            // The name of the queue is reported through this pointer and must come out of
            // printToQueue unchanged.
            if (to) *to = QStringLiteral("办公室");
            return true;
        };
        QueueJob job;
        job.queue = QStringLiteral("办公室");
        job.pages = QPageRanges();
        job.pages.addRange(2, 3);
        // Three copies are asked for, yet the PDF holds pages 2 and 3 once: the count and the
        // collation go along in the job. Copies made in the file as well would be multiplied by
        // the queue.
        job.copies = 3;
        job.collate = false;
        job.options = QStringList{QStringLiteral("sides"), QStringLiteral("two-sided-long-edge")};
        QString e, to;
        const bool ok = printToQueue(r, job, &e, &to);
        queueSender() = real;
        ASSERT_TRUE(ok) << e.toStdString();
        EXPECT_EQ(to, QStringLiteral("办公室"));
        EXPECT_EQ(sent.title, QStringLiteral("2025 年 6 月 日报"));
        EXPECT_EQ(sent.pages, (std::vector<int>{2, 3}));
        EXPECT_EQ(sent.job.copies, 3);
        EXPECT_FALSE(sent.job.collate);
        EXPECT_EQ(sent.job.options, job.options);
        readsRight(sent.text);
    }
}

TEST(Pdf, AFileTakesThePermissionsTheUmaskLeaves) {
    QTemporaryDir dir;
    const Table t = sample(3);
    Report r(layout(), t);
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    // umask can only be read by setting it, so the value it replaces is kept to be put back after
    // the loop.
    const mode_t before = ::umask(077);
    // The mode is 0666 without the bits of the mask: 027 takes away group write and all rights of
    // others, which leaves 0640. A file created for its owner alone and left that way would pass
    // only the first case.
    const struct { mode_t mask, mode; } cases[] = {{077, 0600}, {027, 0640}, {022, 0644}};
    for (const auto& c : cases) {
        ::umask(c.mask);
        // The mask in octal gives each case a new file (m77, m27, m22), so no mode is carried over
        // from an existing one.
        const QString path = dir.filePath(QStringLiteral("m%1.pdf").arg(c.mask, 0, 8));
        EXPECT_TRUE(writePdf(r, path, &e)) << e.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Masks off the file type bits that st_mode also holds.
        EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << std::oct << c.mask;
    }
    ::umask(before);
}

TEST(Pdf, AFullDiskIsSaidAsSuchAndLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    // A file system of 96 KB is filled by a modest report. Mounting needs rights an ordinary user
    // lacks, and the test is then skipped.
    if (test::run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                            QStringLiteral("size=96k"), QStringLiteral("tmpfs"), small})
            .code != 0)
        GTEST_SKIP() << "a small disk needs a tmpfs mount (root)";
    const Table t = sample(3000);
    Report r(layout(), t);
    QString e;
    ASSERT_TRUE(r.prepare(&e));
    const bool wrote = writePdf(r, QDir(small).filePath(QStringLiteral("满.pdf")), &e);
    // Listed while the disk is still mounted, because unmounting a tmpfs discards its files.
    const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
    test::run(QStringLiteral("umount"), {small});
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(e.contains(QStringLiteral("磁盘空间不足"))) << e.toStdString();
    // The cause must be given, not the general message that drawing was interrupted.
    EXPECT_FALSE(e.contains(QStringLiteral("绘制中断")));
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// Has its own main because drawing text with QPainter needs a QGuiApplication, which must exist
// before the tests run and outlive them.
int main(int argc, char** argv) {
    // Set before the application is created, as Qt chooses its platform plugin then. With
    // offscreen the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

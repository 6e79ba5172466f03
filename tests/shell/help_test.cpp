// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled manual as the build makes it, read back through chmlib; the viewer; the
// help bar's missing-file message; putting the manual into an application folder.

#include "fixture.h"

#include "platform/help/chmfile.h"
#include "platform/help/helpviewer.h"
#include "shell/help.h"
#include "support/driver.h"
#include "support/process.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <map>

using namespace tess;

namespace {

// The build puts the manual beside the program: <build>/help/tessa.chm.
QString builtManual() {
    // TESS_BINARY is the program's path, set at compile time. The help folder is a sibling of the
    // program's folder, so /b/bin/prog gives /b/bin/../help/tessa.chm.
    return QFileInfo(QStringLiteral(TESS_BINARY)).dir().absoluteFilePath(QStringLiteral("../help/tessa.chm"));
}

QString titleOf(const QString& html) {
    // The dot does not match a line break, so the title has to stand on one line. Without a match
    // captured(1) is empty and the comparison with the entry's name fails.
    static const QRegularExpression re(QStringLiteral("<title>(.*)</title>"));
    return re.match(html).captured(1);
}

TEST(Manual, EveryContentsEntryOpensItsPageWithTheChineseTextIntact) {
    QString error;
    auto chm = help::ChmFile::open(builtManual(), &error);
    ASSERT_TRUE(chm) << error.toStdString();
    EXPECT_EQ(chm->title(), QStringLiteral("Tessaline 使用说明"));
    EXPECT_EQ(chm->startPage(), QStringLiteral("index.html"));

    const auto toc = chm->contents();
    ASSERT_EQ(toc.size(), 1u);
    EXPECT_EQ(toc[0].name, QStringLiteral("使用说明"));
    ASSERT_GE(toc[0].children.size(), 8u);
    QStringList names;
    for (const auto& e : toc[0].children) {
        names << e.name;
        const auto bytes = chm->read(e.local);
        ASSERT_TRUE(bytes) << e.local.toStdString();
        // The page is the one the contents promise, and its text came through unchanged.
        const QString html = help::decodeHtml(*bytes);
        EXPECT_EQ(titleOf(html), e.name) << e.local.toStdString();
        // The page is stored in GBK, the file's code page, and says so.
        QFile source(QStringLiteral(TESS_SOURCE_DIR "/manual/") + e.local);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QString expected = QString::fromUtf8(source.readAll());
        expected.replace(QStringLiteral("charset=utf-8"), QStringLiteral("charset=gbk"));
        EXPECT_EQ(html, expected) << e.local.toStdString();
        EXPECT_FALSE(bytes->contains(e.name.toUtf8())) << e.local.toStdString() << " not in GBK";
    }
    for (const char* topic : {"启动、首次使用与登录", "操作员管理", "每月的工作流程", "输入料单",
                              "登帐、统计汇总与消耗报表", "查询、打印与导出"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(topic))) << topic;
    EXPECT_FALSE(chm->read(QStringLiteral("no-such-page.html")));

    // Other viewers read the contents and the title in the file's code page (936), and find
    // the full-text index.
    const auto hhc = chm->read(chm->contentsFile());
    ASSERT_TRUE(hhc);
    // "操作员管理" in GBK.
    EXPECT_TRUE(hhc->contains("\xb2\xd9\xd7\xf7\xd4\xb1\xb9\xdc\xc0\xed")) << "contents not in GBK";
    EXPECT_FALSE(hhc->contains(QStringLiteral("操作员管理").toUtf8()));
    EXPECT_TRUE(chm->read(QStringLiteral("/$FIftiMain"))) << "no full-text index";
}

// What another CHM reader (python's chmlib binding) finds: the title, the keyword index with its
// entries and the titles of full-text search results, all in GBK, the file's code page 936.
TEST(Manual, AnotherReaderFindsTheIndexAndGbkTitles) {
    const char* script = R"py(
import sys
from chm import chm
f = chm.CHMFile()
if not f.LoadCHM(sys.argv[1]): sys.exit('cannot open')
print('lcid', f.GetLCID()[0].decode())
print('title', f.title.decode('gbk'))
print('index', f.index.decode())
ok, ui = f.ResolveObject(f.index)
size, data = f.RetrieveObject(ui)
import re
for name in re.findall(rb'<param name="Name" value="([^"]*)">', data): print('entry', name.decode('gbk'))
for word in sys.argv[2:]:
    partial, hits = f.Search(word.encode('gbk'), 0, 0)
    for title, url in sorted(hits.items(), key=lambda h: h[1]): print('hit', word, url.decode(), title.decode('gbk'))
)py";
    // Words of the pages, and which pages hold them, from the manual's sources.
    const QStringList words{QStringLiteral("tessaline"), QStringLiteral("试算平衡"), QStringLiteral("料单"),
                            QStringLiteral("自定义条件"), QStringLiteral("操作员")};
    const test::Outcome o =
        test::run(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-c"), QString::fromUtf8(script), builtManual()} + words);
    ASSERT_EQ(o.code, 0) << o.err.toStdString() << "(python3-chm is installed by scripts/install-deps)";
    const QStringList lines = o.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("lcid cp936"))) << o.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("title Tessaline 使用说明"))) << o.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("index /index.hhk"))) << o.out.toStdString();
    const QStringList entries = lines.filter(QRegularExpression(QStringLiteral("^entry ")));
    EXPECT_GE(entries.size(), 20) << o.out.toStdString();
    for (const char* keyword : {"输入料单", "试算平衡", "登帐处理", "自定义条件", "备份"})
        EXPECT_TRUE(entries.contains(QStringLiteral("entry ") + QString::fromUtf8(keyword))) << keyword;

    // Each word finds exactly the pages whose text holds it, each result named as the contents
    // name its page.
    QString error;
    auto chm = help::ChmFile::open(builtManual(), &error);
    ASSERT_TRUE(chm) << error.toStdString();
    const auto toc = chm->contents();
    ASSERT_EQ(toc.size(), 1u);
    std::map<QString, QString> names;
    for (const auto& e : toc[0].children) names[e.local] = e.name;
    names[toc[0].local] = toc[0].name;
    for (const QString& word : words) {
        QStringList expected;
        for (const auto& [page, name] : names) {
            QFile source(QStringLiteral(TESS_SOURCE_DIR "/manual/") + page);
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            if (help::plainText(QString::fromUtf8(source.readAll())).contains(word, Qt::CaseInsensitive))
                expected << QStringLiteral("hit %1 %2 %3").arg(word, page, name);
        }
        EXPECT_FALSE(expected.isEmpty()) << word.toStdString();
        const QStringList found = lines.filter(QRegularExpression(QStringLiteral("^hit %1 ").arg(word)));
        EXPECT_EQ(found, expected) << word.toStdString() << "\n" << o.out.toStdString();
    }
}

// Every entry of the keyword index leads to a page of the manual.
TEST(Manual, EveryIndexEntryOpensAPage) {
    QString error;
    auto chm = help::ChmFile::open(builtManual(), &error);
    ASSERT_TRUE(chm) << error.toStdString();
    const auto hhk = chm->read(QStringLiteral("/index.hhk"));
    ASSERT_TRUE(hhk) << "no index in the file";
    const auto entries = help::parseSitemap(help::decodeHtml(*hhk));
    EXPECT_GE(entries.size(), 20u);
    for (const auto& e : entries)
        EXPECT_TRUE(chm->read(e.local)) << e.name.toStdString() << " -> " << e.local.toStdString();
}

TEST(Manual, SearchFindsThePagesHoldingEveryWordInContentsOrder) {
    QString error;
    auto chm = help::ChmFile::open(builtManual(), &error);
    ASSERT_TRUE(chm) << error.toStdString();
    const auto hits = chm->search(QStringLiteral("注册操作员"));
    ASSERT_FALSE(hits.empty());
    // Only the first hit is pinned down, so other pages may mention the word as long as they come
    // later.
    EXPECT_EQ(hits.front().local, QStringLiteral("operators.html"));
    EXPECT_EQ(hits.front().title, QStringLiteral("操作员管理"));
    EXPECT_TRUE(hits.front().excerpt.contains(QStringLiteral("注册操作员")));
    // Every word must be on the page; markup is no text.
    EXPECT_TRUE(chm->search(QStringLiteral("注册操作员 没有这个词语")).empty());
    // The word is expected only inside tags, so a hit would mean that markup had been indexed as
    // text.
    EXPECT_TRUE(chm->search(QStringLiteral("charset")).empty());
    // Without this rule a blank query would match every page, since no word would be missing from
    // any of them.
    EXPECT_TRUE(chm->search(QStringLiteral("   ")).empty());
}

TEST(Manual, SitemapParsing) {
    const QString hhc = QStringLiteral(
        "<HTML><BODY><OBJECT type=\"text/site properties\"><param name=\"X\" value=\"y\"></OBJECT>"
        "<UL>"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Local\" value=\"/a.html\"><param name=\"Name\" value=\"甲 "
        "&amp; 乙\"></OBJECT>"
        "<ul><li><object type='text/sitemap'><param name=Name value='子&#x4E00;'><param name=Local "
        "value=b.html#x></object></ul>"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"只有标题\"></OBJECT>"
        "</UL></BODY></HTML>");
    const auto toc = help::parseSitemap(hhc);
    ASSERT_EQ(toc.size(), 2u);
    EXPECT_EQ(toc[0].name, QStringLiteral("甲 & 乙"));
    EXPECT_EQ(toc[0].local, QStringLiteral("a.html"));
    ASSERT_EQ(toc[0].children.size(), 1u);
    EXPECT_EQ(toc[0].children[0].name, QStringLiteral("子一"));
    EXPECT_EQ(toc[0].children[0].local, QStringLiteral("b.html#x"));
    EXPECT_EQ(toc[1].name, QStringLiteral("只有标题"));
    EXPECT_TRUE(toc[1].local.isEmpty());
    EXPECT_TRUE(toc[1].children.empty());
}

TEST(Manual, ViewerShowsTheStartPageAndFollowsTheContents) {
    QString error;
    auto chm = help::ChmFile::open(builtManual(), &error);
    ASSERT_TRUE(chm) << error.toStdString();
    auto* viewer = new help::HelpViewer(std::move(chm));
    test::Driver d(viewer);
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("index.html"));
    EXPECT_TRUE(viewer->browser()->toPlainText().contains(QStringLiteral("Tessaline V6.0 使用说明")));
    QTreeWidget* tree = viewer->contentsTree();
    QTreeWidgetItem* slips = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("输入料单")) slips = *it;
    ASSERT_NE(slips, nullptr);
    emit tree->itemClicked(slips, 0);
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("slips.html"));
    EXPECT_TRUE(viewer->browser()->toPlainText().contains(QStringLiteral("调整材料差价")));
    // A link inside the page resolves against the page it is on.
    viewer->browser()->setSource(viewer->browser()->source().resolved(QUrl(QStringLiteral("operators.html"))));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("操作员管理"));
    EXPECT_TRUE(viewer->browser()->toPlainText().contains(QStringLiteral("注册操作员")));
    // The search tab lists the pages and opens one.
    viewer->searchBox()->setText(QStringLiteral("注册操作员"));
    QTest::keyClick(viewer->searchBox(), Qt::Key_Return);
    ASSERT_GE(viewer->searchResults()->count(), 1);
    EXPECT_EQ(viewer->searchResults()->item(0)->text(), QStringLiteral("操作员管理"));
    emit viewer->searchResults()->itemActivated(viewer->searchResults()->item(0));
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("operators.html"));
    viewer->search(QStringLiteral("没有这个词语"));
    ASSERT_EQ(viewer->searchResults()->count(), 1);
    EXPECT_EQ(viewer->searchResults()->item(0)->text(), QStringLiteral("没有找到包含这些字词的页面"));
    viewer->close();
}

// Esc closes the help window wherever the cursor is in it: the contents, the page, the search box.
TEST(Manual, EscClosesTheViewerFromEachOfItsParts) {
    for (int part = 0; part < 3; ++part) {
        QString error;
        auto chm = help::ChmFile::open(builtManual(), &error);
        ASSERT_TRUE(chm) << error.toStdString();
        QPointer<help::HelpViewer> viewer = new help::HelpViewer(std::move(chm));
        test::Driver d(viewer);
        QWidget* in[] = {viewer->contentsTree(), viewer->browser(), viewer->searchBox()};
        if (part == 2) viewer->findChild<QTabWidget*>(QStringLiteral("helpTabs"))->setCurrentIndex(1);
        in[part]->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), in[part]) << part;
        d.key(Qt::Key_Escape);
        test::processEvents();
        EXPECT_FALSE(viewer) << part; // closed, and gone with it
        if (viewer) viewer->close();
    }
}

using HelpBar = tess::testing::ShellFixture;

TEST_F(HelpBar, MissingFileIsSaidAndInstallingPutsTheManualInPlaceOnce) {
    {
        test::Driver d(nullptr);
        EXPECT_EQ(shell::showHelp(dir_), nullptr);
        EXPECT_EQ(d.messageTexts(), QStringList{QStringLiteral("帮助文件不存在")});
    }
    QString error;
    EXPECT_FALSE(shell::installHelpFileFrom(dir_, QStringLiteral("/no/such/tessa.chm"), &error));
    ASSERT_TRUE(shell::installHelpFileFrom(dir_, builtManual(), &error)) << error.toStdString();
    const QString placed = QDir(dir_.help()).filePath(QStringLiteral("tessa.chm"));
    ASSERT_TRUE(QFileInfo::exists(placed));

    // A help file the folder already has (any letter case) is left as it is.
    QFile::remove(placed);
    const QString own = QDir(dir_.help()).filePath(QStringLiteral("TESSA.CHM"));
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ours");
    f.close();
    ASSERT_TRUE(shell::installHelpFileFrom(dir_, builtManual(), &error));
    EXPECT_FALSE(QFileInfo::exists(placed));
    EXPECT_EQ(QFileInfo(own).size(), 4);

    // An older copy is replaced when the program ships a newer manual.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QFileInfo(builtManual()).lastModified().addDays(-1), QFileDevice::FileModificationTime));
    f.close();
    ASSERT_TRUE(shell::installHelpFileFrom(dir_, builtManual(), &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(own).size(), QFileInfo(builtManual()).size());

    QFile::remove(own);
    ASSERT_TRUE(shell::installHelpFileFrom(dir_, builtManual(), &error));
    test::Driver d(nullptr);
    auto* viewer = shell::showHelp(dir_);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(d.messageTexts().isEmpty());
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("index.html"));
    EXPECT_EQ(shell::showHelp(dir_), viewer); // one viewer at a time
    viewer->close();
}

} // namespace

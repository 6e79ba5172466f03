// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/help/helpviewer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tess::help {

namespace {
// Shows a compiled help file in a window, with a contents tree and a word search on the left and
// the page on the right. Tree rows and search hits carry their page path under kLocalRole; picking
// one passes it through showPage and pageUrl to the browser as a chm: URL. The browser then asks
// loadResource for the page and for the style sheets and pictures it names, and these are read
// from the ChmFile. Changes of page come back through selectInTree, so the tree also follows links
// and the back and forward buttons.
constexpr int kLocalRole = Qt::UserRole + 1;
}

ChmBrowser::ChmBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("helpPage"));
    // Links clicked in a page are followed in this browser; with external links off, a web address
    // is not handed to the desktop.
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

// Splits at the first '#', because setPath would take the mark as part of the file name:
// "slips.html#a" becomes path /slips.html with fragment a. The leading slash makes the path
// absolute, so that relative links resolve against the page's folder.
QUrl ChmBrowser::pageUrl(const QString& local) {
    QString path = local;
    QString fragment;
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0) {
        fragment = path.mid(hash + 1);
        path.truncate(hash);
    }
    QUrl url;
    url.setScheme(QStringLiteral("chm"));
    url.setPath(path.startsWith(u'/') ? path : QLatin1Char('/') + path);
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url;
}

QVariant ChmBrowser::loadResource(int type, const QUrl& name) {
    QUrl url = name;
    // A page names its pictures and links relative to itself: "img/a.png" on chm:/guide/x.html
    // becomes chm:/guide/img/a.png.
    if (url.isRelative()) url = source().resolved(url);
    // With no file set, or for another scheme, the base class gets the name as it came, not the
    // resolved one.
    if (!file_ || url.scheme() != QLatin1String("chm")) return QTextBrowser::loadResource(type, name);
    const auto bytes = file_->read(url.path());
    if (!bytes) return {};
    // HTML goes out as decoded text, so the charset declared in the page decides; raw bytes would
    // leave the decoding to Qt. Style sheets are always read as UTF-8.
    if (type == QTextDocument::HtmlResource) return decodeHtml(*bytes);
    if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(*bytes);
    if (type == QTextDocument::ImageResource) return QImage::fromData(*bytes);
    return *bytes;
}

// Takes ownership of the file, which must not be null: its title, contents and start page are read
// here.
HelpViewer::HelpViewer(std::unique_ptr<ChmFile> file, QWidget* parent) : QWidget(parent), file_(std::move(file)) {
    setObjectName(QStringLiteral("helpViewer"));
    setWindowTitle(file_->title().isEmpty() ? QStringLiteral("使用说明") : file_->title());
    // Closing deletes the viewer, so it must be created with new, and pointers to it end with the
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    // Esc closes the help, as it closes any reading window.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName(QStringLiteral("closeHelp"));
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    auto button = [this, bar](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    home_ = button("helpHome", QStringLiteral("首页"));
    back_ = button("helpBack", QStringLiteral("后退"));
    forward_ = button("helpForward", QStringLiteral("前进"));
    bar->addStretch();
    layout->addLayout(bar);

    auto* split = new QSplitter(this);
    split->setObjectName(QStringLiteral("helpSplitter"));
    tabs_ = new QTabWidget(split);
    tabs_->setObjectName(QStringLiteral("helpTabs"));
    tree_ = new QTreeWidget(tabs_);
    tree_->setObjectName(QStringLiteral("helpContents"));
    tree_->setHeaderLabel(QStringLiteral("目录"));
    tree_->header()->setVisible(true);
    tabs_->addTab(tree_, QStringLiteral("目录"));

    auto* searchPage = new QWidget(tabs_);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    auto* searchRow = new QHBoxLayout;
    searchBox_ = new QLineEdit(searchPage);
    searchBox_->setObjectName(QStringLiteral("helpSearch"));
    searchBox_->setPlaceholderText(QStringLiteral("输入要查找的字词"));
    auto* go = new QPushButton(QStringLiteral("查找"), searchPage);
    go->setObjectName(QStringLiteral("helpSearchButton"));
    // In a dialog an auto-default button also answers Enter, and the search could run twice, since
    // returnPressed already starts it.
    go->setAutoDefault(false);
    searchRow->addWidget(searchBox_, 1);
    searchRow->addWidget(go);
    searchLayout->addLayout(searchRow);
    results_ = new QListWidget(searchPage);
    results_->setObjectName(QStringLiteral("helpResults"));
    searchLayout->addWidget(results_, 1);
    tabs_->addTab(searchPage, QStringLiteral("搜索"));
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { search(searchBox_->text()); });
    connect(go, &QPushButton::clicked, this, [this] { search(searchBox_->text()); });
    // The "nothing found" row carries no path, so it opens nothing.
    auto openHit = [this](QListWidgetItem* item) {
        const QString local = item->data(kLocalRole).toString();
        if (!local.isEmpty()) showPage(local);
    };
    connect(results_, &QListWidget::itemActivated, this, openHit);
    connect(results_, &QListWidget::itemClicked, this, openHit);

    browser_ = new ChmBrowser(split);
    browser_->setFile(file_.get());
    split->addWidget(tabs_);
    split->addWidget(browser_);
    // Only the page pane stretches, so a wider window gives its extra width to the page.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 600});
    layout->addWidget(split, 1);

    fillTree(nullptr, file_->contents());
    tree_->expandAll();

    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(home_, &QToolButton::clicked, this, [this] { showPage(start_); });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    // source() still names the old page while this signal runs: go by the new one.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { selectInTree(url); });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, kLocalRole).toString();
        if (!local.isEmpty()) showPage(local);
    });
    // currentPage() has no fragment, so a row for "slips.html#a" never equals it and a click still
    // jumps to the anchor.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, kLocalRole).toString();
        if (!local.isEmpty() && local != currentPage()) showPage(local);
    });

    // Comes after the tree is filled and the signals are connected, so that the first page already
    // selects its row.
    start_ = file_->startPage();
    if (!start_.isEmpty()) showPage(start_);
    resize(900, 640);
}

HelpViewer::~HelpViewer() = default;

void HelpViewer::search(const QString& words) {
    results_->clear();
    const auto hits = file_->search(words);
    if (hits.empty()) {
        auto* none = new QListWidgetItem(words.trimmed().isEmpty() ? QStringLiteral("请输入要查找的字词")
                                                                   : QStringLiteral("没有找到包含这些字词的页面"),
                                         results_);
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    for (const SearchHit& h : hits) {
        auto* item = new QListWidgetItem(h.title, results_);
        item->setData(kLocalRole, h.local);
        item->setToolTip(h.excerpt);
    }
    // Marks the first hit without opening it; only a click or an activation does that.
    results_->setCurrentRow(0);
}

// Adds the entries depth first in their given order; a null parent puts them at the top level of
// the tree.
void HelpViewer::fillTree(QTreeWidgetItem* parent, const std::vector<TocEntry>& entries) {
    for (const auto& e : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, e.name);
        item->setData(0, kLocalRole, e.local);
        fillTree(item, e.children);
    }
}

void HelpViewer::showPage(const QString& local) { browser_->setSource(ChmBrowser::pageUrl(local)); }

QString HelpViewer::currentPage() const {
    const QUrl u = browser_->source();
    QString p = u.path();
    if (p.startsWith(u'/')) p = p.mid(1);
    return p;
}

// Compares paths without fragments, and the first matching row in tree order wins. A page that no
// row names leaves the current row as it is.
void HelpViewer::selectInTree(const QUrl& url) {
    QString page = url.path();
    if (page.startsWith(u'/')) page = page.mid(1);
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        QString local = (*it)->data(0, kLocalRole).toString();
        const qsizetype hash = local.indexOf(u'#');
        if (hash >= 0) local.truncate(hash);
        if (local == page) {
            // Keeps the tree from announcing a selection that the user did not make.
            QSignalBlocker block(tree_);
            tree_->setCurrentItem(*it);
            return;
        }
    }
}

} // namespace tess::help

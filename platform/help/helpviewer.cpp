#include "platform/help/helpviewer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tess::help {

namespace {
constexpr int kLocalRole = Qt::UserRole + 1;
}

ChmBrowser::ChmBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("helpPage"));
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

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
    if (url.isRelative()) url = source().resolved(url);
    if (!file_ || url.scheme() != QLatin1String("chm")) return QTextBrowser::loadResource(type, name);
    const auto bytes = file_->read(url.path());
    if (!bytes) return {};
    if (type == QTextDocument::HtmlResource) return decodeHtml(*bytes);
    if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(*bytes);
    if (type == QTextDocument::ImageResource) return QImage::fromData(*bytes);
    return *bytes;
}

HelpViewer::HelpViewer(std::unique_ptr<ChmFile> file, QWidget* parent) : QWidget(parent), file_(std::move(file)) {
    setObjectName(QStringLiteral("helpViewer"));
    setWindowTitle(file_->title().isEmpty() ? QStringLiteral("使用说明") : file_->title());
    setAttribute(Qt::WA_DeleteOnClose);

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
    tree_ = new QTreeWidget(split);
    tree_->setObjectName(QStringLiteral("helpContents"));
    tree_->setHeaderLabel(QStringLiteral("目录"));
    tree_->header()->setVisible(true);
    browser_ = new ChmBrowser(split);
    browser_->setFile(file_.get());
    split->addWidget(tree_);
    split->addWidget(browser_);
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
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, kLocalRole).toString();
        if (!local.isEmpty() && local != currentPage()) showPage(local);
    });

    start_ = file_->startPage();
    if (!start_.isEmpty()) showPage(start_);
    resize(900, 640);
}

HelpViewer::~HelpViewer() = default;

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

void HelpViewer::selectInTree(const QUrl& url) {
    QString page = url.path();
    if (page.startsWith(u'/')) page = page.mid(1);
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        QString local = (*it)->data(0, kLocalRole).toString();
        const qsizetype hash = local.indexOf(u'#');
        if (hash >= 0) local.truncate(hash);
        if (local == page) {
            QSignalBlocker block(tree_);
            tree_->setCurrentItem(*it);
            return;
        }
    }
}

} // namespace tess::help

#pragma once
// The help viewer: the contents of a compiled help file on the left, its pages on the right.

#include "platform/help/chmfile.h"

#include <QTextBrowser>
#include <QWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace tess::help {

// A text browser whose pages and pictures come out of a CHM (scheme "chm").
class ChmBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChmBrowser(QWidget* parent = nullptr);
    void setFile(const ChmFile* file) { file_ = file; }
    QVariant loadResource(int type, const QUrl& name) override;

    static QUrl pageUrl(const QString& local);

private:
    const ChmFile* file_ = nullptr;
};

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(std::unique_ptr<ChmFile> file, QWidget* parent = nullptr);
    ~HelpViewer() override;

    // Opens a page by its path inside the file ("index.html", "slips.html#a").
    void showPage(const QString& local);
    QString currentPage() const;
    const ChmFile& file() const { return *file_; }
    QTreeWidget* contentsTree() const { return tree_; }
    ChmBrowser* browser() const { return browser_; }

private:
    void fillTree(QTreeWidgetItem* parent, const std::vector<TocEntry>& entries);
    void selectInTree(const QUrl& url);

    std::unique_ptr<ChmFile> file_;
    QTreeWidget* tree_ = nullptr;
    ChmBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* home_ = nullptr;
    QString start_;
};

} // namespace tess::help

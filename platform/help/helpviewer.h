// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help viewer: the contents of a compiled help file on the left, its pages on the right.

#include "platform/help/chmfile.h"

#include <QTextBrowser>
#include <QWidget>

#include <memory>

class QLineEdit;
class QListWidget;
class QTabWidget;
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
    // The search tab: words typed in the box, Enter or "查找" lists the pages holding them all.
    QLineEdit* searchBox() const { return searchBox_; }
    QListWidget* searchResults() const { return results_; }
    void search(const QString& words);

private:
    void fillTree(QTreeWidgetItem* parent, const std::vector<TocEntry>& entries);
    void selectInTree(const QUrl& url);

    std::unique_ptr<ChmFile> file_;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QListWidget* results_ = nullptr;
    ChmBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* home_ = nullptr;
    QString start_;
};

} // namespace tess::help

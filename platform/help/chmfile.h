// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Read access to a compiled help file (CHM) through chmlib: its pages, its start page and
// its table of contents.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct chmFile;

namespace tess::help {

struct TocEntry {
    QString name;
    QString local; // page path inside the file, without a leading slash; may be empty
    std::vector<TocEntry> children;
};

// A page that holds every word searched for.
struct SearchHit {
    QString local;   // page path inside the file
    QString title;   // its name in the contents, else its path
    QString excerpt; // the text around the first word
};

class ChmFile {
public:
    // nullptr with a message when the file cannot be opened as a CHM.
    static std::unique_ptr<ChmFile> open(const QString& path, QString* error);
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    const QString& path() const { return path_; }
    // Every object of the file ("/index.html", ...), internal ones included.
    QStringList entries() const;
    // An object's bytes; the path may omit the leading slash. nullopt when absent.
    std::optional<QByteArray> read(const QString& objectPath) const;

    // From the file's system block; empty when not recorded.
    const QString& title() const { return title_; }
    const QString& defaultTopic() const { return defaultTopic_; }
    const QString& contentsFile() const { return contentsFile_; }

    // The page to open first: the recorded start page, else the first page of the contents,
    // else index.html / the first .html page.
    QString startPage() const;
    // The table of contents, from the contents file (or the first .hhc in the file).
    std::vector<TocEntry> contents() const;
    // The pages whose text holds every word of `words` (blank-separated, letter case
    // ignored), in the order of the contents.
    std::vector<SearchHit> search(const QString& words) const;

private:
    ChmFile() = default;
    void readSystemBlock();

    ::chmFile* handle_ = nullptr;
    QString path_;
    QString title_;
    QString defaultTopic_;
    QString contentsFile_;
};

// Parses a sitemap (the .hhc contents format): nested <UL> lists of <OBJECT type="text/sitemap">
// with <param name="Name"> and <param name="Local">.
std::vector<TocEntry> parseSitemap(const QString& html);

// The text of an HTML page: tags, head, scripts and styles left out, blanks folded.
QString plainText(const QString& html);

// Decodes an HTML page by its declared charset (UTF-8 when none is declared).
QString decodeHtml(const QByteArray& bytes);

} // namespace tess::help

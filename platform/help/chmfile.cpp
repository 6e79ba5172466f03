// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/help/chmfile.h"

#include "store/gbk.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <chm_lib.h>

#include <cstring>

namespace tess::help {

namespace {

// Objects in the archive are looked up by a path with a leading slash, while the contents and
// search() use paths without one. read() passes every path through here, so it takes both forms.
QString normalised(const QString& p) { return p.startsWith(u'/') ? p : QLatin1Char('/') + p; }

// Callback for chm_enumerate. The context must be the QStringList that entries() passes, and the
// return value asks for the next object.
int collect(struct chmFile*, struct chmUnitInfo* ui, void* context) {
    static_cast<QStringList*>(context)->append(QString::fromUtf8(ui->path));
    return CHM_ENUMERATOR_CONTINUE;
}

// Numeric references are replaced first, in one pass that copies the text between them, then the
// named ones that help files commonly use. Other named entities stay as written.
QString decodeEntities(QString s) {
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = numeric.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        bool ok = false;
        // The x selects the base: &#x4E2D; and &#20013; both give 中. A number that does not parse,
        // is 0 or lies beyond Unicode's range is dropped from the text.
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        if (ok && code > 0 && code <= 0x10FFFF) out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        last = m.capturedEnd();
    }
    out += s.mid(last);
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)));
    // Must come last: &amp;lt; stands for the text &lt;, and replacing the ampersand earlier would
    // turn it into <.
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// Finds the value in double quotes, single quotes or none, each form with its own group. The name
// goes into the pattern unescaped, so it has to be a plain word. A missing attribute and an empty
// one both give an empty string.
QString attribute(const QString& tag, const QString& name) {
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(tag);
    if (!m.hasMatch()) return {};
    for (int g = 2; g <= 4; ++g)
        if (m.capturedStart(g) >= 0) return decodeEntities(m.captured(g));
    return {};
}

} // namespace

// Returns nullptr on failure, with a message if error is given. A missing file is told apart from
// an unreadable one because chm_open reports both as null.
std::unique_ptr<ChmFile> ChmFile::open(const QString& path, QString* error) {
    if (!QFile::exists(path)) {
        if (error) *error = QStringLiteral("帮助文件不存在：%1").arg(path);
        return nullptr;
    }
    ::chmFile* h = chm_open(QFile::encodeName(path).constData());
    if (!h) {
        if (error) *error = QStringLiteral("帮助文件无法读取：%1").arg(path);
        return nullptr;
    }
    // The object owns the handle from here on and its destructor closes it. The handle must be set
    // before readSystemBlock, which reads through it.
    std::unique_ptr<ChmFile> f(new ChmFile);
    f->handle_ = h;
    f->path_ = path;
    f->readSystemBlock();
    return f;
}

ChmFile::~ChmFile() {
    if (handle_) chm_close(handle_);
}

QStringList ChmFile::entries() const {
    QStringList out;
    chm_enumerate(handle_, CHM_ENUMERATE_ALL, collect, &out);
    return out;
}

// No value means the object is missing or could not be read in full; an object of length 0 gives
// an empty array, so callers can tell the two apart.
std::optional<QByteArray> ChmFile::read(const QString& objectPath) const {
    chmUnitInfo ui;
    const QByteArray p = normalised(objectPath).toUtf8();
    if (chm_resolve_object(handle_, p.constData(), &ui) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    QByteArray bytes;
    bytes.resize(qsizetype(ui.length));
    if (ui.length == 0) return bytes;
    const LONGINT64 got =
        chm_retrieve_object(handle_, &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0, LONGINT64(ui.length));
    if (got != LONGINT64(ui.length)) return std::nullopt;
    return bytes;
}

void ChmFile::readSystemBlock() {
    // A version word, then entries of (code, length, bytes); texts end in a NUL.
    const auto block = read(QStringLiteral("/#SYSTEM"));
    // Without a usable block the three texts keep their initial values, and contents() and
    // startPage() fall back on searching the archive.
    if (!block || block->size() < 4) return;
    const auto* d = reinterpret_cast<const unsigned char*>(block->constData());
    const qsizetype n = block->size();
    for (qsizetype pos = 4; pos + 4 <= n;) {
        // Both numbers are 16 bits, low byte first: 03 00 05 00 is code 3 with 5 bytes of text.
        // Each pass moves on by at least these 4 bytes, so an entry of length 0 cannot stall the
        // loop.
        const int code = d[pos] | (d[pos + 1] << 8);
        const int len = d[pos + 2] | (d[pos + 3] << 8);
        pos += 4;
        // An entry that claims to run past the block ends the reading; those before it are kept.
        if (pos + len > n) break;
        const char* text = reinterpret_cast<const char*>(d + pos);
        const QByteArray raw(text, qsizetype(strnlen(text, std::size_t(len))));
        // Written in the file's code page (936 for our manual); older files of ours in UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // UTF-8 is tried first because it is strict: Chinese text in GBK is seldom valid UTF-8,
        // whereas the reverse test would tell little.
        QString value = utf8.decode(raw);
        if (utf8.hasError()) value = gbk::decode(std::string_view(raw.constData(), std::size_t(raw.size())));
        if (code == 0)
            contentsFile_ = value;
        else if (code == 2)
            defaultTopic_ = value;
        else if (code == 3)
            title_ = value;
        pos += len;
    }
}

// Tries the file's default topic if it can be read, then the first contents entry that names a
// page, then index.html, then the first HTML page in the archive. The path has no leading slash,
// except as a contents entry may give it; it is empty when nothing is found.
QString ChmFile::startPage() const {
    auto strip = [](QString s) { return s.startsWith(u'/') ? s.mid(1) : s; };
    if (!defaultTopic_.isEmpty() && read(defaultTopic_)) return strip(defaultTopic_);
    std::vector<const TocEntry*> todo;
    const auto toc = contents();
    for (const auto& e : toc) todo.push_back(&e);
    while (!todo.empty()) {
        // Taken from the front and added at the back, so the walk goes level by level: a top entry
        // with a page wins over one nested under an earlier heading.
        const TocEntry* e = todo.front();
        todo.erase(todo.begin());
        if (!e->local.isEmpty()) return e->local;
        for (const auto& c : e->children) todo.push_back(&c);
    }
    if (read(QStringLiteral("/index.html"))) return QStringLiteral("index.html");
    for (const QString& e : entries())
        if (e.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
            e.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
            return strip(e);
    return {};
}

// Reads and parses the archive anew on each call. If the named contents file is absent, the first
// .hhc found is used; with none the result is empty.
std::vector<TocEntry> ChmFile::contents() const {
    QString name = contentsFile_;
    if (name.isEmpty() || !read(name)) {
        name.clear();
        for (const QString& e : entries())
            if (e.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)) {
                name = e;
                break;
            }
    }
    if (name.isEmpty()) return {};
    const auto bytes = read(name);
    if (!bytes) return {};
    return parseSitemap(decodeHtml(*bytes));
}

// Needs only the ul, object and param tags, so unclosed li tags do no harm. An entry is built up
// in current from its object's params and filed when the object closes; a ul after it opens the
// list of its children.
std::vector<TocEntry> parseSitemap(const QString& html) {
    static const QRegularExpression tagRe(QStringLiteral("<\\s*(/?)\\s*(ul|object|param)\\b[^>]*>"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::vector<TocEntry> root;
    // The list being filled at each nesting level; a nested list belongs to the last entry
    // of the level above.
    std::vector<std::vector<TocEntry>*> lists{&root};
    int depth = 0;
    bool inObject = false;
    TocEntry current;
    for (auto it = tagRe.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        if (tag == QLatin1String("ul")) {
            if (!closing) {
                ++depth;
                // The outermost ul fills root, which is already in lists, so only deeper ones
                // push. lists therefore holds as many levels as depth, but at least one.
                if (depth > 1) {
                    auto* parent = lists.back();
                    // A nested list with no entry before it gets a blank one to hang on, so its
                    // entries are not lost.
                    if (parent->empty()) parent->push_back(TocEntry{});
                    // The pointer stays valid because entries are added only to the innermost open
                    // list; the vectors above it cannot grow, and so cannot move, until this one
                    // is closed.
                    lists.push_back(&parent->back().children);
                }
            } else if (depth > 0) {
                // root is never popped, and a closing ul too many is ignored.
                if (depth > 1) lists.pop_back();
                --depth;
            }
        } else if (tag == QLatin1String("object")) {
            if (!closing) {
                // Objects of another type, such as the one with the site's properties, are skipped
                // along with their params.
                inObject = attribute(m.captured(0), QStringLiteral("type"))
                               .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0;
                current = TocEntry{};
            } else if (inObject) {
                inObject = false;
                // A heading without a page is kept, as is a page without a title; only an object
                // that gave neither is dropped.
                if (!current.name.isEmpty() || !current.local.isEmpty()) lists.back()->push_back(current);
            }
        } else if (inObject && !closing) {
            const QString pname = attribute(m.captured(0), QStringLiteral("name"));
            const QString value = attribute(m.captured(0), QStringLiteral("value"));
            if (pname.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                current.name = value;
            else if (pname.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                current.local = value.startsWith(u'/') ? value.mid(1) : value;
        }
    }
    return root;
}

QString plainText(const QString& html) {
    static const QRegularExpression dropRe(
        QStringLiteral("<(script|style|head)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tagRe(QStringLiteral("<[^>]*>"));
    static const QRegularExpression spaceRe(QStringLiteral("\\s+"));
    QString t = html;
    // Scripts, styles and the head go together with their content, and before the other tags: once
    // the tags are gone, their content would pass for page text.
    t.remove(dropRe);
    // A space instead of nothing keeps neighbouring words apart: two table cells a and b become "a
    // b", not "ab". Surplus spaces are collapsed at the end.
    t.replace(tagRe, QStringLiteral(" "));
    t.replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return t.replace(spaceRe, QStringLiteral(" ")).trimmed();
}

// A page is a hit when its text contains all the words, in any order and regardless of case. Blank
// input finds nothing.
std::vector<SearchHit> ChmFile::search(const QString& words) const {
    const QStringList wanted = words.simplified().split(u' ', Qt::SkipEmptyParts);
    if (wanted.isEmpty()) return {};
    // Pages in the order of the contents, then any page the contents do not name.
    std::vector<std::pair<QString, QString>> pages; // (local, title)
    std::vector<const TocEntry*> todo;
    const auto toc = contents();
    // Pushed in reverse onto a stack, so entries come off in reading order, each followed by its
    // children before its next sibling.
    for (auto it = toc.rbegin(); it != toc.rend(); ++it) todo.push_back(&*it);
    while (!todo.empty()) {
        const TocEntry* e = todo.back();
        todo.pop_back();
        QString local = e->local;
        const qsizetype hash = local.indexOf(u'#');
        // Entries for sections of one page share its path once the part from # is cut, so the page
        // is searched once, under the title of its first entry.
        if (hash >= 0) local.truncate(hash);
        if (!local.isEmpty() &&
            std::none_of(pages.begin(), pages.end(), [&](const auto& p) { return p.first == local; }))
            pages.emplace_back(local, e->name);
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) todo.push_back(&*it);
    }
    for (QString e : entries()) {
        if (!e.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) &&
            !e.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
            continue;
        // Enumerated paths start with a slash; without it they compare equal to those from the
        // contents, and no page is listed twice.
        if (e.startsWith(u'/')) e = e.mid(1);
        if (std::none_of(pages.begin(), pages.end(), [&](const auto& p) { return p.first == e; }))
            pages.emplace_back(e, QString());
    }
    std::vector<SearchHit> hits;
    for (const auto& [local, name] : pages) {
        const auto bytes = read(local);
        if (!bytes) continue;
        const QString text = plainText(decodeHtml(*bytes));
        if (!std::all_of(wanted.begin(), wanted.end(),
                         [&](const QString& w) { return text.contains(w, Qt::CaseInsensitive); }))
            continue;
        const qsizetype at = text.indexOf(wanted.first(), 0, Qt::CaseInsensitive);
        // The excerpt starts up to 20 characters before the first word typed and is at most 60
        // long: a match at 50 shows 30 to 89, one at 5 starts at 0.
        const qsizetype from = std::max<qsizetype>(0, at - 20);
        hits.push_back({local, name.isEmpty() ? local : name, text.mid(from, 60)});
    }
    return hits;
}

QString decodeHtml(const QByteArray& bytes) {
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_\\-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The declaration is looked for in the first 2048 bytes, read as Latin-1 because that maps any
    // byte to a character and leaves ASCII text intact before the real encoding is known.
    const auto m = charsetRe.match(QString::fromLatin1(bytes.left(2048)));
    if (m.hasMatch()) {
        const QByteArray name = m.captured(1).toLatin1();
        QStringDecoder dec(name.constData());
        if (dec.isValid()) {
            QString s = dec.decode(bytes);
            // A charset that is unknown to Qt or does not fit the bytes falls through to UTF-8,
            // where invalid bytes become replacement characters, so a page gives some text in any
            // case.
            if (!dec.hasError()) return s;
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace tess::help

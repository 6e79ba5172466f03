// SPDX-License-Identifier: GPL-3.0-or-later
// The manual's full-text search index ($FIftiMain) with Chinese words in it. chmcmd's own
// index only takes ASCII letters and digits as word characters, so a CHM viewer finds no
// Chinese word in it. This tool reads the manual compiled once (its topics and pages, GBK),
// and writes an index in the format viewers read: a B-tree of words, each with the topics it
// occurs in. Chinese text has no blanks between words, so every position of a run of
// ideographs starts an entry of up to kRunChars characters: a viewer's prefix search for any
// stretch of text of that length finds every page holding it.
//   ftsindex INDEX COMPILED.chm OUT      writes the index for the topics of COMPILED.chm
//   ftsindex SAME A.chm B.chm            fails unless both files have the same topics

#include "store/gbk.h"

#include <chm_lib.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kNodeSize = 4096;
constexpr int kHeaderSize = 0x400;
constexpr int kRunChars = 8; // the longest stretch of ideographs one entry holds
constexpr int kMaxWordBytes = 99;
// Root sizes of the scale-and-root codes of the document index, code count and locations.
constexpr int kDocRoot = 2, kCountRoot = 2, kLocRoot = 4;

struct Chm {
    chmFile* h = nullptr;
    explicit Chm(const char* path) : h(chm_open(path)) {}
    ~Chm() {
        if (h) chm_close(h);
    }
    std::optional<std::string> read(const std::string& path) const {
        chmUnitInfo ui{};
        if (chm_resolve_object(h, path.c_str(), &ui) != CHM_RESOLVE_SUCCESS) return std::nullopt;
        std::string bytes(std::size_t(ui.length), '\0');
        if (ui.length && chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                             LONGINT64(ui.length)) != LONGINT64(ui.length))
            return std::nullopt;
        return bytes;
    }
};

uint32_t u32(const std::string& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

struct Topic {
    std::string page;  // #URLSTR
    std::string title; // #STRINGS, GBK
    bool operator==(const Topic&) const = default;
};

// The page and title of each topic, in topic order (#TOPICS → #URLTBL → #URLSTR, #STRINGS).
// The keyword index adds topics of its own: a keyword's title over a page of the manual.
std::optional<std::vector<Topic>> topicsOf(const Chm& chm) {
    const auto topics = chm.read("/#TOPICS"), table = chm.read("/#URLTBL"), urls = chm.read("/#URLSTR"),
               strings = chm.read("/#STRINGS");
    if (!topics || !table || !urls || !strings) return std::nullopt;
    std::vector<Topic> all;
    for (std::size_t at = 0; at + 16 <= topics->size(); at += 16) {
        const uint32_t title = u32(*topics, at + 4);
        const uint32_t url = u32(*table, u32(*topics, at + 8) + 8) + 8;
        if (url >= urls->size()) return std::nullopt;
        all.push_back({urls->c_str() + url, title < strings->size() ? strings->c_str() + title : ""});
    }
    return all;
}

// The text of a page: its title, then its body without tags.
QString pageText(const QString& html) {
    static const QRegularExpression titleRe(
        QStringLiteral("<title>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression dropRe(
        QStringLiteral("<(script|style|head)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tagRe(QStringLiteral("<[^>]*>"));
    QString body = html;
    body.remove(dropRe);
    body.replace(tagRe, QStringLiteral(" "));
    QString t = titleRe.match(html).captured(1) + QLatin1Char(' ') + body;
    t.replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return t;
}

bool ideograph(QChar c) {
    return (c.unicode() >= 0x3400 && c.unicode() <= 0x9fff) || (c.unicode() >= 0xf900 && c.unicode() <= 0xfaff);
}
bool asciiWordChar(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

// Viewers compare words as strcasecmp does: bytes, ASCII letters folded.
struct ViewerOrder {
    static int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
        });
    }
};

// word → topic → word positions in that topic
using Postings = std::map<std::string, std::map<uint32_t, std::vector<uint32_t>>, ViewerOrder>;

void addPage(Postings& index, uint32_t topic, const QString& text) {
    const QString t = text.toLower();
    uint32_t position = 0;
    auto add = [&](const QString& word, uint32_t at) {
        std::string bytes;
        if (!tess::gbk::encode(word, bytes) || bytes.empty() || bytes.size() > std::size_t(kMaxWordBytes)) return;
        index[bytes][topic].push_back(at);
    };
    for (qsizetype i = 0; i < t.size();) {
        qsizetype j = i;
        if (asciiWordChar(t[i])) {
            while (j < t.size() && asciiWordChar(t[j])) ++j;
            add(t.mid(i, j - i), position++);
        } else if (ideograph(t[i])) {
            while (j < t.size() && ideograph(t[j])) ++j;
            for (qsizetype k = i; k < j; ++k) add(t.mid(k, std::min<qsizetype>(kRunChars, j - k)), position++);
        } else {
            j = i + 1;
        }
        i = j;
    }
}

// A bit stream written from the high bit of each byte down.
class Bits {
public:
    void put(uint64_t value, int count) {
        for (int b = count - 1; b >= 0; --b) {
            if (bit_ == 0) bytes_.push_back('\0');
            if ((value >> b) & 1) bytes_.back() = char(uint8_t(bytes_.back()) | (0x80 >> bit_));
            bit_ = (bit_ + 1) % 8;
        }
    }
    // The scale-2 root-r code: below 2^r a 0 and r bits; else as many 1s as the value has
    // bits beyond r, a 0, and the value's bits below its highest.
    void scaleRoot(uint64_t value, int root) {
        int n = 0;
        while (n < 64 && (value >> n)) ++n;
        if (n <= root) {
            put(0, 1);
            put(value, root);
            return;
        }
        for (int i = 0; i < n - root; ++i) put(1, 1);
        put(0, 1);
        put(value, n - 1);
    }
    void align() { bit_ = 0; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int bit_ = 0;
};

void putU16(std::string& s, uint32_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char((v >> 8) & 0xff));
}
void putU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void setU32(std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xff);
}
// Seven bits a byte, lowest first, the high bit set on every byte but the last.
void putEncInt(std::string& s, uint64_t v) {
    do {
        uint8_t b = v & 0x7f;
        v >>= 7;
        if (v) b |= 0x80;
        s.push_back(char(b));
    } while (v);
}

std::optional<std::string> buildIndex(const Postings& index, uint32_t pages, std::string* why) {
    std::string file(kHeaderSize, '\0');
    struct Leaf {
        std::string entries;
        std::string last;
    };
    std::vector<Leaf> leaves(1);
    uint64_t occurrences = 0, totalLength = 0, uniqueLength = 0;
    std::size_t longest = 0;
    for (const auto& [word, topics] : index) {
        Bits wlc;
        uint32_t previousTopic = 0;
        for (const auto& [topic, positions] : topics) {
            wlc.align();
            wlc.scaleRoot(topic - previousTopic, kDocRoot);
            previousTopic = topic;
            wlc.scaleRoot(positions.size(), kCountRoot);
            uint32_t previous = 0;
            for (uint32_t p : positions) {
                wlc.scaleRoot(p - previous, kLocRoot);
                previous = p;
            }
            occurrences += positions.size();
            totalLength += positions.size() * word.size();
        }
        const uint32_t wlcOffset = uint32_t(file.size());
        file += wlc.bytes();

        std::string entry;
        entry.push_back(char(word.size() + 1));
        entry.push_back('\0'); // no prefix shared with the word before
        entry += word;
        entry.push_back('\0'); // body text
        putEncInt(entry, topics.size());
        putU32(entry, wlcOffset);
        putU16(entry, 0);
        putEncInt(entry, wlc.bytes().size());
        if (8 + leaves.back().entries.size() + entry.size() > std::size_t(kNodeSize)) leaves.emplace_back();
        leaves.back().entries += entry;
        leaves.back().last = word;
        uniqueLength += word.size();
        longest = std::max(longest, word.size());
    }

    // Leaves, each naming the next, then the index node over them, which is the root.
    std::vector<uint32_t> leafOffsets;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        leafOffsets.push_back(uint32_t(file.size()));
        std::string node;
        putU32(node, 0);
        putU16(node, 0);
        putU16(node, uint32_t(kNodeSize - 8 - leaves[i].entries.size()));
        node += leaves[i].entries;
        node.resize(kNodeSize, '\0');
        file += node;
    }
    for (std::size_t i = 0; i + 1 < leaves.size(); ++i) setU32(file, leafOffsets[i], leafOffsets[i + 1]);
    uint16_t depth = 1;
    if (leaves.size() > 1) {
        std::string entries;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            entries.push_back(char(leaves[i].last.size() + 1));
            entries.push_back('\0');
            entries += leaves[i].last;
            putU32(entries, leafOffsets[i]);
            putU16(entries, 0);
        }
        if (2 + entries.size() > std::size_t(kNodeSize)) {
            *why = "too many words for one index node";
            return std::nullopt;
        }
        std::string node;
        putU16(node, uint32_t(kNodeSize - 2 - entries.size()));
        node += entries;
        node.resize(kNodeSize, '\0');
        file += node;
        depth = 2;
    }
    const uint32_t root = uint32_t(file.size() - kNodeSize);

    std::string h;
    h += std::string("\x00\x00\x28\x00", 4);
    putU32(h, pages);
    putU32(h, root);
    putU32(h, 0);
    putU32(h, uint32_t(leaves.size()));
    putU32(h, root);
    putU16(h, depth);
    putU32(h, 7);
    for (int r : {kDocRoot, kCountRoot, kLocRoot}) {
        h.push_back('\x02');
        h.push_back(char(r));
    }
    h += std::string(10, '\0');
    putU32(h, kNodeSize);
    putU32(h, 0);
    putU32(h, 1);
    putU32(h, 5);
    putU32(h, uint32_t(longest));
    putU32(h, uint32_t(occurrences));
    putU32(h, uint32_t(index.size()));
    putU32(h, uint32_t(totalLength));
    putU32(h, uint32_t(totalLength >> 32));
    putU32(h, uint32_t(uniqueLength));
    putU32(h, uint32_t(kNodeSize - 8 - leaves.back().entries.size()));
    putU32(h, 0);
    putU32(h, pages ? pages - 1 : 0);
    h += std::string(24, '\0');
    putU32(h, 936);    // code page: GBK
    putU32(h, 0x0804); // Chinese (PRC)
    file.replace(0, h.size(), h);
    return file;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "ftsindex: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "SAME" && argc == 4) {
        Chm a(argv[2]), b(argv[3]);
        if (!a.h || !b.h) return fail("cannot open the compiled manual");
        const auto ta = topicsOf(a), tb = topicsOf(b);
        if (!ta || !tb || *ta != *tb) return fail("the topics changed between the two compilations");
        return 0;
    }
    if (mode != "INDEX" || argc != 4) return fail("usage: ftsindex INDEX COMPILED.chm OUT | ftsindex SAME A.chm B.chm");
    Chm chm(argv[2]);
    if (!chm.h) return fail(std::string("cannot open ") + argv[2]);
    const auto topics = topicsOf(chm);
    if (!topics) return fail("no topics in the compiled manual");
    // Each page once, under the topic named as the page is (its own title, else its name in
    // the contents), not under a keyword's: a search result is then named after its page.
    static const QRegularExpression titleRe(QStringLiteral("<title>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression entryRe(
        QStringLiteral("<param name=\"Name\" value=\"([^\"]*)\">\\s*<param name=\"Local\" value=\"([^\"]*)\">"),
        QRegularExpression::CaseInsensitiveOption);
    std::map<std::string, QString> contentsName;
    if (const auto hhc = chm.read("/toc.hhc"))
        for (auto it = entryRe.globalMatch(tess::gbk::decode(*hhc)); it.hasNext();) {
            const auto m = it.next();
            contentsName.emplace(m.captured(2).toStdString(), m.captured(1));
        }
    std::map<std::string, uint32_t> topicOfPage;
    std::map<std::string, QString> textOfPage;
    auto rank = [&](uint32_t t) {
        const Topic& topic = (*topics)[t];
        const QString title = tess::gbk::decode(topic.title);
        if (title == titleRe.match(textOfPage[topic.page]).captured(1).trimmed()) return 2;
        const auto c = contentsName.find(topic.page);
        return c != contentsName.end() && c->second == title ? 1 : 0;
    };
    for (uint32_t t = 0; t < topics->size(); ++t) {
        const Topic& topic = (*topics)[t];
        if (topic.page.size() < 5 || topic.page.compare(topic.page.size() - 5, 5, ".html") != 0) continue;
        if (!textOfPage.count(topic.page)) {
            const auto bytes = chm.read("/" + topic.page);
            if (!bytes) return fail("cannot read " + topic.page);
            textOfPage[topic.page] = tess::gbk::decode(*bytes);
            topicOfPage[topic.page] = t;
        }
        if (rank(t) > rank(topicOfPage[topic.page])) topicOfPage[topic.page] = t;
    }
    Postings index;
    for (const auto& [page, topic] : topicOfPage) addPage(index, topic, pageText(textOfPage[page]));
    const auto indexed = uint32_t(topicOfPage.size());
    std::string why;
    const auto file = buildIndex(index, indexed, &why);
    if (!file) return fail(why);
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(file->data(), qint64(file->size())) != qint64(file->size()))
        return fail(std::string("cannot write ") + argv[3]);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sheet/reader.h"

#include "store/files.h"

#include <QDataStream>
#include <QFile>
#include <QDate>
#include <QFileInfo>
#include <QTime>

#include <expat.h>
#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace tess::sheet {

namespace {

constexpr int kMaxColumns = 16384;

// A whole number below 1e15 in magnitude prints without point or exponent: 1010001.0 gives
// "1010001". The bound also keeps the cast to qint64 in range. Other values get 15 significant
// digits, which hides the binary rounding of a double: 0.1 + 0.2 gives "0.3".
QString numeral(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// Empty cells between filled ones stay, because callers find a cell by its position. A row of
// empties becomes an empty list.
void dropTrailingEmpty(QStringList& row) {
    while (!row.isEmpty() && row.back().isEmpty()) row.removeLast();
}

// Both texts go in through one arg() call, so a "%2" inside a file name is not taken for a
// placeholder.
QString damaged(const QString& path, const QString& why) {
    return QStringLiteral("%1 不是可以读取的工作表文件（%2）").arg(QFileInfo(path).fileName(), why);
}

// --- .xlsx

// The parts read whole (workbook, relationships, styles) are small; one larger than this is
// not a workbook's.
constexpr zip_uint64_t kMaxSmallPart = 64u * 1024u * 1024u;
// Bytes of a streamed part handed to the parser at a time.
constexpr zip_uint64_t kPiece = 1u << 20;
// The most characters a cell can hold, in every spreadsheet application.
constexpr qsizetype kMaxCellText = 32767;

class Zip {
public:
    // On failure zip_open leaves a code and no archive to ask, so the text comes from a temporary
    // zip_error_t. Check ok() before has() or read(), which pass z_ straight to libzip.
    explicit Zip(const QString& path) {
        int code = 0;
        z_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!z_) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            error_ = QString::fromLocal8Bit(zip_error_strerror(&e));
            zip_error_fini(&e);
        }
    }
    ~Zip() {
        if (z_) zip_discard(z_);
    }
    // The object owns z_; a copy would discard the same archive twice.
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    bool ok() const { return z_ != nullptr; }
    const QString& error() const { return error_; }

    bool has(const std::string& name) const { return zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

    // The part's size unpacked, as the archive states it; nullopt when it is missing.
    std::optional<zip_uint64_t> size(const std::string& name) {
        const zip_int64_t index = zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) {
            error_ = QStringLiteral("缺少 %1").arg(QString::fromStdString(name));
            return std::nullopt;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            error_ = QStringLiteral("%1 无法读取").arg(QString::fromStdString(name));
            return std::nullopt;
        }
        return st.size;
    }

    // A small part's bytes; nullopt when it is missing, too large or cannot be read.
    std::optional<std::string> read(const std::string& name) {
        const auto n = size(name);
        if (!n) return std::nullopt;
        if (*n > kMaxSmallPart) {
            error_ = QStringLiteral("%1 无法读取").arg(QString::fromStdString(name));
            return std::nullopt;
        }
        zip_file_t* f = open(name);
        if (!f) return std::nullopt;
        std::string out(std::size_t(*n), '\0');
        zip_uint64_t got = 0;
        while (got < *n) {
            const zip_int64_t k = zip_fread(f, out.data() + got, *n - got);
            if (k <= 0) break;
            got += zip_uint64_t(k);
        }
        const bool complete = got == *n;
        zip_fclose(f);
        if (!complete) {
            error_ = QStringLiteral("%1 已损坏").arg(QString::fromStdString(name));
            return std::nullopt;
        }
        return out;
    }

    // The part opened for reading in pieces; null with error() when it cannot be.
    zip_file_t* open(const std::string& name) {
        const zip_int64_t index = zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE);
        zip_file_t* f = index < 0 ? nullptr : zip_fopen_index(z_, zip_uint64_t(index), 0);
        if (!f)
            error_ = index < 0 ? QStringLiteral("缺少 %1").arg(QString::fromStdString(name))
                               : QString::fromLocal8Bit(zip_strerror(z_));
        return f;
    }

private:
    zip_t* z_ = nullptr;
    QString error_;
};

enum class Pulled { Done, Stopped, Broken, Unreadable };

// An element's name without its namespace prefix: writers differ ("row" or "x:row").
// Names are short and come by the million: one pass over each.
inline std::string_view localName(const char* name) {
    const char* start = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == ':') start = p + 1;
    return std::string_view(start, std::size_t(p - start));
}

// An attribute's value by its name (without prefix), from expat's name/value list; empty when
// it is not there.
inline std::string_view attribute(const char** atts, std::string_view name) {
    for (; atts && *atts; atts += 2)
        if (localName(atts[0]) == name) return atts[1];
    return {};
}

// A zip entry unpacked ahead on a thread of its own, into a ring of a few pieces.
class Unpacker {
public:
    struct Piece {
        std::string bytes; // empty: the end
        bool failed = false;
    };
    explicit Unpacker(zip_file_t* f) : f_(f), thread_([this] { run(); }) {}
    ~Unpacker() {
        {
            std::lock_guard<std::mutex> l(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;
    // The next piece, null when the entry could not be read; done() gives it back.
    const Piece* next() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return filled_ > taken_; });
        const Piece& p = ring_[taken_ % kRing];
        return p.failed ? nullptr : &p;
    }
    void done() {
        {
            std::lock_guard<std::mutex> l(m_);
            ++taken_;
        }
        cv_.notify_all();
    }

private:
    static constexpr std::size_t kRing = 4;
    void run() {
        for (;;) {
            Piece* p = nullptr;
            {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [&] { return quit_ || filled_ - taken_ < kRing; });
                if (quit_) return;
                p = &ring_[filled_ % kRing];
            }
            p->bytes.resize(kPiece);
            const zip_int64_t n = zip_fread(f_, p->bytes.data(), kPiece);
            p->failed = n < 0;
            p->bytes.resize(n > 0 ? std::size_t(n) : 0);
            {
                std::lock_guard<std::mutex> l(m_);
                ++filled_;
            }
            cv_.notify_all();
            if (n <= 0) return;
        }
    }
    zip_file_t* f_;
    Piece ring_[kRing];
    std::size_t filled_ = 0, taken_ = 0;
    bool quit_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_; // last: it starts once the rest is made
};

// Feeds a part to `handler` (start(name, atts), end(name), text(bytes), each returning false to
// stop), reading the part a piece at a time: only one piece of its XML is in memory at once.
// The parser works on the UTF-8 bytes themselves, with no text made for the markup.
template <class Handler>
Pulled pullExpat(Zip& zip, const std::string& name, Handler& handler) {
    zip_file_t* f = zip.open(name);
    if (!f) return Pulled::Unreadable;
    struct Closer {
        zip_file_t* f;
        XML_Parser p = nullptr;
        ~Closer() {
            zip_fclose(f);
            if (p) XML_ParserFree(p);
        }
    } closer{f};
    // Names are compared without their prefix; resolving namespaces for every element would
    // only slow the reading.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return Pulled::Unreadable;
    closer.p = parser;
    struct Context {
        Handler& h;
        XML_Parser p;
        bool stopped = false;
        void stop() {
            stopped = true;
            XML_StopParser(p, XML_FALSE);
        }
    } ctx{handler, parser};
    XML_SetUserData(parser, &ctx);
    XML_SetElementHandler(
        parser,
        [](void* u, const XML_Char* n, const XML_Char** atts) {
            auto* c = static_cast<Context*>(u);
            if (!c->stopped && !c->h.start(localName(n), atts)) c->stop();
        },
        [](void* u, const XML_Char* n) {
            auto* c = static_cast<Context*>(u);
            if (!c->stopped && !c->h.end(localName(n))) c->stop();
        });
    XML_SetCharacterDataHandler(parser, [](void* u, const XML_Char* s, int len) {
        auto* c = static_cast<Context*>(u);
        if (!c->stopped && !c->h.text(std::string_view(s, std::size_t(len)))) c->stop();
    });
    // The part is unpacked on a thread of its own, a few pieces ahead of the parser: unpacking
    // and parsing take about as long as each other, and overlap instead of following each other.
    Unpacker unpacker(f);
    for (;;) {
        const Unpacker::Piece* piece = unpacker.next();
        if (!piece) return Pulled::Unreadable;
        const bool last = piece->bytes.empty();
        const XML_Status st =
            XML_Parse(parser, piece->bytes.data(), int(piece->bytes.size()), last ? XML_TRUE : XML_FALSE);
        if (ctx.stopped) return Pulled::Stopped;
        if (st != XML_STATUS_OK) return Pulled::Broken;
        if (last) return Pulled::Done;
        unpacker.done();
    }
}

// The XML of a workbook's parts read straight from its UTF-8 bytes as they come: elements,
// attributes, text (entities and character references decoded, CDATA as it is, line ends
// made "\n"); comments and processing instructions skipped, end tags checked against their
// start tags. What it does not take (a document type, an encoding other than UTF-8) it says
// before the first element, and expat reads the part instead. A few times faster than expat
// on the millions of small elements a sheet is made of.
class QuickXml {
public:
    enum class Result { More, Done, Stopped, Broken, Other };

    template <class Handler>
    Result feed(std::string_view piece, bool last, Handler& h) {
        if (pos_ > 0) {
            data_.erase(0, pos_);
            pos_ = 0;
        }
        data_.append(piece);
        const Result r = run(last, h);
        if (r != Result::More) return r;
        if (last) return Result::Broken; // the document ends inside a token
        // One token may not take more than this: no workbook's tags or comments do.
        if (data_.size() - pos_ > kLongestToken) return Result::Broken;
        return Result::More;
    }

private:
    static constexpr std::size_t kLongestToken = std::size_t(16) << 20;

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static void utf8(std::uint32_t cp, std::string& out) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // `in` with its references decoded and line ends made "\n" (in an attribute every blank
    // a space), appended to `out`; false at a reference XML does not know.
    static bool decode(std::string_view in, std::string& out, bool attribute) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            if (c == '&') {
                const std::size_t semi = in.find(';', i + 1);
                if (semi == std::string_view::npos || semi - i > 12) return false;
                const std::string_view ref = in.substr(i + 1, semi - i - 1);
                if (ref == "lt")
                    out += '<';
                else if (ref == "gt")
                    out += '>';
                else if (ref == "amp")
                    out += '&';
                else if (ref == "quot")
                    out += '"';
                else if (ref == "apos")
                    out += '\'';
                else if (ref.size() >= 2 && ref[0] == '#') {
                    const bool hex = ref[1] == 'x';
                    std::uint32_t cp = 0;
                    const std::string_view digits = ref.substr(hex ? 2 : 1);
                    if (digits.empty()) return false;
                    for (const char d : digits) {
                        int v;
                        if (d >= '0' && d <= '9')
                            v = d - '0';
                        else if (hex && d >= 'a' && d <= 'f')
                            v = d - 'a' + 10;
                        else if (hex && d >= 'A' && d <= 'F')
                            v = d - 'A' + 10;
                        else
                            return false;
                        cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
                        if (cp > 0x10FFFF) return false;
                    }
                    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
                    utf8(cp, out);
                } else {
                    return false;
                }
                i = semi;
            } else if (c == '\r') {
                out += attribute ? ' ' : '\n';
                if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
            } else if (attribute && (c == '\t' || c == '\n')) {
                out += ' ';
            } else {
                out += c;
            }
        }
        return true;
    }

    // Text as the handler gets it: the bytes themselves when nothing needs decoding.
    template <class Handler>
    Result text(std::string_view t, Handler& h) {
        if (t.empty()) return Result::More;
        if (depth() == 0) {
            // Before the first element only blanks (and the mark UTF-8 may begin with): any other
            // byte there is a document in another encoding (UTF-16 begins with its own mark).
            if (seenElement_) return Result::More;
            if (!begun_ && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
            begun_ = true;
            for (const char c : t)
                if (!space(c)) return Result::Other;
            return Result::More;
        }
        if (t.find_first_of("&\r") == std::string_view::npos) return h.text(t) ? Result::More : Result::Stopped;
        scratch_.clear();
        if (!decode(t, scratch_, false)) return Result::Broken;
        return h.text(scratch_) ? Result::More : Result::Stopped;
    }

    std::size_t depth() const { return open_.size(); }

    template <class Handler>
    Result run(bool last, Handler& h) {
        const std::size_t size = data_.size();
        const char* d = data_.data();
        while (pos_ < size) {
            if (d[pos_] != '<') {
                const void* lt = std::memchr(d + pos_, '<', size - pos_);
                std::size_t end = lt ? std::size_t(static_cast<const char*>(lt) - d) : size;
                if (!lt && !last) {
                    // Held back: a reference or a line end the next piece may finish.
                    const std::size_t amp = std::string_view(d + pos_, end - pos_).rfind('&');
                    if (amp != std::string_view::npos &&
                        std::string_view(d + pos_ + amp, end - pos_ - amp).find(';') == std::string_view::npos)
                        end = pos_ + amp;
                    if (end > pos_ && d[end - 1] == '\r') --end;
                }
                if (const Result r = text(std::string_view(d + pos_, end - pos_), h); r != Result::More) return r;
                pos_ = end;
                if (!lt && !last) return Result::More;
                continue;
            }
            const std::string_view rest(d + pos_, size - pos_);
            if (rest.size() < 2) return Result::More;
            if (rest[1] == '\0') return seenElement_ ? Result::Broken : Result::Other; // UTF-16 without its mark
            if (rest[1] == '!') {
                if (rest.size() < 9) return Result::More;
                if (rest.substr(0, 4) == "<!--") {
                    const std::size_t close = rest.find("-->", 4);
                    if (close == std::string_view::npos) return Result::More;
                    pos_ += close + 3;
                } else if (rest.substr(0, 9) == "<![CDATA[") {
                    const std::size_t close = rest.find("]]>", 9);
                    if (close == std::string_view::npos) return Result::More;
                    if (depth() == 0) return Result::Broken;
                    scratch_.clear();
                    const std::string_view raw = rest.substr(9, close - 9);
                    for (std::size_t i = 0; i < raw.size(); ++i) {
                        if (raw[i] != '\r') {
                            scratch_ += raw[i];
                            continue;
                        }
                        scratch_ += '\n';
                        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
                    }
                    if (!scratch_.empty() && !h.text(scratch_)) return Result::Stopped;
                    pos_ += close + 3;
                } else {
                    // A document type: only before the first element, and then expat reads it.
                    return seenElement_ ? Result::Broken : Result::Other;
                }
                continue;
            }
            if (rest[1] == '?') {
                const std::size_t close = rest.find("?>", 2);
                if (close == std::string_view::npos) return Result::More;
                const std::string_view pi = rest.substr(2, close - 2);
                if (pi.substr(0, 4) == "xml " || pi.substr(0, 4) == "xml\t") {
                    const std::size_t enc = pi.find("encoding");
                    if (enc != std::string_view::npos) {
                        std::string_view v = pi.substr(enc + 8);
                        while (!v.empty() && (space(v.front()) || v.front() == '=')) v.remove_prefix(1);
                        if (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
                        std::string name(v.substr(0, v.find_first_of("\"' ?")));
                        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                        if (name != "utf-8" && name != "utf8") return seenElement_ ? Result::Broken : Result::Other;
                    }
                }
                pos_ += close + 2;
                continue;
            }
            // A tag: up to its '>' outside quotes.
            std::size_t close = 1;
            char quote = 0;
            for (; close < rest.size(); ++close) {
                const char c = rest[close];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (close == rest.size()) return Result::More;
            const std::string_view tag = rest.substr(1, close - 1);
            pos_ += close + 1;
            if (const Result r = element(tag, h); r != Result::More) return r;
        }
        if (last) {
            if (!open_.empty() || !seenElement_) return Result::Broken;
            return Result::Done;
        }
        return Result::More;
    }

    template <class Handler>
    Result element(std::string_view tag, Handler& h) {
        if (!tag.empty() && tag[0] == '/') {
            std::string_view name = tag.substr(1);
            while (!name.empty() && space(name.back())) name.remove_suffix(1);
            if (open_.empty() || open_.back() != name) return Result::Broken;
            open_.pop_back();
            names_.assign(name);
            return h.end(localName(names_.c_str())) ? Result::More : Result::Stopped;
        }
        const bool empty = !tag.empty() && tag.back() == '/';
        if (empty) tag.remove_suffix(1);
        std::size_t i = 0;
        while (i < tag.size() && !space(tag[i])) ++i;
        const std::string_view name = tag.substr(0, i);
        if (name.empty() || (seenElement_ && open_.empty())) return Result::Broken;
        seenElement_ = true;
        // The name and each attribute's name and value, NUL-ended in one buffer, as expat hands
        // them over.
        names_.assign(name);
        names_ += '\0';
        std::vector<std::size_t>& at = offsets_;
        at.clear();
        for (;;) {
            while (i < tag.size() && space(tag[i])) ++i;
            if (i == tag.size()) break;
            const std::size_t n0 = i;
            while (i < tag.size() && tag[i] != '=' && !space(tag[i])) ++i;
            const std::string_view an = tag.substr(n0, i - n0);
            while (i < tag.size() && space(tag[i])) ++i;
            if (an.empty() || i == tag.size() || tag[i] != '=') return Result::Broken;
            ++i;
            while (i < tag.size() && space(tag[i])) ++i;
            if (i == tag.size() || (tag[i] != '"' && tag[i] != '\'')) return Result::Broken;
            const char q = tag[i++];
            const std::size_t v0 = i;
            const std::size_t v1 = tag.find(q, v0);
            if (v1 == std::string_view::npos) return Result::Broken;
            at.push_back(names_.size());
            names_.append(an);
            names_ += '\0';
            at.push_back(names_.size());
            const std::string_view value = tag.substr(v0, v1 - v0);
            if (value.find_first_of("&\r\n\t<") == std::string_view::npos)
                names_.append(value);
            else if (value.find('<') != std::string_view::npos || !decode(value, names_, true))
                return Result::Broken;
            names_ += '\0';
            i = v1 + 1;
        }
        atts_.clear();
        for (const std::size_t o : at) atts_.push_back(names_.c_str() + o);
        atts_.push_back(nullptr);
        const std::string_view local = localName(names_.c_str());
        if (!h.start(local, atts_.data())) return Result::Stopped;
        if (empty) return h.end(local) ? Result::More : Result::Stopped;
        open_.emplace_back(name);
        return Result::More;
    }

    std::string data_; // bytes not yet taken
    std::size_t pos_ = 0;
    std::vector<std::string> open_; // the elements open, outermost first
    bool seenElement_ = false, begun_ = false;
    std::string scratch_, names_;
    std::vector<std::size_t> offsets_;
    std::vector<const char*> atts_;
};

// pullExpat() by the quick reader, which hands the part to expat when it is of a kind it
// does not take.
template <class Handler>
Pulled pull(Zip& zip, const std::string& name, Handler& handler) {
    {
        zip_file_t* f = zip.open(name);
        if (!f) return Pulled::Unreadable;
        struct Closer {
            zip_file_t* f;
            ~Closer() { zip_fclose(f); }
        } closer{f};
        Unpacker unpacker(f);
        QuickXml xml;
        for (;;) {
            const Unpacker::Piece* piece = unpacker.next();
            if (!piece) return Pulled::Unreadable;
            const bool last = piece->bytes.empty();
            const QuickXml::Result r = xml.feed(piece->bytes, last, handler);
            if (r == QuickXml::Result::Done) return Pulled::Done;
            if (r == QuickXml::Result::Stopped) return Pulled::Stopped;
            if (r == QuickXml::Result::Broken) return Pulled::Broken;
            if (r == QuickXml::Result::Other) break;
            unpacker.done();
        }
    }
    return pullExpat(zip, name, handler);
}

// How many characters (UTF-16 units, as a spreadsheet counts them) UTF-8 bytes make.
qsizetype characters(std::string_view utf8) {
    qsizetype n = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The shared strings: one arena of their UTF-8 bytes and where each begins, so a table of a
// million texts costs what their bytes do, not a string object each.
class SharedStrings {
public:
    void add(std::string_view item) {
        starts_.push_back(bytes_.size());
        bytes_.append(item);
    }
    std::size_t size() const { return starts_.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[i], end - starts_[i]);
    }

private:
    std::string bytes_;
    std::vector<std::size_t> starts_;
};

// Element names without their namespace prefix: writers differ ("row" or "x:row").
const char* localName(const pugi::xml_node& n) {
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool is(const pugi::xml_node& n, const char* local) { return std::strcmp(localName(n), local) == 0; }

// The first child element with this local name, or a null node. A null node has no children, so
// lookups can be chained and tested once at the end.
pugi::xml_node child(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node c : n.children()) {
        if (c.type() == pugi::node_element && is(c, local)) return c;
    }
    return {};
}

// By default pugixml drops text made of blanks alone. The extra flag keeps it where it is an
// element's sole content, so a cell holding one space comes back as a space.
bool parse(pugi::xml_document& doc, const std::string& bytes) {
    return doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
}

struct Book {
    std::string sheetPart = "xl/worksheets/sheet1.xml";
    bool date1904 = false;
};

// Where the first sheet is inside the archive, and the workbook's date system.
Book bookOf(Zip& zip) {
    Book book;
    const auto wb = zip.read("xl/workbook.xml");
    const auto rels = zip.read("xl/_rels/workbook.xml.rels");
    pugi::xml_document w, r;
    if (!wb || !parse(w, *wb)) return book;
    const pugi::xml_node workbook = child(w, "workbook");
    const std::string d1904 = child(workbook, "workbookPr").attribute("date1904").value();
    book.date1904 = d1904 == "1" || d1904 == "true";
    if (!rels || !parse(r, *rels)) return book;
    const pugi::xml_node first = child(child(workbook, "sheets"), "sheet");
    std::string rid;
    for (pugi::xml_attribute a : first.attributes()) {
        const char* n = a.name();
        const char* colon = std::strrchr(n, ':');
        if (colon && std::strcmp(colon + 1, "id") == 0) rid = a.value();
    }
    if (rid.empty()) return book;
    for (pugi::xml_node rel : child(r, "Relationships").children()) {
        if (!is(rel, "Relationship") || rid != rel.attribute("Id").value()) continue;
        const std::string target = rel.attribute("Target").value();
        if (target.empty()) break;
        book.sheetPart = target[0] == '/' ? target.substr(1) : "xl/" + target;
        break;
    }
    return book;
}

// What a number format shows of a day number.
enum class Shows : std::uint8_t { Number, Date, DateTime, Time };

Shows showsOfBuiltIn(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 || id == 58)
        return Shows::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return Shows::Time;
    if (id == 22) return Shows::DateTime;
    return Shows::Number;
}

// A format code of the workbook's own: a date when its first section has day, month or year
// parts, a time with hours or seconds; quoted texts, escaped characters and colours or
// locales in brackets do not count ([h], [mm], [ss] are elapsed times).
Shows showsOfCode(const std::string& code) {
    bool date = false, time = false, minutes = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') break;
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string::npos) break;
            i = close;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            ++i;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string::npos) break;
            const std::string inner = code.substr(i + 1, close - i - 1);
            if (!inner.empty() && std::strchr("hHmMsS", inner[0]) &&
                inner.find_first_not_of(inner[0]) == std::string::npos)
                time = true;
            i = close;
            continue;
        }
        switch (c) {
        case 'y':
        case 'Y':
        case 'd':
        case 'D':
        case 'e':
        case 'E':
            date = true;
            break;
        case 'h':
        case 'H':
        case 's':
        case 'S':
            time = true;
            break;
        case 'm':
        case 'M':
            minutes = true;
            break;
        default:
            break;
        }
    }
    // "E" alone is a number's exponent (0.00E+00), not the era year.
    if (date && code.find_first_of("yYdD") == std::string::npos && !minutes) date = false;
    if (minutes && !time) date = true;
    if (date && time) return Shows::DateTime;
    if (date) return Shows::Date;
    if (time) return Shows::Time;
    return Shows::Number;
}

// For each cell format (the s attribute of a cell), what it shows of a number.
std::vector<Shows> cellFormats(Zip& zip) {
    std::vector<Shows> out;
    if (!zip.has("xl/styles.xml")) return out;
    const auto bytes = zip.read("xl/styles.xml");
    pugi::xml_document doc;
    if (!bytes || !parse(doc, *bytes)) return out;
    const pugi::xml_node sheet = child(doc, "styleSheet");
    std::vector<std::pair<int, Shows>> own;
    for (pugi::xml_node f : child(sheet, "numFmts").children()) {
        if (f.type() != pugi::node_element || !is(f, "numFmt")) continue;
        own.emplace_back(f.attribute("numFmtId").as_int(-1), showsOfCode(f.attribute("formatCode").value()));
    }
    for (pugi::xml_node xf : child(sheet, "cellXfs").children()) {
        if (xf.type() != pugi::node_element || !is(xf, "xf")) continue;
        const int id = xf.attribute("numFmtId").as_int(0);
        Shows shows = showsOfBuiltIn(id);
        for (const auto& [k, s] : own)
            if (k == id) shows = s;
        out.push_back(shows);
    }
    return out;
}

// A day number as the format shows it: days counted from the workbook's epoch (the 1900
// system counts a 29 February 1900 that never was), the fraction the time of day.
QString dayText(double v, Shows shows, bool date1904) {
    if (!std::isfinite(v) || v < 0 || v >= 2958466) return numeral(v);
    qint64 days = qint64(std::floor(v));
    qint64 seconds = std::llround((v - double(days)) * 86400);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (shows == Shows::Time) return time.toString(QStringLiteral("HH:mm:ss"));
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 61)
        date = QDate(1899, 12, 31).addDays(days == 60 ? 59 : days);
    else
        date = QDate(1899, 12, 30).addDays(days);
    if (shows == Shows::Date) return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

// Memory the machine can give this process now: what the system has available, within the
// limit of the process's control group when it has one.
std::uint64_t availableMemory() {
    std::uint64_t avail = UINT64_MAX;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : meminfo.readAll().split('\n'))
            if (line.startsWith("MemAvailable:")) {
                const QList<QByteArray> parts = line.simplified().split(' ');
                if (parts.size() >= 2) avail = parts[1].toULongLong() * 1024;
            }
    }
    QFile self(QStringLiteral("/proc/self/cgroup"));
    if (self.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : self.readAll().split('\n')) {
            if (!line.startsWith("0::")) continue;
            const QString dir = QStringLiteral("/sys/fs/cgroup") + QString::fromUtf8(line.mid(3)).trimmed();
            QFile max(dir + QStringLiteral("/memory.max")), current(dir + QStringLiteral("/memory.current"));
            if (!max.open(QIODevice::ReadOnly) || !current.open(QIODevice::ReadOnly)) break;
            bool okMax = false, okCur = false;
            const std::uint64_t m = max.readAll().trimmed().toULongLong(&okMax);
            const std::uint64_t c = current.readAll().trimmed().toULongLong(&okCur);
            if (okMax && okCur) avail = std::min(avail, m > c ? m - c : 0);
        }
    }
    return avail;
}

// Reading the rows of one sheet, element by element.
class SheetRows {
public:
    SheetRows(const SharedStrings& shared, const std::vector<Shows>& formats, bool date1904, const RowSink& sink)
        : shared_(shared), formats_(formats), date1904_(date1904), sink_(sink) {}

    bool text(std::string_view s) {
        std::string* to = inV_ ? &v_ : inT_ ? &text_ : nullptr;
        if (!to) return true;
        to->append(s);
        qsizetype& count = inV_ ? vCount_ : textCount_;
        count += characters(s);
        if (count > kMaxCellText) {
            why_ = QStringLiteral("第 %1 行有超过 %2 个字符的单元格").arg(number_).arg(kMaxCellText);
            return false;
        }
        return true;
    }
    bool sawData() const { return dataDepth_ > 0; }
    bool finished() const { return finished_; }
    // Why the reading stopped; empty when the sink stopped it or the sheet ended.
    const QString& why() const { return why_; }

    bool start(std::string_view name, const char** atts) {
        ++depth_;
        if (dataDepth_ < 0) {
            if (depth_ == 1 && name != "worksheet") {
                why_ = QStringLiteral("工作表已损坏");
                return false;
            }
            if (depth_ == 2 && name == "sheetData") dataDepth_ = depth_;
            return true;
        }
        if (depth_ == dataDepth_ + 1) {
            inRow_ = name == "row";
            if (inRow_) {
                const int r = number(attribute(atts, "r"));
                number_ = r > 0 ? r : number_ + 1;
                cells_.clear();
            }
        } else if (depth_ == dataDepth_ + 2 && inRow_) {
            inCell_ = name == "c";
            if (inCell_) {
                col_ = columnOf(attribute(atts, "r"));
                const std::string_view t = attribute(atts, "t");
                type_ = t == "s"                 ? Type::Shared
                        : t == "inlineStr"       ? Type::Inline
                        : t == "str" || t == "e" ? Type::Text
                        : t == "b"               ? Type::Logical
                                                 : Type::Number;
                style_ = std::max(0, number(attribute(atts, "s")));
                v_.clear();
                text_.clear();
                vCount_ = textCount_ = 0;
                haveV_ = false;
            }
        } else if (depth_ == dataDepth_ + 3 && inCell_) {
            if (name == "v" && !haveV_)
                inV_ = true;
            else if (name == "is")
                inIs_ = true;
        } else if (inIs_) {
            if (name == "rPh")
                ++phonetic_;
            else if (name == "t" && phonetic_ == 0)
                inT_ = true;
        }
        return true;
    }

    bool end(std::string_view name) {
        const int depth = depth_--;
        if (dataDepth_ < 0) return true;
        if (depth == dataDepth_) {
            finished_ = true;
            return false;
        }
        if (depth == dataDepth_ + 1) {
            if (!inRow_) return true;
            inRow_ = false;
            dropTrailingEmpty(cells_);
            return sink_(number_, cells_);
        }
        if (depth == dataDepth_ + 2) {
            if (!inCell_) return true;
            inCell_ = false;
            return placeCell();
        }
        if (depth == dataDepth_ + 3) {
            if (inV_) {
                inV_ = false;
                haveV_ = true;
            }
            inIs_ = false;
            phonetic_ = 0;
            inT_ = false;
            return true;
        }
        if (inIs_) {
            if (name == "rPh" && phonetic_ > 0)
                --phonetic_;
            else if (name == "t")
                inT_ = false;
        }
        return true;
    }

private:
    // A whole number in plain digits; -1 for anything else.
    static int number(std::string_view s) {
        if (s.empty() || s.size() > 9) return -1;
        int n = 0;
        for (const char c : s) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    }

    // "AB12" → 27 (columns from 0); -1 without letters.
    static int columnOf(std::string_view ref) {
        int col = 0;
        bool any = false;
        for (const char c : ref) {
            if (c >= 'A' && c <= 'Z')
                col = col * 26 + (c - 'A' + 1);
            else if (c >= 'a' && c <= 'z')
                col = col * 26 + (c - 'a' + 1);
            else
                break;
            any = true;
            if (col > kMaxColumns) return kMaxColumns;
        }
        return any ? col - 1 : -1;
    }

    static QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

    bool placeCell() {
        int col = col_ < 0 ? int(cells_.size()) : col_;
        if (col >= kMaxColumns) return true;
        QString value;
        if (type_ == Type::Shared) {
            // Plain digits as every writer gives them; anything else read as a number would be.
            long long i = number(v_);
            bool ok = i >= 0;
            if (!ok) i = utf8(v_).toLongLong(&ok);
            if (!ok || i < 0 || std::size_t(i) >= shared_.size()) {
                why_ = QStringLiteral("共享字符串编号无效");
                return false;
            }
            value = utf8(shared_[std::size_t(i)]);
        } else if (type_ == Type::Inline) {
            value = utf8(text_);
        } else if (type_ == Type::Text) {
            value = utf8(v_);
        } else if (type_ == Type::Logical) {
            value = v_ == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (!v_.empty()) {
            const QString v = utf8(v_);
            bool ok = false;
            const double d = v.toDouble(&ok);
            const Shows shows =
                style_ >= 0 && std::size_t(style_) < formats_.size() ? formats_[std::size_t(style_)] : Shows::Number;
            value = !ok ? v : shows == Shows::Number ? numeral(d) : dayText(d, shows, date1904_);
        }
        while (cells_.size() < col) cells_ << QString();
        if (cells_.size() == col)
            cells_ << value;
        else
            cells_[col] = value;
        return true;
    }

    const SharedStrings& shared_;
    const std::vector<Shows>& formats_;
    const bool date1904_;
    const RowSink& sink_;
    int depth_ = 0, dataDepth_ = -1;
    bool finished_ = false;
    QString why_;
    // The row being read.
    bool inRow_ = false;
    int number_ = 0;
    QStringList cells_;
    // The cell being read.
    bool inCell_ = false, inV_ = false, haveV_ = false, inIs_ = false, inT_ = false;
    int phonetic_ = 0;
    int col_ = -1, style_ = 0;
    enum class Type : std::uint8_t { Number, Shared, Inline, Text, Logical } type_ = Type::Number;
    std::string v_, text_;
    qsizetype vCount_ = 0, textCount_ = 0; // their characters
};

// The shared string table, read as a stream: the text of each item, every <t> inside it but
// not the phonetic runs.
std::optional<QString> readShared(Zip& zip, SharedStrings& shared) {
    struct Items {
        SharedStrings& shared;
        int depth = 0, phonetic = 0;
        bool inItem = false, inT = false;
        std::string item;
        qsizetype count = 0; // its characters
        QString why;
        bool start(std::string_view name, const char**) {
            ++depth;
            if (depth == 2) {
                inItem = name == "si";
                item.clear();
                count = 0;
                phonetic = 0;
            } else if (inItem) {
                if (name == "rPh")
                    ++phonetic;
                else if (name == "t" && phonetic == 0)
                    inT = true;
            }
            return true;
        }
        bool end(std::string_view name) {
            if (depth == 2 && inItem) {
                shared.add(item);
                inItem = false;
            } else if (inItem) {
                if (name == "rPh" && phonetic > 0)
                    --phonetic;
                else if (name == "t")
                    inT = false;
            }
            --depth;
            return true;
        }
        bool text(std::string_view s) {
            if (!inT) return true;
            item.append(s);
            count += characters(s);
            if (count > kMaxCellText) {
                why = QStringLiteral("共享字符串表中有超过 %1 个字符的文字").arg(kMaxCellText);
                return false;
            }
            return true;
        }
    } items{shared};
    const Pulled p = pull(zip, "xl/sharedStrings.xml", items);
    if (p == Pulled::Unreadable) return zip.error();
    if (!items.why.isEmpty()) return items.why;
    if (p != Pulled::Done) return QStringLiteral("共享字符串表已损坏");
    return std::nullopt;
}

} // namespace

bool readXlsx(const QString& path, const RowSink& sink, QString* error, const ReadLimits& limits) {
    auto fail = [&](const QString& why) {
        if (error) *error = damaged(path, why);
        return false;
    };
    Zip zip(path);
    if (!zip.ok()) return fail(zip.error());
    if (!zip.has("xl/workbook.xml")) return fail(QStringLiteral("其中没有工作簿"));
    const Book book = bookOf(zip);
    const auto sheetSize = zip.size(book.sheetPart);
    if (!sheetSize) return fail(zip.error());
    const bool hasShared = zip.has("xl/sharedStrings.xml");
    const auto sharedSize = hasShared ? zip.size("xl/sharedStrings.xml") : std::optional<zip_uint64_t>(0);
    if (!sharedSize) return fail(zip.error());

    // The shared strings are held while the sheet is read (their UTF-8 and where each
    // begins: at most half as much again as their XML); the rows a caller keeps take, at an
    // estimate, a third of their XML.
    const std::uint64_t need = *sharedSize * 3 / 2 + *sheetSize / 3;
    const std::uint64_t have = limits.memory ? limits.memory : availableMemory();
    if (need > have) {
        if (error)
            *error = QStringLiteral("%1 太大，本机内存不足以读取（约需 %2 MB，现有 %3 MB 可用）")
                         .arg(QFileInfo(path).fileName())
                         .arg((need + (1u << 20) - 1) >> 20)
                         .arg(have >> 20);
        return false;
    }

    SharedStrings shared;
    if (hasShared)
        if (const auto why = readShared(zip, shared)) return fail(*why);
    const std::vector<Shows> formats = cellFormats(zip);

    SheetRows rows(shared, formats, book.date1904, sink);
    const Pulled p = pull(zip, book.sheetPart, rows);
    if (p == Pulled::Unreadable) return fail(zip.error());
    if (!rows.why().isEmpty()) return fail(rows.why());
    if (p == Pulled::Broken || (p == Pulled::Done && !rows.sawData())) return fail(QStringLiteral("工作表已损坏"));
    return true;
}

std::optional<Rows> readXlsx(const QString& path, QString* error) {
    Rows rows;
    if (!readXlsx(
            path,
            [&](int, QStringList& cells) {
                rows.push_back(std::move(cells));
                return true;
            },
            error))
        return std::nullopt;
    return rows;
}

// In this process: only for a file already known to be sound, or inside the child below.
static std::optional<Rows> readXlsHere(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<Rows> {
        if (error) *error = damaged(path, why);
        return std::nullopt;
    };
    const void* h = nullptr;
    int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        // Closer takes over the handle only after a successful open, so a handle left by a failed
        // one is closed here.
        if (h) freexl_close(h);
        return fail(QStringLiteral("错误代码 %1").arg(rc));
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{h};
    unsigned int protectedFlag = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &protectedFlag) == FREEXL_OK &&
        protectedFlag == FREEXL_BIFF_OBFUSCATED)
        return fail(QStringLiteral("文件有密码保护"));
    if ((rc = freexl_select_active_worksheet(h, 0)) != FREEXL_OK) return fail(QStringLiteral("其中没有工作表"));
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    if ((rc = freexl_worksheet_dimensions(h, &nRows, &nCols)) != FREEXL_OK)
        return fail(QStringLiteral("错误代码 %1").arg(rc));
    Rows rows;
    rows.reserve(nRows);
    for (unsigned int r = 0; r < nRows; ++r) {
        QStringList cells;
        for (unsigned short c = 0; c < nCols; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(h, r, c, &v);
            if (rc != FREEXL_OK) return fail(QStringLiteral("第 %1 行第 %2 列无法读取").arg(r + 1).arg(c + 1));
            switch (v.type) {
            case FREEXL_CELL_INT:
                cells << QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cells << numeral(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells << QString::fromUtf8(v.value.text_value);
                break;
            default:
                cells << QString();
                break;
            }
        }
        dropTrailingEmpty(cells);
        rows.push_back(std::move(cells));
    }
    return rows;
}

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

} // namespace

std::optional<Rows> readIsolated(const std::function<std::optional<Rows>(QString* error)>& read, const QString& path,
                                 QString* error) {
    int fds[2];
    if (::pipe(fds) != 0) return read(error);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return read(error);
    }
    if (child == 0) {
        ::close(fds[0]);
        QString e;
        const auto rows = read(&e);
        QByteArray out;
        QDataStream ds(&out, QIODevice::WriteOnly);
        ds << bool(rows) << e << quint32(rows ? rows->size() : 0);
        if (rows)
            for (const QStringList& r : *rows) ds << r;
        ::_exit(writeAll(fds[1], out) ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray in;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        in.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = damaged(path, QStringLiteral("文件已损坏，读取时出错"));
        return std::nullopt;
    }
    QDataStream ds(in);
    bool ok = false;
    QString e;
    quint32 n = 0;
    ds >> ok >> e >> n;
    if (ds.status() != QDataStream::Ok) {
        if (error) *error = damaged(path, QStringLiteral("文件已损坏，读取时出错"));
        return std::nullopt;
    }
    if (!ok) {
        if (error) *error = e;
        return std::nullopt;
    }
    Rows rows;
    rows.reserve(n);
    for (quint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
        QStringList r;
        ds >> r;
        rows.push_back(std::move(r));
    }
    if (ds.status() != QDataStream::Ok) {
        if (error) *error = damaged(path, QStringLiteral("文件已损坏，读取时出错"));
        return std::nullopt;
    }
    return rows;
}

std::optional<Rows> readXls(const QString& path, QString* error) {
    // The .xls library can run past its buffers on a damaged file: it reads in a child
    // process, so such a file is refused instead of taking the program down.
    return readIsolated([&](QString* e) { return readXlsHere(path, e); }, path, error);
}

namespace {

enum class Kind { Xlsx, Xls, Unknown, Unopened };

Kind kindOf(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1 无法打开：%2").arg(QFileInfo(path).fileName(), systemErrorText(errno));
        return Kind::Unopened;
    }
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04")) return Kind::Xlsx;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Kind::Xls;
    if (error) *error = damaged(path, QStringLiteral("既不是 .xlsx 也不是 .xls 工作簿"));
    return Kind::Unknown;
}

} // namespace

bool readFirstSheet(const QString& path, const RowSink& sink, QString* error, const ReadLimits& limits) {
    switch (kindOf(path, error)) {
    case Kind::Xlsx:
        return readXlsx(path, sink, error, limits);
    case Kind::Xls: {
        auto rows = readXls(path, error);
        if (!rows) return false;
        for (std::size_t i = 0; i < rows->size(); ++i)
            if (!sink(int(i) + 1, (*rows)[i])) break;
        return true;
    }
    default:
        return false;
    }
}

std::optional<Rows> readFirstSheet(const QString& path, QString* error) {
    switch (kindOf(path, error)) {
    case Kind::Xlsx:
        return readXlsx(path, error);
    case Kind::Xls:
        return readXls(path, error);
    default:
        return std::nullopt;
    }
}

} // namespace tess::sheet

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/report/render.h"
#include "store/ownfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QThread>

#include "store/files.h"

#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace tess::report {

// Text is laid out from the font's own glyphs and advances (ledger text needs no shaping), and
// each distinct text once per report: a thousand pages of figures draw in a few seconds.
struct PageRenderer::Run {
    QList<quint32> glyphs;
    QList<double> at;      // where each character starts, and after the last one where the text ends
    bool fallback = false; // a character the font lacks: Qt's own text drawing finds another
    double width() const { return at.back(); }
    double width(qsizetype from, qsizetype to) const { return at[to] - at[from]; }
};

struct PageRenderer::Face {
    QFont font;
    QRawFont raw;
    double pixelSize = 0, points = 0;
    double ascent = 0, descent = 0;
    struct Placed {
        Run run;
        Fit fit;
        bool fitted = false;
        double room = -1, height = -1;
    };
    QHash<QString, Placed> cache;
    // The face at a smaller size, by steps of 1/20.
    QHash<int, QRawFont> rawAt;
    QHash<int, QFont> fontAt;
};

namespace {
// Wrapped lines stand this far apart, in ems: CJK glyphs fill their em, so a little more.
constexpr double kLineSpacing = 1.05;
// No printed text gets smaller than this many points.
constexpr double kFloorPoints = 6.0;
constexpr int kSteps = 20;

double stepDown(double scale) { return std::floor(scale * kSteps + 1e-9) / kSteps; }
} // namespace

PageRenderer::PageRenderer(const Report& report, double dpi) : r_(report), dpi_(dpi) {}
// Defined here because unique_ptr needs the complete Face to delete it.
PageRenderer::~PageRenderer() = default;

std::vector<QFont> PageRenderer::fonts() const {
    std::vector<QFont> out;
    for (const auto& f : faces_)
        if (f) out.push_back(f->font);
    return out;
}

PageRenderer::Face& PageRenderer::face(int which) {
    auto& f = faces_[which];
    if (!f) {
        f = std::make_unique<Face>();
        const Layout& l = r_.layout();
        const double pt = which == 2 ? l.titleSize : l.fontSize;
        f->points = pt;
        f->pixelSize = pt * dpi_ / 72.0;
        f->font = QFont(l.fontFamily);
        f->font.setPixelSize(std::max(1, int(f->pixelSize + 0.5)));
        f->font.setBold(which != 0);
        f->raw = QRawFont::fromFont(f->font);
        f->raw.setPixelSize(f->pixelSize);
        f->ascent = f->raw.ascent();
        f->descent = f->raw.descent();
    }
    return *f;
}

const PageRenderer::Run& PageRenderer::run(Face& f, const QString& s) {
    auto it = f.cache.find(s);
    if (it != f.cache.end()) return it->run;
    // Bounded: the texts that repeat do so close together, and every drawing thread has one.
    if (f.cache.size() > 2000) f.cache.clear();
    Run run;
    for (char32_t c : s.toUcs4()) used_.insert(c);
    run.glyphs = f.raw.glyphIndexesForString(s);
    for (int i = 0; i < run.glyphs.size(); ++i)
        if (run.glyphs[i] == 0 && !s[i].isSpace()) run.fallback = true;
    run.at.reserve(s.size() + 1);
    run.at.append(0);
    if (!run.fallback && run.glyphs.size() == s.size()) {
        double cx = 0;
        for (const QPointF& d : f.raw.advancesForGlyphIndexes(run.glyphs)) run.at.append(cx += d.x());
    } else {
        run.fallback = true;
        const QFontMetricsF m(f.font);
        for (qsizetype i = 1; i <= s.size(); ++i) run.at.append(m.horizontalAdvance(s.left(i)));
    }
    Face::Placed placed;
    placed.run = std::move(run);
    return f.cache.insert(s, std::move(placed))->run;
}

PageRenderer::Fit PageRenderer::fit(int which, const QString& s, double width, double height) {
    Face& f = face(which);
    return fit(f, run(f, s), s, std::max(0.0, width - 2 * px(1.0)), height);
}

PageRenderer::Fit PageRenderer::fit(Face& f, const Run& run, const QString& s, double room, double height) const {
    Fit out;
    const double w = run.width();
    if (w <= room + 0.5) {
        out.lines << s;
        return out;
    }
    const double floor = std::min(1.0, kFloorPoints / f.points);
    // Smaller, on one line.
    if (const double one = stepDown(room / w); one >= floor) {
        out.scale = one;
        out.lines << s;
        return out;
    }
    // Two lines, broken where the longer of them is shortest, or at a blank.
    const qsizetype n = s.size();
    auto trimmedWidth = [&](qsizetype from, qsizetype to) {
        while (from < to && s[from].isSpace()) ++from;
        while (to > from && s[to - 1].isSpace()) --to;
        return run.width(from, to);
    };
    qsizetype best = -1, bestBlank = -1;
    double bestCost = 0, blankCost = 0;
    for (qsizetype k = 1; k < n; ++k) {
        if (s[k].isLowSurrogate()) continue;
        const double cost = std::max(trimmedWidth(0, k), trimmedWidth(k, n));
        if (best < 0 || cost < bestCost) best = k, bestCost = cost;
        if (s[k - 1].isSpace() && (bestBlank < 0 || cost < blankCost)) bestBlank = k, blankCost = cost;
    }
    const double byHeight = height / (2 * kLineSpacing * f.pixelSize);
    // Words stay whole when the lines still fit at the floor.
    if (bestBlank >= 0 && stepDown(std::min({1.0, byHeight, room / blankCost})) >= floor)
        best = bestBlank, bestCost = blankCost;
    if (best > 0) {
        const double two = stepDown(std::min({1.0, byHeight, room / bestCost}));
        if (two >= floor) {
            out.scale = two;
            out.lines << s.left(best).trimmed() << s.mid(best).trimmed();
            return out;
        }
    }
    // Past that: at the floor, as much as fits, and "…" where it was cut.
    out.cut = true;
    out.scale = floor;
    const QString ellipsis = QStringLiteral("…");
    const double markW = QFontMetricsF(f.font).horizontalAdvance(ellipsis) * floor;
    const double limit = room / floor;
    const int lines = byHeight >= floor ? 2 : 1;
    qsizetype from = 0;
    for (int line = 0; line < lines && from < n; ++line) {
        const bool last = line == lines - 1;
        qsizetype to = from;
        const double avail = last ? limit - markW / floor : limit;
        while (to < n && run.width(from, to + 1) <= avail) ++to;
        if (to < n && s[to].isLowSurrogate()) --to;
        if (to == from && !last) break;
        QString piece = s.mid(from, to - from);
        if (last) piece = piece.trimmed() + ellipsis;
        out.lines << piece.trimmed();
        from = to;
        while (from < n && s[from].isSpace()) ++from;
    }
    if (out.lines.isEmpty()) out.lines << ellipsis; // not one character fits: the mark alone
    return out;
}

void PageRenderer::text(QPainter& p, Face& f, const QString& s, double x, double y, double w, double h, Align a) {
    if (s.isEmpty()) return;
    const double pad = px(1.0);
    const double room = std::max(0.0, w - 2 * pad);
    run(f, s);
    Face::Placed& placed = *f.cache.find(s);
    if (!placed.fitted || placed.room != room || placed.height != h) {
        placed.fit = fit(f, placed.run, s, room, h);
        placed.fitted = true;
        placed.room = room;
        placed.height = h;
    }
    const Run& run = placed.run;
    const Fit& fit = placed.fit;
    const double sc = fit.scale;
    const int step = int(std::lround(sc * kSteps));
    const double ascent = f.ascent * sc, descent = f.descent * sc;
    const double lineH = kLineSpacing * f.pixelSize * sc;
    // A recorded page (the preview keeps every page as a picture) is far smaller as text than as
    // glyph runs, which carry their font along.
    const bool asText = run.fallback || recorded_;
    const QFont* font = &f.font;
    const QRawFont* raw = &f.raw;
    if (step != kSteps) {
        if (asText) {
            auto it = f.fontAt.find(step);
            if (it == f.fontAt.end()) {
                QFont small = f.font;
                small.setPixelSize(std::max(1, int(f.pixelSize * sc + 0.5)));
                it = f.fontAt.insert(step, small);
            }
            font = &*it;
        } else {
            auto it = f.rawAt.find(step);
            if (it == f.rawAt.end()) {
                QRawFont small = f.raw;
                small.setPixelSize(f.pixelSize * sc);
                it = f.rawAt.insert(step, small);
            }
            raw = &*it;
        }
    }
    const int count = int(fit.lines.size());
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        const QString& line = fit.lines[i];
        // Where the line starts in the text: the glyphs and advances of a whole line are its own.
        const bool whole = count == 1 && !fit.cut;
        if (!whole) {
            const qsizetype at = s.indexOf(line.endsWith(QStringLiteral("…")) ? line.chopped(1) : line, from);
            from = at < 0 ? from : at;
        }
        const bool marked = fit.cut && line.endsWith(QStringLiteral("…"));
        const QString drawn = whole ? s : line;
        const qsizetype chars = whole ? s.size() : (marked ? line.size() - 1 : line.size());
        double lineW = whole ? run.width() * sc : run.width(from, from + chars) * sc;
        if (marked) lineW += QFontMetricsF(*font).horizontalAdvance(QStringLiteral("…")) * (asText ? 1.0 : sc);
        double tx = x + pad;
        if (lineW < room) {
            if (a == Align::Right)
                tx = x + w - pad - lineW;
            else if (a == Align::Center)
                tx = x + (w - lineW) / 2;
        }
        const double centre = y + h / 2 + (count == 2 ? (i - 0.5) * lineH : 0);
        const double baseline = centre + (ascent - descent) / 2;
        if (asText) {
            if (current_ != &f || step != kSteps) {
                p.setFont(*font);
                current_ = step != kSteps ? nullptr : &f;
            }
            p.drawText(QPointF(tx, baseline), drawn);
        } else {
            Glyphs& g = glyphs(f, step, *raw);
            for (qsizetype c = 0; c < chars; ++c) {
                g.glyphs.append(run.glyphs[from + c]);
                g.positions.append(QPointF(tx + (run.at[from + c] - run.at[from]) * sc, baseline));
            }
            if (marked) {
                // The mark in the face's own glyph when it has one.
                const QList<quint32> mark = raw->glyphIndexesForString(QStringLiteral("…"));
                if (!mark.isEmpty() && mark[0] != 0) {
                    g.glyphs.append(mark[0]);
                    g.positions.append(QPointF(tx + run.width(from, from + chars) * sc, baseline));
                    used_.insert(U'…');
                }
            }
        }
        from += chars;
    }
}

PageRenderer::Glyphs& PageRenderer::glyphs(const Face& f, int step, const QRawFont& raw) {
    for (Glyphs& g : pending_)
        if (g.face == &f && g.step == step) return g;
    pending_.push_back({&f, step, raw, {}, {}});
    return pending_.back();
}

void PageRenderer::draw(QPainter& p, int page) {
    const Report& r = r_;
    const Layout& l = r.layout();
    recorded_ = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Picture;
    current_ = nullptr;
    const double usable = l.pageWidth() - l.marginLeft - l.marginRight;
    const double bandMm = l.bandWidth();
    const double left = px(l.marginLeft + std::max(0.0, (usable - bandMm) / 2));
    const double bandW = px(bandMm);
    const double rowH = px(l.rowHeight);
    const int ref = r.firstRowOn(page);
    p.setPen(Qt::black);

    Face& body = face(0);
    Face& bold = face(1);
    auto bands = [&](const std::vector<Band>& list, double top) {
        for (const Band& b : list) {
            text(p, body, r.fill(b.left, page, ref), left, top, bandW, rowH, Align::Left);
            text(p, body, r.fill(b.center, page, ref), left, top, bandW, rowH, Align::Center);
            text(p, body, r.fill(b.right, page, ref), left, top, bandW, rowH, Align::Right);
            top += rowH;
        }
    };
    if (!l.title.isEmpty())
        text(p, face(2), r.fill(l.title, page, ref), px(l.marginLeft), px(l.marginTop), px(usable), px(r.titleHeight()),
             Align::Center);
    bands(l.header, px(l.marginTop + r.titleHeight()));

    // Column headings.
    const double top = px(r.bodyTop());
    std::vector<double> xs{left};
    for (const Column& c : l.columns) xs.push_back(xs.back() + px(c.width));
    for (std::size_t c = 0; c < l.columns.size(); ++c)
        text(p, bold, l.columns[c].heading, xs[c], top, xs[c + 1] - xs[c], rowH, Align::Center);

    // Lines.
    auto [from, to] = r.pageLines(page);
    const int count = int(to - from);
    const int ruled = l.rowsPerPage > 0 ? l.rowsPerPage : count;
    QList<QLineF> thin;
    double y = top + rowH;
    for (const Report::Line* line = from; line != to; ++line, y += rowH) {
        switch (line->kind) {
        case Report::Kind::Row:
            for (std::size_t c = 0; c < l.columns.size(); ++c)
                text(p, body, r.cell(*line, int(c)), xs[c], y, xs[c + 1] - xs[c], rowH, l.columns[c].align);
            break;
        case Report::Kind::GroupHeader:
            text(p, bold, r.fill(l.group.header, page, r.groupFirstRow(line->ref)), left, y, bandW, rowH, Align::Left);
            break;
        case Report::Kind::Subtotal:
        case Report::Kind::Total: {
            const QString caption = line->kind == Report::Kind::Total ? l.total : l.group.footer;
            std::size_t span = 0; // the caption takes the columns before the first summed one
            while (span < l.columns.size() && !l.columns[span].sum) ++span;
            text(p, bold, r.fill(caption, page, r.groupFirstRow(line->ref)), xs[0], y,
                 xs[std::max<std::size_t>(span, 1)] - xs[0], rowH, Align::Center);
            for (std::size_t c = span; c < l.columns.size(); ++c)
                text(p, bold, r.cell(*line, int(c)), xs[c], y, xs[c + 1] - xs[c], rowH, l.columns[c].align);
            break;
        }
        }
    }
    // Rules: the headings, every line (the blank ones of a fixed-length page too), the columns.
    const double bottom = top + rowH * (ruled + 1);
    for (int i = 1; i <= ruled; ++i) thin.append(QLineF(left, top + rowH * i, left + bandW, top + rowH * i));
    for (std::size_t c = 1; c + 1 < xs.size(); ++c) thin.append(QLineF(xs[c], top, xs[c], bottom));
    QPen pen(Qt::black);
    pen.setWidthF(px(0.15));
    p.setPen(pen);
    p.drawLines(thin);
    pen.setWidthF(px(0.35));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(left, top, bandW, bottom - top));
    p.setPen(Qt::black);

    bands(l.footer, px(r.footerTop()));

    // The page's glyphs, one run per face and size: far less for the writer to say than a run
    // per text.
    for (Glyphs& g : pending_) {
        if (g.glyphs.isEmpty()) continue;
        QGlyphRun run;
        run.setRawFont(g.raw);
        run.setGlyphIndexes(g.glyphs);
        run.setPositions(g.positions);
        p.drawGlyphRun(QPointF(0, 0), run);
        g.glyphs.clear();
        g.positions.clear();
    }
}

bool drawAll(const Report& report, QPainter& painter, QPagedPaintDevice& device, double dpi, PageRenderer* renderer,
             const std::function<bool(int)>& progress, const std::vector<int>* pages) {
    PageRenderer own(report, dpi);
    PageRenderer& pr = renderer ? *renderer : own;
    const int count = pages ? int(pages->size()) : report.pageCount();
    for (int i = 0; i < count; ++i) {
        const int page = pages ? (*pages)[std::size_t(i)] : i;
        if (i > 0 && !device.newPage()) return false;
        pr.draw(painter, page);
        if (progress && !progress(page)) return false;
    }
    return true;
}

std::vector<int> pageSequence(int pageCount, const QPageRanges& ranges, int copies, bool collate, bool lastFirst) {
    std::vector<int> pages;
    for (int p = 1; p <= pageCount; ++p)
        if (ranges.isEmpty() || ranges.contains(p)) pages.push_back(p - 1);
    if (lastFirst) std::reverse(pages.begin(), pages.end());
    std::vector<int> out;
    copies = std::max(1, copies);
    out.reserve(pages.size() * std::size_t(copies));
    if (collate) {
        for (int c = 0; c < copies; ++c) out.insert(out.end(), pages.begin(), pages.end());
    } else {
        for (int p : pages) out.insert(out.end(), std::size_t(copies), p);
    }
    return out;
}

namespace {

int hexValue(std::string_view s) {
    int v = 0;
    for (char c : s) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= c - '0';
        else if (c >= 'A' && c <= 'F')
            v |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v |= c - 'a' + 10;
        else
            return -1;
    }
    return v;
}

// Rewrites the 4-digit target codes of one text map (bfrange arrays, single-glyph ranges, bfchar
// pairs) in place; the length never changes, so the file's offsets stay right.
void mendSection(char* b, char* e, bool ranges, const std::unordered_map<int, int>& to) {
    auto patch = [&](char* lt) { // lt at '<' of a 4-digit code
        const int v = hexValue(std::string_view(lt + 1, 4));
        if (auto it = to.find(v); it != to.end()) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04X", unsigned(it->second));
            std::memcpy(lt + 1, buf, 4);
        }
    };
    for (char* p = b; p < e;) {
        char* nl = static_cast<char*>(std::memchr(p, '\n', std::size_t(e - p)));
        char* end = nl ? nl : e;
        // Tokens of the line: <hex> and [ ... ].
        std::vector<char*> codes;
        bool inArray = false;
        std::vector<char*> arrayCodes;
        for (char* q = p; q < end; ++q) {
            if (*q == '[')
                inArray = true;
            else if (*q == ']')
                inArray = false;
            else if (*q == '<') {
                char* gt = static_cast<char*>(std::memchr(q, '>', std::size_t(end - q)));
                if (!gt) break;
                if (gt - q == 5)
                    (inArray ? arrayCodes : codes).push_back(q);
                else if (!inArray)
                    codes.push_back(nullptr); // a code of another width: leave the line
                q = gt;
            }
        }
        if (ranges) {
            for (char* c : arrayCodes) patch(c);
            if (codes.size() == 3 && codes[0] && codes[1] && codes[2] && std::memcmp(codes[0], codes[1], 6) == 0)
                patch(codes[2]);
        } else if (codes.size() == 2 && codes[1]) {
            patch(codes[1]);
        }
        p = end + 1;
    }
}

} // namespace

namespace {

// For one font: the glyph of every character of the basic plane, and the lowest character of
// each glyph, as the writer names it. Made once per font and kept: it takes a look-up of every
// character.
struct GlyphNames {
    QList<quint32> glyphs; // of U+0001.., the surrogates left out
    std::unordered_map<quint32, int> lowest;
};

qsizetype glyphSlot(char32_t c) { return qsizetype(c) - 1 - (c >= 0xE000 ? 0x800 : 0); }

std::shared_ptr<const GlyphNames> glyphNames(const QFont& font) {
    static std::mutex lock;
    static std::map<std::pair<QString, bool>, std::shared_ptr<const GlyphNames>> known;
    const std::pair<QString, bool> key{font.family(), font.bold()};
    {
        std::lock_guard<std::mutex> g(lock);
        if (auto it = known.find(key); it != known.end()) return it->second;
    }
    QString all;
    all.reserve(0xFFFF);
    std::vector<int> codes;
    for (int u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000) continue;
        all.append(QChar(char16_t(u)));
        codes.push_back(u);
    }
    auto names = std::make_shared<GlyphNames>();
    const QRawFont raw = QRawFont::fromFont(font);
    names->glyphs = raw.glyphIndexesForString(all);
    if (names->glyphs.size() != all.size()) names->glyphs.clear();
    for (qsizetype i = 0; i < names->glyphs.size(); ++i)
        if (names->glyphs[i] != 0) names->lowest.emplace(names->glyphs[i], codes[std::size_t(i)]);
    std::lock_guard<std::mutex> g(lock);
    return known.emplace(key, std::move(names)).first->second;
}

// The text map's codes to rename: for each glyph drawn that several characters share, the
// lowest of them (what the writer names) to the one drawn, unless that one was drawn too.
std::unordered_map<int, int> textMapRenames(const std::vector<QFont>& fonts, const QSet<char32_t>& used) {
    std::unordered_map<int, int> to;
    for (const QFont& f : fonts) {
        const auto names = glyphNames(f);
        if (names->glyphs.isEmpty()) continue;
        for (char32_t c : used) {
            if (c < 1 || c >= 0x10000 || (c >= 0xD800 && c < 0xE000)) continue;
            const quint32 g = names->glyphs[glyphSlot(c)];
            if (g == 0) continue;
            const auto low = names->lowest.find(g);
            if (low != names->lowest.end() && low->second != int(c) && !used.contains(char32_t(low->second)))
                to[low->second] = int(c);
        }
    }
    return to;
}

bool renameInTextMap(const QString& pdfPath, const std::unordered_map<int, int>& to, QString* error) {
    if (to.empty()) return true;
    QFile f(pdfPath);
    if (!f.open(QIODevice::ReadWrite)) {
        if (error) *error = f.errorString();
        return false;
    }
    uchar* map = f.map(0, f.size());
    if (!map) {
        if (error) *error = f.errorString();
        return false;
    }
    char* const data = reinterpret_cast<char*>(map);
    const std::string_view all_(data, std::size_t(f.size()));
    // The text maps come with the fonts, after the pages.
    for (const auto& [open, close, ranges] :
         {std::tuple{std::string_view("beginbfrange"), std::string_view("endbfrange"), true},
          std::tuple{std::string_view("beginbfchar"), std::string_view("endbfchar"), false}}) {
        const std::size_t firstMap = all_.find("/CIDInit");
        std::size_t at = firstMap == std::string_view::npos ? all_.size() : firstMap;
        while ((at = all_.find(open, at)) != std::string_view::npos) {
            const std::size_t end = all_.find(close, at);
            if (end == std::string_view::npos) break;
            mendSection(data + at + open.size(), data + end, ranges, to);
            at = end;
        }
    }
    f.unmap(map);
    return true;
}

// One font of each kind is enough to find the characters that share a glyph.
std::vector<QFont> distinctFonts(const std::vector<QFont>& fonts) {
    std::vector<QFont> distinct;
    for (const QFont& f : fonts) {
        bool seen = false;
        for (const QFont& d : distinct) seen = seen || (d.family() == f.family() && d.bold() == f.bold());
        if (!seen) distinct.push_back(f);
    }
    return distinct;
}

} // namespace

bool mendTextMap(const QString& pdfPath, const std::vector<QFont>& fonts, const QSet<char32_t>& used, QString* error) {
    return renameInTextMap(pdfPath, textMapRenames(fonts, used), error);
}

namespace {

// What a new file of ours may be: read and write for all that the user's umask leaves.
QFileDevice::Permissions newFilePermissions() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    if (mode & S_IRUSR) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
    return p;
}

// Why writing into `folder` failed: a full disk is said as such (the PDF writer itself only
// reports that it stopped).
QString writeFailure(const QString& folder, int savedErrno, const QString& otherwise) {
    if (savedErrno == ENOSPC || savedErrno == EDQUOT) return systemErrorText(savedErrno);
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) == 0 &&
        std::uint64_t(st.f_bavail) * st.f_frsize < 256 * 1024)
        return systemErrorText(ENOSPC);
    return otherwise;
}

} // namespace

namespace {

// Joins PDFs of the Qt writer's making into one, as they come: every object but each file's
// catalogue and page tree is copied with its references renumbered, and one page tree over
// all pages is written at the end. Streams are copied as they are (their fonts stay each
// file's own). What is kept while joining is an offset per object and a number per page.
class PdfJoiner {
public:
    explicit PdfJoiner(QIODevice& out) : out_(out) {}
    bool add(std::string_view pdf, QString* why);
    bool finish(QString* why);

private:
    static constexpr int kInfo = 1, kCatalog = 2, kPages = 3;
    bool put(std::string_view s) {
        if (out_.write(s.data(), qint64(s.size())) != qint64(s.size())) return !(writeFailed_ = true);
        at_ += qint64(s.size());
        return true;
    }
    bool putRenumbered(std::string_view s, const std::vector<int>& to);
    bool startObject(int number) {
        if (std::size_t(number) >= offsets_.size()) offsets_.resize(std::size_t(number) + 1, -1);
        offsets_[std::size_t(number)] = at_;
        return put(std::to_string(number) + " 0 obj\n");
    }

    QIODevice& out_;
    qint64 at_ = 0;
    bool started_ = false, hasInfo_ = false, writeFailed_ = false;
    int next_ = kPages + 1;
    std::vector<qint64> offsets_; // by object number; -1 for none
    std::string kids_;
    int pageCount_ = 0;
};

bool regularChar(char c) { return !std::isspace(static_cast<unsigned char>(c)) && !std::strchr("()<>[]{}/%", c); }

// The number at `at` (skipping blanks first), and where it ends; -1 for none.
long long numberAt(std::string_view s, std::size_t& at) {
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    const std::size_t from = at;
    long long v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - from < 15) v = v * 10 + (s[at++] - '0');
    return at == from ? -1 : v;
}

// The object of a reference "N 0 R" after `key` in a dictionary; -1 for none.
int refAfter(std::string_view dict, std::string_view key) {
    std::size_t at = dict.find(key);
    if (at == std::string_view::npos) return -1;
    at += key.size();
    const long long n = numberAt(dict, at);
    const long long g = numberAt(dict, at);
    while (at < dict.size() && dict[at] == ' ') ++at;
    return n >= 0 && g == 0 && at < dict.size() && dict[at] == 'R' ? int(n) : -1;
}

bool PdfJoiner::putRenumbered(std::string_view s, const std::vector<int>& to) {
    std::string out;
    out.reserve(s.size() + 16);
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c < '0' || c > '9' || (i > 0 && regularChar(s[i - 1]))) {
            out += c;
            ++i;
            continue;
        }
        std::size_t j = i;
        const long long n = numberAt(s, j);
        std::size_t k = j;
        if (k < s.size() && s[k] == ' ') {
            const std::size_t g0 = ++k;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
            if (k > g0 && k + 1 < s.size() && s[k] == ' ' && s[k + 1] == 'R' &&
                (k + 2 == s.size() || !regularChar(s[k + 2]))) {
                if (n < 0 || std::size_t(n) >= to.size() || to[std::size_t(n)] <= 0) return false;
                out += std::to_string(to[std::size_t(n)]);
                out.append(s.substr(j, k + 2 - j));
                i = k + 2;
                continue;
            }
        }
        out.append(s.substr(i, j - i));
        i = j;
    }
    return put(out);
}

bool PdfJoiner::add(std::string_view pdf, QString* why) {
    auto bad = [&](const char* what) {
        if (why) *why = QStringLiteral("页面文件无法合并（%1）").arg(QLatin1String(what));
        return false;
    };
    auto failedWrite = [&] {
        if (why) *why = out_.errorString();
        return false;
    };
    // The cross-reference table: one section from object 0, twenty bytes an entry.
    const std::size_t sx = pdf.rfind("startxref");
    if (sx == std::string_view::npos) return bad("startxref");
    std::size_t at = sx + 9;
    const long long xref = numberAt(pdf, at);
    if (xref < 0 || std::size_t(xref) + 4 > pdf.size() || pdf.substr(std::size_t(xref), 4) != "xref")
        return bad("xref");
    at = std::size_t(xref) + 4;
    const long long first = numberAt(pdf, at), count = numberAt(pdf, at);
    if (first != 0 || count < 1) return bad("xref");
    std::vector<std::pair<long long, int>> placed; // offset, object
    for (long long n = 0; n < count; ++n) {
        const long long off = numberAt(pdf, at);
        const long long gen = numberAt(pdf, at);
        while (at < pdf.size() && pdf[at] == ' ') ++at;
        if (off < 0 || gen < 0 || at >= pdf.size()) return bad("xref");
        if (pdf[at] == 'n') {
            if (off >= xref) return bad("xref");
            placed.emplace_back(off, int(n));
        }
        ++at;
    }
    const std::size_t tr = pdf.find("trailer", at);
    if (tr == std::string_view::npos) return bad("trailer");
    const std::string_view trailer = pdf.substr(tr, sx - tr);
    const int root = refAfter(trailer, "/Root"), info = refAfter(trailer, "/Info");
    std::sort(placed.begin(), placed.end());
    std::vector<std::size_t> from(std::size_t(count), 0), to(std::size_t(count), 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        from[std::size_t(placed[i].second)] = std::size_t(placed[i].first);
        to[std::size_t(placed[i].second)] =
            i + 1 < placed.size() ? std::size_t(placed[i + 1].first) : std::size_t(xref);
    }
    // An object's text after "N 0 obj".
    auto body = [&](int n) -> std::string_view {
        if (n <= 0 || n >= count || to[std::size_t(n)] == 0) return {};
        std::string_view s = pdf.substr(from[std::size_t(n)], to[std::size_t(n)] - from[std::size_t(n)]);
        const std::size_t obj = s.find("obj");
        if (obj == std::string_view::npos) return {};
        std::size_t b = obj + 3;
        while (b < s.size() && (s[b] == '\n' || s[b] == '\r' || s[b] == ' ')) ++b;
        return s.substr(b);
    };
    if (root < 0 || body(root).empty()) return bad("Root");
    const int pages = refAfter(body(root), "/Pages");
    const std::string_view tree = body(pages);
    if (tree.empty()) return bad("Pages");

    // New numbers: this file's page tree becomes the one over all pages.
    std::vector<int> renumber(std::size_t(count), 0);
    for (const auto& [off, n] : placed) {
        if (n == root || n == info) continue;
        renumber[std::size_t(n)] = n == pages ? kPages : next_++;
    }
    if (!started_) {
        if (placed.empty() || !put(pdf.substr(0, std::size_t(placed.front().first)))) return failedWrite();
        started_ = true;
        // The document's title and maker, from the first file.
        if (info > 0 && !body(info).empty()) {
            if (!startObject(kInfo) || !put(body(info))) return failedWrite();
            hasInfo_ = true;
        }
    }
    for (const auto& [off, n] : placed) {
        if (n == root || n == info || n == pages) continue;
        const std::string_view b = body(n);
        if (b.empty()) return bad("obj");
        // References are renumbered in the dictionary, never in a stream's bytes.
        std::size_t head = b.size();
        if (const std::size_t st = b.find("stream"); st != std::string_view::npos) {
            std::size_t e = st;
            while (e > 0 && std::isspace(static_cast<unsigned char>(b[e - 1]))) --e;
            if (e >= 2 && b.substr(e - 2, 2) == ">>") head = st;
        }
        if (!startObject(renumber[std::size_t(n)])) return failedWrite();
        if (!putRenumbered(b.substr(0, head), renumber)) {
            if (writeFailed_) return failedWrite();
            return bad("R");
        }
        if (!put(b.substr(head))) return failedWrite();
    }
    // The pages, in order.
    const std::size_t kids = tree.find("/Kids");
    const std::size_t open = kids == std::string_view::npos ? kids : tree.find('[', kids);
    const std::size_t close = open == std::string_view::npos ? open : tree.find(']', open);
    if (close == std::string_view::npos) return bad("Kids");
    std::string_view list = tree.substr(open + 1, close - open - 1);
    std::size_t p = 0;
    for (;;) {
        const long long n = numberAt(list, p);
        if (n < 0) break;
        const long long g = numberAt(list, p);
        while (p < list.size() && list[p] == ' ') ++p;
        if (g != 0 || p >= list.size() || list[p] != 'R' || n >= count || renumber[std::size_t(n)] <= 0)
            return bad("Kids");
        ++p;
        kids_ += std::to_string(renumber[std::size_t(n)]) + " 0 R\n";
        ++pageCount_;
    }
    return true;
}

bool PdfJoiner::finish(QString* why) {
    auto failedWrite = [&] {
        if (why) *why = out_.errorString();
        return false;
    };
    if (!startObject(kCatalog) || !put("<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n")) return failedWrite();
    if (!startObject(kPages) || !put("<<\n/Type /Pages\n/Kids [\n") || !put(kids_) ||
        !put("]\n/Count " + std::to_string(pageCount_) + "\n>>\nendobj\n"))
        return failedWrite();
    const qint64 xref = at_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t n = 1; n < offsets_.size(); ++n) {
        if (offsets_[n] < 0)
            std::snprintf(entry, sizeof entry, "0000000000 00000 f \n");
        else
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_[n]));
        table += entry;
        if (table.size() > 1 << 16) {
            if (!put(table)) return failedWrite();
            table.clear();
        }
    }
    table += "trailer\n<<\n/Size " + std::to_string(offsets_.size()) + "\n";
    if (hasInfo_) table += "/Info 1 0 R\n";
    table += "/Root 2 0 R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    if (!put(table)) return failedWrite();
    return true;
}

// The processors this process may run on.
int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, QThread::idealThreadCount());
}

} // namespace

namespace {

// Each thread holds its own fonts and page buffers (some 10 MiB): a bound on threads is one on
// memory.
int drawingThreads() { return std::min(processorCount(), 16); }

// A few pieces for each thread, so that they finish close together; not so many that the fonts
// each piece carries weigh much.
int pieceSize(std::size_t pages, int workers) {
    return int(std::clamp<std::size_t>((pages + 3 * std::size_t(workers) - 1) / (3 * std::size_t(workers)), 24, 200));
}

// Pages of one report, drawn and compressed as a PDF of its own.
struct Piece {
    std::unique_ptr<Report> owned; // a part of a streamed report
    const Report* report = nullptr;
    std::vector<int> pages; // from 0, in order; empty for all
    std::unique_ptr<QTemporaryFile> file;
    bool done = false;
    QString why; // empty when drawn
};
// Takes the next piece; false when the writing stops.
using PieceSink = std::function<bool(Piece)>;
// Hands the pieces over in order; false with the reason when they cannot all be made.
using PieceMaker = std::function<bool(const PieceSink&, QString*)>;

// Writes the pieces, in the order made, as one PDF file (replacing the file only when all is
// written). The pieces are made on a thread of their own, drawn on several (each into a file
// next to the target), and joined into the file in order as they are done; only a few wait at a
// time, so memory stays the same whatever the page count.
bool writePieces(const PieceMaker& make, const QString& path, QString* error) {
    const QFileInfo target(path);
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("无法写入 PDF 文件 %1：%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (const QString own = ownFileRefusal(path); !own.isEmpty()) {
        if (error) *error = own;
        return false;
    }
    if (target.isDir()) return fail(QStringLiteral("这是一个文件夹"));
    const QString folder = target.absolutePath();
    if (!target.absoluteDir().exists()) return fail(QStringLiteral("文件夹不存在"));
    const QString tmpName = target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName()));
    QTemporaryFile tmp(tmpName);
    if (!tmp.open()) return fail(writeFailure(folder, errno, tmp.errorString()));

    // The writer takes a buffer of megabytes for every page it compresses and frees it again;
    // were the heaps trimmed back each time, every thread would fault its pages in afresh and
    // all of them would wait on the kernel's unmapping. Kept while the pages are drawn.
    struct HeapPad {
        HeapPad() { ::mallopt(M_TOP_PAD, 64 << 20); }
        ~HeapPad() { ::mallopt(M_TOP_PAD, 128 << 10); } // the C library's own
    } pad;

    constexpr int kDpi = 300;
    const int workers = drawingThreads();
    // Pieces made and not yet joined: enough that no thread waits for work.
    const std::size_t window = 2 * std::size_t(workers) + 2;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Piece> waiting; // made, not yet joined; the first is piece `joined`
    std::size_t joined = 0, taken = 0;
    bool allMade = false;
    std::atomic<bool> stop{false}; // set under the lock, read without it while drawing
    QString makeError;

    auto draw = [&](Piece& piece, bool first) {
        const Report& r = *piece.report;
        piece.file = std::make_unique<QTemporaryFile>(tmpName);
        QTemporaryFile* file = piece.file.get();
        if (!file->open()) return writeFailure(folder, errno, file->errorString());
        std::vector<QFont> fonts;
        QSet<char32_t> used;
        {
            QPdfWriter w(file);
            w.setResolution(kDpi);
            w.setCreator(QStringLiteral("Tessaline"));
            if (first) w.setTitle(r.fill(r.layout().title, 0, r.firstRowOn(0)));
            w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                        r.layout().landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0)));
            QPainter p;
            if (!p.begin(&w)) return writeFailure(folder, errno, QStringLiteral("无法开始绘制"));
            errno = 0;
            PageRenderer renderer(r, kDpi);
            const bool ok = drawAll(
                r, p, w, kDpi, &renderer, [&](int) { return !stop.load(); },
                piece.pages.empty() ? nullptr : &piece.pages);
            p.end();
            const int drawErrno = errno;
            if (!ok || file->error() != QFileDevice::NoError)
                return writeFailure(folder, drawErrno, QStringLiteral("绘制中断"));
            fonts = renderer.fonts();
            used = renderer.usedCharacters();
        }
        errno = 0;
        if (!file->flush() || file->error() != QFileDevice::NoError)
            return writeFailure(folder, errno, file->errorString());
        QString why;
        if (!renameInTextMap(file->fileName(), textMapRenames(distinctFonts(fonts), used), &why)) return why;
        return QString();
    };

    // The crew always stops and is waited for, however this returns.
    struct Crew {
        std::mutex& lock;
        std::condition_variable& changed;
        std::atomic<bool>& stop;
        std::vector<std::thread> threads;
        ~Crew() {
            {
                std::lock_guard<std::mutex> g(lock);
                stop = true;
            }
            changed.notify_all();
            for (std::thread& t : threads) t.join();
        }
    } crew{lock, changed, stop, {}};
    crew.threads.emplace_back([&] {
        QString why;
        const bool ok = make(
            [&](Piece piece) {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return stop || waiting.size() < window; });
                if (stop) return false;
                waiting.push_back(std::move(piece));
                changed.notify_all();
                return true;
            },
            &why);
        std::lock_guard<std::mutex> g(lock);
        if (!ok && !stop) makeError = why.isEmpty() ? QStringLiteral("无法准备页面") : why;
        allMade = true;
        changed.notify_all();
    });
    for (int t = 0; t < workers; ++t) {
        crew.threads.emplace_back([&] {
            std::unique_lock<std::mutex> g(lock);
            for (;;) {
                changed.wait(g, [&] { return stop || taken < joined + waiting.size() || allMade; });
                if (stop) return;
                if (taken >= joined + waiting.size()) return; // all made, and all taken
                const std::size_t i = taken++;
                // A piece stays where it is until it is joined, after it is done.
                Piece& piece = waiting[i - joined];
                g.unlock();
                QString why = draw(piece, i == 0);
                g.lock();
                piece.why = std::move(why);
                piece.done = true;
                changed.notify_all();
            }
        });
    }

    PdfJoiner joiner(tmp);
    std::size_t count = 0;
    for (;;) {
        Piece piece;
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return (!waiting.empty() && waiting.front().done) || (waiting.empty() && allMade); });
            if (waiting.empty()) {
                if (!makeError.isEmpty()) return fail(makeError);
                break;
            }
            piece = std::move(waiting.front());
            waiting.pop_front();
            ++joined;
            changed.notify_all();
        }
        if (!piece.why.isEmpty()) return fail(piece.why);
        ++count;
        QTemporaryFile& f = *piece.file;
        const qint64 size = f.size();
        uchar* map = size > 0 ? f.map(0, size) : nullptr;
        if (!map) return fail(f.errorString());
        QString why;
        errno = 0;
        const bool added = joiner.add(std::string_view(reinterpret_cast<const char*>(map), std::size_t(size)), &why);
        const int joinErrno = errno;
        f.unmap(map);
        piece.file.reset();
        if (!added) return fail(writeFailure(folder, joinErrno, why));
    }
    if (count == 0) return fail(QStringLiteral("没有内容"));
    errno = 0;
    if (QString why; !joiner.finish(&why)) return fail(writeFailure(folder, errno, why));
    if (!tmp.flush() || tmp.error() != QFileDevice::NoError)
        return fail(writeFailure(folder, errno, tmp.errorString()));
    if (::fsync(tmp.handle()) != 0) return fail(writeFailure(folder, errno, systemErrorText(errno)));
    if (!tmp.setPermissions(newFilePermissions())) return fail(tmp.errorString());
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(systemErrorText(errno));
    tmp.setAutoRemove(false);
    return true;
}

} // namespace

bool writePdf(const std::vector<const Report*>& reports, const QString& path, QString* error) {
    std::vector<PdfPart> parts;
    for (const Report* r : reports) parts.push_back({r, {}});
    return writePdf(parts, path, error);
}

bool writePdf(const std::vector<PdfPart>& parts, const QString& path, QString* error) {
    if (parts.empty()) {
        if (error)
            *error = QStringLiteral("无法写入 PDF 文件 %1：%2")
                         .arg(QDir::toNativeSeparators(path), QStringLiteral("没有内容"));
        return false;
    }
    std::size_t total = 0;
    for (const PdfPart& part : parts)
        total += part.pages.empty() ? std::size_t(part.report->pageCount()) : part.pages.size();
    const int size = pieceSize(total, drawingThreads());
    return writePieces(
        [&](const PieceSink& take, QString*) {
            for (const PdfPart& part : parts) {
                const int count = part.pages.empty() ? part.report->pageCount() : int(part.pages.size());
                for (int from = 0; from < count; from += size) {
                    Piece piece;
                    piece.report = part.report;
                    for (int i = from; i < std::min(count, from + size); ++i)
                        piece.pages.push_back(part.pages.empty() ? i : part.pages[std::size_t(i)]);
                    if (!take(std::move(piece))) return false;
                }
            }
            return true;
        },
        path, error);
}

bool writePdf(StreamedReport& report, const QString& path, QString* error, const QPageRanges& ranges) {
    const int size = pieceSize(std::size_t(report.pageCount()), drawingThreads());
    int before = 0; // pages of the parts before
    return writePieces(
        [&](const PieceSink& take, QString* why) {
            return report.parts(
                size,
                [&](std::unique_ptr<Report> part) {
                    Piece piece;
                    const int count = part->pageCount();
                    for (int p = 0; p < count && !ranges.isEmpty(); ++p)
                        if (ranges.contains(before + p + 1)) piece.pages.push_back(p);
                    before += count;
                    if (!ranges.isEmpty() && piece.pages.empty()) return true;
                    piece.report = part.get();
                    piece.owned = std::move(part);
                    return take(std::move(piece));
                },
                why);
        },
        path, error);
}

} // namespace tess::report

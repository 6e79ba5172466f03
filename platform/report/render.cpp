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

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace tess::report {

// Text is laid out from the font's own glyphs and advances (ledger text needs no shaping), and
// each distinct text once per report: a thousand pages of figures draw in a few seconds.
struct PageRenderer::Face {
    QFont font;
    QRawFont raw;
    double ascent = 0, descent = 0;
    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        double width = 0;
        bool fallback = false;  // a character the font lacks: Qt's own text drawing finds another
    };
    QHash<QString, Run> cache;
};

PageRenderer::PageRenderer(const Report& report, double dpi) : r_(report), dpi_(dpi) {}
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
        f->font = QFont(l.fontFamily);
        f->font.setPixelSize(std::max(1, int(pt * dpi_ / 72.0 + 0.5)));
        f->font.setBold(which != 0);
        f->raw = QRawFont::fromFont(f->font);
        f->raw.setPixelSize(pt * dpi_ / 72.0);
        f->ascent = f->raw.ascent();
        f->descent = f->raw.descent();
    }
    return *f;
}

void PageRenderer::text(QPainter& p, Face& f, const QString& s, double x, double y, double w, double h, Align a) {
    if (s.isEmpty()) return;
    auto it = f.cache.constFind(s);
    if (it == f.cache.constEnd()) {
        if (f.cache.size() > 20000) f.cache.clear();
        Face::Run run;
        for (char32_t c : s.toUcs4()) used_.insert(c);
        run.glyphs = f.raw.glyphIndexesForString(s);
        for (int i = 0; i < run.glyphs.size(); ++i)
            if (run.glyphs[i] == 0 && !s[i].isSpace()) run.fallback = true;
        if (!run.fallback && run.glyphs.size() == s.size()) {
            const QList<QPointF> adv = f.raw.advancesForGlyphIndexes(run.glyphs);
            run.positions.reserve(adv.size());
            double cx = 0;
            for (const QPointF& d : adv) {
                run.positions.append(QPointF(cx, 0));
                cx += d.x();
            }
            run.width = cx;
        } else {
            run.fallback = true;
            run.width = QFontMetricsF(f.font).horizontalAdvance(s);
        }
        it = f.cache.insert(s, std::move(run));
    }
    const Face::Run& run = *it;
    const double pad = px(1.0);
    const double room = std::max(0.0, w - 2 * pad);
    double tx = x + pad;
    if (run.width < room) {
        if (a == Align::Right) tx = x + w - pad - run.width;
        else if (a == Align::Center) tx = x + (w - run.width) / 2;
    }
    const double baseline = y + (h + f.ascent - f.descent) / 2;
    // A recorded page (the preview keeps every page as a picture) is far smaller as text than as
    // glyph runs, which carry their font along.
    if (run.fallback || recorded_) {
        if (current_ != &f) {
            p.setFont(f.font);
            current_ = &f;
        }
        if (run.width <= room + 0.5) {
            p.drawText(QPointF(tx, baseline), s);
            return;
        }
        p.save();
        p.setClipRect(QRectF(x, y, w, h));
        p.drawText(QPointF(tx, baseline), s);
        p.restore();
        return;
    }
    QGlyphRun g;
    g.setRawFont(f.raw);
    if (run.width <= room + 0.5) {
        g.setGlyphIndexes(run.glyphs);
        g.setPositions(run.positions);
    } else {
        // Too wide for its column: as many characters as fit.
        qsizetype n = 0;
        while (n < run.positions.size() && n + 1 < run.positions.size() && run.positions[n + 1].x() <= room) ++n;
        g.setGlyphIndexes(run.glyphs.mid(0, n));
        g.setPositions(run.positions.mid(0, n));
    }
    p.drawGlyphRun(QPointF(tx, baseline), g);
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
            std::size_t span = 0;  // the caption takes the columns before the first summed one
            while (span < l.columns.size() && !l.columns[span].sum) ++span;
            text(p, bold, r.fill(caption, page, r.groupFirstRow(line->kind == Report::Kind::Total ? 0 : line->ref)),
                 xs[0], y, xs[std::max<std::size_t>(span, 1)] - xs[0], rowH, Align::Center);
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
}

bool drawAll(const Report& report, QPainter& painter, QPagedPaintDevice& device, double dpi, PageRenderer* renderer,
             const std::function<bool(int)>& progress) {
    PageRenderer own(report, dpi);
    PageRenderer& pr = renderer ? *renderer : own;
    for (int page = 0; page < report.pageCount(); ++page) {
        if (page > 0 && !device.newPage()) return false;
        pr.draw(painter, page);
        if (progress && !progress(page)) return false;
    }
    return true;
}

namespace {

int hexValue(std::string_view s) {
    int v = 0;
    for (char c : s) {
        v <<= 4;
        if (c >= '0' && c <= '9') v |= c - '0';
        else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
        else return -1;
    }
    return v;
}

// Rewrites the 4-digit target codes of one text map (bfrange arrays, single-glyph ranges, bfchar
// pairs) in place; the length never changes, so the file's offsets stay right.
void mendSection(char* b, char* e, bool ranges, const std::unordered_map<int, int>& to) {
    auto patch = [&](char* lt) {  // lt at '<' of a 4-digit code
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
            if (*q == '[') inArray = true;
            else if (*q == ']') inArray = false;
            else if (*q == '<') {
                char* gt = static_cast<char*>(std::memchr(q, '>', std::size_t(end - q)));
                if (!gt) break;
                if (gt - q == 5) (inArray ? arrayCodes : codes).push_back(q);
                else if (!inArray) codes.push_back(nullptr);  // a code of another width: leave the line
                q = gt;
            }
        }
        if (ranges) {
            for (char* c : arrayCodes) patch(c);
            if (codes.size() == 3 && codes[0] && codes[1] && codes[2] &&
                std::memcmp(codes[0], codes[1], 6) == 0)
                patch(codes[2]);
        } else if (codes.size() == 2 && codes[1]) {
            patch(codes[1]);
        }
        p = end + 1;
    }
}

} // namespace

bool mendTextMap(const QString& pdfPath, const std::vector<QFont>& fonts, const QSet<char32_t>& used, QString* error) {
    // For each font: the lowest character of every glyph, as the writer names it.
    std::unordered_map<int, int> to;
    QString all;
    all.reserve(0xFFFF);
    std::vector<int> codes;
    for (int u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000) continue;
        all.append(QChar(char16_t(u)));
        codes.push_back(u);
    }
    for (const QFont& f : fonts) {
        const QRawFont raw = QRawFont::fromFont(f);
        const QList<quint32> glyphs = raw.glyphIndexesForString(all);
        if (glyphs.size() != all.size()) continue;
        std::unordered_map<quint32, int> lowest;
        std::unordered_map<int, quint32> glyphOf;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (glyphs[i] == 0) continue;
            lowest.emplace(glyphs[i], codes[std::size_t(i)]);
        }
        for (char32_t c : used) {
            if (c < 1 || c >= 0x10000 || (c >= 0xD800 && c < 0xE000)) continue;
            const qsizetype i = qsizetype(c) - 1 - (c >= 0xE000 ? 0x800 : 0);
            const quint32 g = glyphs[i];
            if (g == 0) continue;
            const int low = lowest[g];
            if (low != int(c) && !used.contains(char32_t(low))) to[low] = int(c);
        }
    }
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
    for (const auto& [open, close, ranges] : {std::tuple{std::string_view("beginbfrange"), std::string_view("endbfrange"), true},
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

bool writePdf(const std::vector<const Report*>& reports, const QString& path, QString* error) {
    const QFileInfo target(path);
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("无法写入 PDF 文件 %1：%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (reports.empty()) return fail(QStringLiteral("没有内容"));
    if (const QString own = ownFileRefusal(path); !own.isEmpty()) {
        if (error) *error = own;
        return false;
    }
    if (target.isDir()) return fail(QStringLiteral("这是一个文件夹"));
    if (!target.absoluteDir().exists()) return fail(QStringLiteral("文件夹不存在"));
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!tmp.open()) return fail(tmp.errorString());

    auto pageLayout = [](const Report* r) {
        return QPageLayout(QPageSize(QPageSize::A4), r->layout().landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0));
    };
    constexpr int kDpi = 300;
    std::vector<QFont> fonts;
    QSet<char32_t> used;
    {
        QPdfWriter w(&tmp);
        w.setResolution(kDpi);
        w.setCreator(QStringLiteral("Tessaline"));
        const Report& first = *reports.front();
        w.setTitle(first.fill(first.layout().title, 0, first.firstRowOn(0)));
        w.setPageLayout(pageLayout(&first));
        QPainter p;
        if (!p.begin(&w)) return fail(QStringLiteral("无法开始绘制"));
        bool ok = true;
        for (std::size_t i = 0; ok && i < reports.size(); ++i) {
            if (i > 0) {
                w.setPageLayout(pageLayout(reports[i]));
                ok = w.newPage();
            }
            PageRenderer renderer(*reports[i], kDpi);
            ok = ok && drawAll(*reports[i], p, w, kDpi, &renderer);
            for (const QFont& f : renderer.fonts()) fonts.push_back(f);
            used.unite(renderer.usedCharacters());
        }
        p.end();
        if (!ok) return fail(QStringLiteral("绘制中断"));
    }
    if (!tmp.flush()) return fail(tmp.errorString());
    // One font of each kind is enough to find the characters that share a glyph.
    std::vector<QFont> distinct;
    for (const QFont& f : fonts) {
        bool seen = false;
        for (const QFont& d : distinct) seen = seen || (d.family() == f.family() && d.bold() == f.bold());
        if (!seen) distinct.push_back(f);
    }
    QString why;
    if (!mendTextMap(tmp.fileName(), distinct, used, &why)) return fail(why);
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) !=
        0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    tmp.setAutoRemove(false);
    QFile::setPermissions(target.absoluteFilePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

} // namespace tess::report

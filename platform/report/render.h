// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws a prepared report, one page at a time, on any paged device whose painter's origin is the
// paper's top-left corner (a PDF writer, a printer in full-page mode, an image).

#include "platform/report/report.h"

#include <QFont>
#include <QPageRanges>
#include <QHash>
#include <QRawFont>
#include <QPointF>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace tess::report {

class PageRenderer {
public:
    // `dpi`: device pixels per inch of the painter's device.
    PageRenderer(const Report& report, double dpi);
    ~PageRenderer();
    void draw(QPainter& p, int page);

    // How a text goes into a cell `width` × `height` device pixels wide and high: at its size
    // when it fits, else smaller (down to a floor), else on two lines, and only past that cut,
    // the cut marked with "…". `face`: 0 lines, 1 bold lines, 2 title.
    struct Fit {
        double scale = 1;  // of the layout's font size
        QStringList lines; // one or two
        bool cut = false;
    };
    Fit fit(int face, const QString& s, double width, double height);
    // Every character drawn so far, and the fonts it was drawn in.
    const QSet<char32_t>& usedCharacters() const { return used_; }
    std::vector<QFont> fonts() const;

private:
    struct Face;
    Face& face(int which); // 0 lines, 1 bold lines, 2 title
    struct Run;
    const Run& run(Face& f, const QString& s);
    Fit fit(Face& f, const Run& run, const QString& s, double room, double height) const;
    void text(QPainter& p, Face& f, const QString& s, double x, double y, double w, double h, Align a);
    double px(double mm) const { return mm * dpi_ / 25.4; }

    const Report& r_;
    double dpi_;
    std::unique_ptr<Face> faces_[3];
    QSet<char32_t> used_;
    bool recorded_ = false;
    const Face* current_ = nullptr; // the painter's font, while drawing text as text
    // Glyphs of the page being drawn, by face and size, drawn when the page is done.
    struct Glyphs {
        const Face* face;
        int step;
        QRawFont raw;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Glyphs> pending_;
    Glyphs& glyphs(const Face& f, int step, const QRawFont& raw);
};

// Draws the pages of the report (`pages`, from 0, in that order; every page when null) on a
// device that is already set up, one page after another. `progress` (if any) hears each page
// drawn and may stop the run by returning false.
bool drawAll(const Report& report, QPainter& painter, QPagedPaintDevice& device, double dpi,
             PageRenderer* renderer = nullptr, const std::function<bool(int page)>& progress = {},
             const std::vector<int>* pages = nullptr);

// The sheets to print, as pages from 0 in printing order: the pages of `ranges` (numbered from
// 1; empty for all) that the report has, each `copies` times, copies collated (1 2 3 1 2 3) or
// not (1 1 2 2 3 3), the last page first when asked.
std::vector<int> pageSequence(int pageCount, const QPageRanges& ranges, int copies = 1, bool collate = true,
                              bool lastFirst = false);

// A report and the pages of it to write (from 0, in order; empty for all).
struct PdfPart {
    const Report* report = nullptr;
    std::vector<int> pages;
};

// Writes the reports, one after another, as one PDF file (replacing the file only when all is
// written; made with the permissions the user's umask leaves); false with a message in Chinese
// when the file cannot be written.
bool writePdf(const std::vector<PdfPart>& parts, const QString& path, QString* error);
bool writePdf(const std::vector<const Report*>& reports, const QString& path, QString* error);
inline bool writePdf(const Report& report, const QString& path, QString* error) {
    return writePdf(std::vector<const Report*>{&report}, path, error);
}
// The same for a prepared report whose lines come in pieces: each part is made while the ones
// before it are drawn, and dropped once written.
// `ranges`: the pages to write (numbered from 1); empty for all.
bool writePdf(StreamedReport& report, const QString& path, QString* error, const QPageRanges& ranges = {});

// Mends the text map of a PDF written by us: for a glyph that several characters share, the
// writer names the lowest of them (a radical such as ⽉ for 月), so text taken from the PDF
// would not match. `fonts` are the fonts drawn with and `used` the characters drawn.
bool mendTextMap(const QString& pdfPath, const std::vector<QFont>& fonts, const QSet<char32_t>& used, QString* error);

} // namespace tess::report

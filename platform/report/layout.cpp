// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/report/layout.h"

#include "store/files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace tess::report {

// Builds the parts of a report layout and lets a JSON file in the application folder amend a
// built-in one. toJson writes a layout under the same keys that amended reads, so the two must
// change together. amended works on a copy through a Reader, which checks kinds and ranges and
// remembers the first fault, so a faulty object yields no layout at all. withOverrides ties this
// together: it looks up the file by the layout's name, parses it, and returns either the amended
// layout or the built-in one with a warning.
Column column(const char* field, const char* heading, double width, Align align) {
    Column c;
    c.field = QString::fromUtf8(field);
    c.heading = QString::fromUtf8(heading);
    c.width = width;
    c.align = align;
    return c;
}

// A right-aligned column with blankZero on. A layout file can still turn that off, because amended
// starts from the built-in column and then reads the file's own flags.
Column figure(const char* field, const char* heading, double width, bool sum) {
    Column c = column(field, heading, width, Align::Right);
    c.blankZero = true;
    c.sum = sum;
    return c;
}

Band band(const char* left, const char* center, const char* right) {
    return {QString::fromUtf8(left), QString::fromUtf8(center), QString::fromUtf8(right)};
}

namespace {

// These names must stay the ones Reader::align accepts, or a written layout could not be read
// back.
QString alignName(Align a) {
    switch (a) {
    case Align::Left:
        return QStringLiteral("left");
    case Align::Center:
        return QStringLiteral("center");
    case Align::Right:
        return QStringLiteral("right");
    }
    return QStringLiteral("left");
}

QJsonArray bandsJson(const std::vector<Band>& bands) {
    QJsonArray a;
    for (const Band& b : bands)
        a.append(QJsonObject{{QStringLiteral("left"), b.left},
                             {QStringLiteral("center"), b.center},
                             {QStringLiteral("right"), b.right}});
    return a;
}

// Reads the keys of an object with kind checks; the first fault is kept.
class Reader {
public:
    // The error pointer may be null; ok() still tells whether a fault occurred.
    explicit Reader(QString* error) : error_(error) {}
    bool ok() const { return ok_; }

    // A missing key leaves `out` as it was, which is what lets a file name only the settings it
    // changes. A JSON null is not a missing key and counts as a fault.
    void text(const QJsonObject& o, const char* key, QString& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return;
        if (!v.isString()) return fail(key, QStringLiteral("应为文字"));
        out = v.toString();
    }
    // Both bounds are allowed: with 4 to 40, the values 4 and 40 pass and 41 is a fault that
    // leaves `out` alone.
    void number(const QJsonObject& o, const char* key, double& out, double low, double high) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return;
        if (!v.isDouble() || v.toDouble() < low || v.toDouble() > high)
            return fail(key, QStringLiteral("应为 %1 到 %2 之间的数").arg(low).arg(high));
        out = v.toDouble();
    }
    // Starts from the present value, so a missing key or a value out of range writes the same
    // number back. The range is checked before the cast, which keeps the value within int; 12.5
    // then fails because int(12.5) is 12.
    void integer(const QJsonObject& o, const char* key, int& out, int low, int high) {
        double d = out;
        number(o, key, d, low, high);
        if (ok_ && d != double(int(d))) return fail(key, QStringLiteral("应为整数"));
        out = int(d);
    }
    void flag(const QJsonObject& o, const char* key, bool& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return;
        if (!v.isBool()) return fail(key, QStringLiteral("应为 true 或 false"));
        out = v.toBool();
    }
    // An empty string counts as no setting, and so does a value of the wrong kind, for which
    // text() has already recorded the fault.
    void align(const QJsonObject& o, const char* key, Align& out) {
        QString s;
        text(o, key, s);
        if (s.isEmpty()) return;
        if (s == QLatin1String("left"))
            out = Align::Left;
        else if (s == QLatin1String("center"))
            out = Align::Center;
        else if (s == QLatin1String("right"))
            out = Align::Right;
        else
            fail(key, QStringLiteral("应为 left、center 或 right"));
    }
    // Replaces the whole list rather than merging line by line: an empty array removes all bands,
    // and a side left out of a line is blank. The new list is built aside and taken over only if
    // no fault has been met.
    void bands(const QJsonObject& o, const char* key, std::vector<Band>& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return;
        if (!v.isArray()) return fail(key, QStringLiteral("应为列表"));
        std::vector<Band> bands;
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isObject()) return fail(key, QStringLiteral("每行应为一个对象"));
            Band b;
            text(e.toObject(), "left", b.left);
            text(e.toObject(), "center", b.center);
            text(e.toObject(), "right", b.right);
            bands.push_back(b);
        }
        if (ok_) out = std::move(bands);
    }
    // Later faults are often consequences of the first. A column with "field": 5 fails in text(),
    // which leaves the field empty, and the complaint about a missing field that follows is
    // dropped here.
    void fail(const char* key, const QString& why) {
        if (!ok_) return;
        ok_ = false;
        if (error_) *error_ = QString::fromUtf8(key) + QStringLiteral("：") + why;
    }

private:
    QString* error_;
    bool ok_ = true;
};

} // namespace

double Layout::bandWidth() const {
    double w = 0;
    for (const Column& c : columns) w += c.width;
    return w;
}

QJsonObject Layout::toJson() const {
    QJsonArray cols;
    for (const Column& c : columns) {
        QJsonObject o{{QStringLiteral("field"), c.field},
                      {QStringLiteral("heading"), c.heading},
                      {QStringLiteral("width"), c.width},
                      {QStringLiteral("align"), alignName(c.align)}};
        // Left out at their plain values: decimals 2 is written, -1 is not. amended takes a
        // missing key as no change, not as a fault.
        if (c.decimals >= 0) o.insert(QStringLiteral("decimals"), c.decimals);
        if (c.blankZero) o.insert(QStringLiteral("blankZero"), true);
        if (c.sum) o.insert(QStringLiteral("sum"), true);
        cols.append(o);
    }
    QJsonObject o{{QStringLiteral("orientation"), landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
                  {QStringLiteral("margins"), QJsonArray{marginLeft, marginTop, marginRight, marginBottom}},
                  {QStringLiteral("font"), fontFamily},
                  {QStringLiteral("fontSize"), fontSize},
                  {QStringLiteral("titleSize"), titleSize},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("header"), bandsJson(header)},
                  {QStringLiteral("columns"), cols},
                  {QStringLiteral("rowHeight"), rowHeight},
                  {QStringLiteral("rowsPerPage"), rowsPerPage},
                  {QStringLiteral("total"), total},
                  {QStringLiteral("footer"), bandsJson(footer)}};
    // An empty group field means no grouping, and the other group settings are then not written.
    if (!group.field.isEmpty())
        o.insert(QStringLiteral("group"), QJsonObject{{QStringLiteral("field"), group.field},
                                                      {QStringLiteral("length"), group.length},
                                                      {QStringLiteral("newPage"), group.newPage},
                                                      {QStringLiteral("header"), group.header},
                                                      {QStringLiteral("footer"), group.footer}});
    return o;
}

// Applies a partial object to a copy of this layout; nullopt, with the first fault in `error`,
// when a value is not accepted. Reading goes on after a fault, since the copy is dropped in the
// end. Keys not read here are ignored without a message.
std::optional<Layout> Layout::amended(const QJsonObject& o, QString* error) const {
    Layout l = *this;
    Reader r(error);
    QString orientation;
    r.text(o, "orientation", orientation);
    if (orientation == QLatin1String("landscape"))
        l.landscape = true;
    else if (orientation == QLatin1String("portrait"))
        l.landscape = false;
    else if (!orientation.isEmpty())
        r.fail("orientation", QStringLiteral("应为 portrait 或 landscape"));
    if (const QJsonValue m = o.value(QLatin1String("margins")); !m.isUndefined()) {
        const QJsonArray a = m.toArray();
        if (!m.isArray() || a.size() != 4) {
            r.fail("margins", QStringLiteral("应为四个数（左、上、右、下，毫米）"));
        } else {
            // The same order as toJson writes: left, top, right, bottom.
            double* dst[] = {&l.marginLeft, &l.marginTop, &l.marginRight, &l.marginBottom};
            for (int i = 0; i < 4; ++i) {
                if (!a[i].isDouble() || a[i].toDouble() < 0 || a[i].toDouble() > 80)
                    r.fail("margins", QStringLiteral("应为 0 到 80 之间的数"));
                else
                    *dst[i] = a[i].toDouble();
            }
        }
    }
    r.text(o, "font", l.fontFamily);
    r.number(o, "fontSize", l.fontSize, 4, 40);
    r.number(o, "titleSize", l.titleSize, 4, 60);
    r.text(o, "title", l.title);
    r.bands(o, "header", l.header);
    r.bands(o, "footer", l.footer);
    r.number(o, "rowHeight", l.rowHeight, 2, 50);
    r.integer(o, "rowsPerPage", l.rowsPerPage, 0, 200);
    r.text(o, "total", l.total);
    if (const QJsonValue g = o.value(QLatin1String("group")); !g.isUndefined()) {
        if (!g.isObject()) {
            r.fail("group", QStringLiteral("应为一个对象"));
        } else {
            // Read key by key into the present group, so a file that gives only "newPage" keeps
            // the field, header and footer.
            const QJsonObject go = g.toObject();
            r.text(go, "field", l.group.field);
            r.integer(go, "length", l.group.length, 0, 100);
            r.flag(go, "newPage", l.group.newPage);
            r.text(go, "header", l.group.header);
            r.text(go, "footer", l.group.footer);
        }
    }
    if (const QJsonValue c = o.value(QLatin1String("columns")); !c.isUndefined()) {
        if (!c.isArray() || c.toArray().isEmpty()) {
            r.fail("columns", QStringLiteral("应为非空列表"));
        } else {
            // The file's list decides which columns appear and in what order; a built-in column it
            // does not name is dropped.
            std::vector<Column> cols;
            for (const QJsonValue& e : c.toArray()) {
                if (!e.isObject()) {
                    r.fail("columns", QStringLiteral("每列应为一个对象"));
                    break;
                }
                const QJsonObject co = e.toObject();
                QString field;
                r.text(co, "field", field);
                if (field.isEmpty()) {
                    r.fail("columns", QStringLiteral("每列须有 field"));
                    break;
                }
                Column col;
                col.field = field;
                col.heading = field;
                // A known field, compared without letter case, starts from its built-in column. If
                // that is "Amount" with width 30, {"field": "amount", "width": 40} keeps the
                // heading, the alignment and the spelling "Amount", and only the width becomes 40.
                // An unknown field keeps its own name as heading.
                for (const Column& b : columns)
                    if (b.field.compare(field, Qt::CaseInsensitive) == 0) col = b;
                r.text(co, "heading", col.heading);
                r.number(co, "width", col.width, 1, 400);
                r.align(co, "align", col.align);
                r.integer(co, "decimals", col.decimals, -1, 9);
                r.flag(co, "blankZero", col.blankZero);
                r.flag(co, "sum", col.sum);
                cols.push_back(col);
            }
            if (r.ok()) l.columns = std::move(cols);
        }
    }
    if (!r.ok()) return std::nullopt;
    // Checked last, because margins, orientation and columns may all have changed; wider margins
    // alone can make the columns too wide. On a page 210 wide with side margins of 15, columns may
    // add up to 180. The 0.01 allows for rounding in the sum.
    if (l.bandWidth() > l.pageWidth() - l.marginLeft - l.marginRight + 0.01) {
        r.fail("columns", QStringLiteral("各列宽度之和 %1 毫米超出纸张可用宽度 %2 毫米")
                              .arg(l.bandWidth())
                              .arg(l.pageWidth() - l.marginLeft - l.marginRight));
        return std::nullopt;
    }
    return l;
}

QString layoutFileName(const QString& baseName) { return baseName + QStringLiteral(".json"); }

// Always returns a usable layout. Without a file it is the built-in one and `warning` is not
// touched; a file that cannot be opened, parsed or accepted also gives the built-in one, but with
// the reason in `warning`.
Layout withOverrides(const Layout& builtIn, const QString& appDir, QString* warning) {
    const QString path = findFile(appDir, layoutFileName(builtIn.name));
    if (path.isEmpty()) return builtIn;
    QString why;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
    } else {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
        // The parse error is tested first: a failed parse leaves an empty document, which would
        // otherwise be reported merely as not being an object.
        if (pe.error != QJsonParseError::NoError)
            why = QStringLiteral("第 %1 个字符处：%2").arg(pe.offset).arg(pe.errorString());
        else if (!doc.isObject())
            why = QStringLiteral("内容应为一个对象");
        else if (auto l = builtIn.amended(doc.object(), &why))
            return *l;
    }
    // Reached only after a failure, since an accepted file has already returned, so `why` holds
    // the reason from whichever step failed.
    if (warning)
        *warning =
            QStringLiteral("报表格式文件 %1 有误（%2），已使用系统内置格式").arg(layoutFileName(builtIn.name), why);
    return builtIn;
}

} // namespace tess::report

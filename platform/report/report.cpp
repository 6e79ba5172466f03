// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/report/report.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tess::report {

namespace {
constexpr double kPointMm = 25.4 / 72.0;
}

Report::Report(Layout layout, const Table& table, std::vector<Link> links, std::optional<std::vector<int>> rows)
    : layout_(std::move(layout)), table_(table), links_(std::move(links)) {
    if (rows) {
        rows_ = std::move(*rows);
    } else {
        rows_.reserve(std::size_t(table_.rowCount()));
        for (int r = 0; r < table_.rowCount(); ++r)
            if (!table_.isDeleted(r)) rows_.push_back(r);
    }
}

void Report::setOrganisation(const QString& vdwmc) {
    setVariable(QStringLiteral("vdwmc"), vdwmc);
    setVariable(QStringLiteral("today"), QDate::currentDate().toString(QStringLiteral("yyyy年M月d日")));
}

bool Report::bindField(const QString& name, Bound* out, QString* error) const {
    Bound b;
    QString field = name;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString link = name.left(dot);
        for (std::size_t i = 0; i < links_.size(); ++i)
            if (links_[i].name.compare(link, Qt::CaseInsensitive) == 0) b.link = int(i);
        if (b.link >= 0) field = name.mid(dot + 1);
    }
    b.table = b.link >= 0 ? links_[std::size_t(b.link)].table : &table_;
    b.field = b.table->fieldIndex(field);
    if (b.field < 0) {
        if (error) *error = QStringLiteral("报表格式 %1 的列 %2 在打印表中不存在").arg(layout_.name, name);
        return false;
    }
    const FieldDef& f = b.table->fields()[std::size_t(b.field)];
    b.numeric = f.type == FieldType::Numeric || f.type == FieldType::Float;
    b.decimals = f.decimals;
    *out = b;
    return true;
}

bool Report::prepare(QString* error) {
    linkOwn_.clear();
    linkOther_.clear();
    for (const Link& l : links_) {
        linkOwn_.push_back(table_.fieldIndex(l.ownKey));
        linkOther_.push_back(l.table ? l.table->fieldIndex(l.otherKey) : -1);
        if (!l.table || linkOwn_.back() < 0 || linkOther_.back() < 0) {
            if (error) *error = QStringLiteral("报表 %1 无法关联 %2").arg(layout_.name, l.name);
            return false;
        }
        // The lookup is built now, not on first use: pages are drawn on several threads at once.
        l.table->findFirstBytes(linkOther_.back(), std::string_view("0"));
    }
    cols_.clear();
    for (const Column& c : layout_.columns) {
        Bound b;
        if (!bindField(c.field, &b, error)) return false;
        cols_.push_back(b);
    }
    group_ = Bound();
    if (!layout_.group.field.isEmpty() && !bindField(layout_.group.field, &group_, error)) return false;

    // Lines per page: what the body holds, or the layout's fixed count.
    const double body = footerTop() - bodyTop() - layout_.rowHeight; // less the headings
    perPage_ =
        layout_.rowsPerPage > 0 ? layout_.rowsPerPage : std::max(1, int(std::floor(body / layout_.rowHeight + 1e-6)));

    bool anySum = false;
    for (const Column& c : layout_.columns) anySum = anySum || c.sum;
    const std::size_t ncols = cols_.size();
    totalSums_.assign(ncols, Decimal());
    lines_.clear();
    pageStart_.clear();
    groupFirst_.clear();
    groupSums_.clear();
    lines_.reserve(rows_.size() + 16);

    int onPage = 0;
    auto push = [&](Line l, bool breakBefore) {
        if (onPage == perPage_ || (breakBefore && onPage > 0) || pageStart_.empty()) {
            pageStart_.push_back(int(lines_.size()));
            onPage = 0;
        }
        lines_.push_back(l);
        ++onPage;
    };
    const bool grouped = group_.field >= 0;
    QString key;
    for (int pos = 0; pos < int(rows_.size()); ++pos) {
        bool breakBefore = false;
        if (grouped) {
            const QString k = groupKey(rows_[std::size_t(pos)]);
            if (pos == 0 || k != key) {
                const int g = int(groupFirst_.size());
                if (g > 0 && !layout_.group.footer.isEmpty()) push({Kind::Subtotal, g - 1}, false);
                groupFirst_.push_back(pos);
                if (anySum) groupSums_.emplace_back(ncols, Decimal());
                breakBefore = breakBefore || layout_.group.newPage;
                if (!layout_.group.header.isEmpty()) {
                    // A group header never stands alone at the foot of a page.
                    if (onPage >= perPage_ - 1) breakBefore = true;
                    push({Kind::GroupHeader, g}, breakBefore);
                    breakBefore = false;
                }
                key = k;
            }
        }
        push({Kind::Row, pos}, breakBefore);
        if (anySum) {
            const int row = rows_[std::size_t(pos)];
            for (std::size_t c = 0; c < ncols; ++c) {
                if (!layout_.columns[c].sum || !cols_[c].numeric || cols_[c].link >= 0) continue;
                const Decimal v = table_.number(row, cols_[c].field);
                totalSums_[c] += v;
                if (grouped) groupSums_.back()[c] += v;
            }
        }
    }
    if (grouped && !groupFirst_.empty() && !layout_.group.footer.isEmpty())
        push({Kind::Subtotal, int(groupFirst_.size()) - 1}, false);
    if (!rows_.empty() && !layout_.total.isEmpty()) push({Kind::Total, 0}, false);
    return true;
}

QString Report::groupKey(int row) const {
    QString k = group_.table->trimmed(row, group_.field);
    if (layout_.group.length > 0) k = k.left(layout_.group.length);
    return k;
}

std::pair<const Report::Line*, const Report::Line*> Report::pageLines(int page) const {
    if (page < 0 || page >= int(pageStart_.size())) return {nullptr, nullptr};
    const int from = pageStart_[std::size_t(page)];
    const int to = page + 1 < int(pageStart_.size()) ? pageStart_[std::size_t(page) + 1] : int(lines_.size());
    return {lines_.data() + from, lines_.data() + to};
}

int Report::firstRowOn(int page) const {
    auto [b, e] = pageLines(page);
    for (const Line* l = b; l != e; ++l) {
        if (l->kind == Kind::Row) return l->ref;
        if (l->kind == Kind::GroupHeader) return groupFirst_[std::size_t(l->ref)];
    }
    return -1;
}

int Report::linkedRow(int link, int row) const {
    const Link& l = links_[std::size_t(link)];
    return l.table->findFirstBytes(linkOther_[std::size_t(link)], table_.key(row, linkOwn_[std::size_t(link)]));
}

QString Report::value(const Bound& b, int row, bool blankZero, int decimals) const {
    int r = row;
    if (b.link >= 0) {
        r = linkedRow(b.link, row);
        if (r < 0) return {};
    }
    if (b.numeric) {
        const Decimal v = b.table->number(r, b.field);
        if (blankZero && v.isZero()) return {};
        return QString::fromStdString(v.toString(decimals >= 0 ? decimals : b.decimals));
    }
    const FieldType t = b.table->fields()[std::size_t(b.field)].type;
    if (t == FieldType::Char) return b.table->text(r, b.field);
    return b.table->display(r, b.field);
}

QString Report::cell(const Line& line, int column) const {
    const Column& c = layout_.columns[std::size_t(column)];
    const Bound& b = cols_[std::size_t(column)];
    switch (line.kind) {
    case Kind::Row:
        return value(b, rows_[std::size_t(line.ref)], c.blankZero, c.decimals);
    case Kind::GroupHeader:
        return {};
    case Kind::Subtotal:
    case Kind::Total: {
        if (!c.sum || !b.numeric) return {};
        const Decimal v = line.kind == Kind::Total ? totalSums_[std::size_t(column)]
                          : groupSums_.empty()     ? Decimal()
                                                   : groupSums_[std::size_t(line.ref)][std::size_t(column)];
        if (c.blankZero && v.isZero()) return {};
        return QString::fromStdString(v.toString(c.decimals >= 0 ? c.decimals : b.decimals));
    }
    }
    return {};
}

QString Report::fill(const QString& text, int page, int refRow) const {
    if (!text.contains(QLatin1Char('{'))) return text;
    QString out;
    out.reserve(text.size() + 16);
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('{'), i);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        if (name == QLatin1String("page")) {
            out += QString::number(offset_ + page + 1);
        } else if (name == QLatin1String("pages")) {
            out += QString::number(offset_ + pageCount());
        } else if (auto it = vars_.constFind(name); it != vars_.constEnd()) {
            out += *it;
        } else if (refRow >= 0) {
            Bound b;
            if (bindField(name, &b, nullptr)) out += value(b, rows_[std::size_t(refRow)], false, -1).trimmed();
        }
        i = close + 1;
    }
    return out;
}

double Report::titleHeight() const { return layout_.title.isEmpty() ? 0 : layout_.titleSize * kPointMm * 1.8; }

double Report::bodyTop() const {
    return layout_.marginTop + titleHeight() + double(layout_.header.size()) * layout_.rowHeight;
}

double Report::footerTop() const {
    // A page of a fixed number of lines (a form) has its footer right under them.
    if (layout_.rowsPerPage > 0) return bodyTop() + layout_.rowHeight * (layout_.rowsPerPage + 1);
    return layout_.pageHeight() - layout_.marginBottom - double(layout_.footer.size()) * layout_.rowHeight;
}

std::unique_ptr<Report> makeReport(const Layout& builtIn, const QString& appDir, const Table& table,
                                   std::vector<Link> links, std::optional<std::vector<int>> rows, QString* warning,
                                   QString* error) {
    QString why;
    const Layout chosen = withOverrides(builtIn, appDir, &why);
    auto r = std::make_unique<Report>(chosen, table, links, rows);
    if (why.isEmpty() && r->prepare(&why)) return r;
    if (warning)
        *warning = why.startsWith(QStringLiteral("报表格式文件"))
                       ? why
                       : QStringLiteral("报表格式文件 %1 有误（%2），已使用系统内置格式")
                             .arg(layoutFileName(builtIn.name), why);
    r = std::make_unique<Report>(builtIn, table, std::move(links), std::move(rows));
    if (!r->prepare(error)) return nullptr;
    return r;
}

} // namespace tess::report

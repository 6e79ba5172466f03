// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/workbookimport.h"

#include "maintenance/tablefile.h"
#include "platform/sheet/csv.h"
#include "slips/slipbook.h"
#include "store/digits.h"
#include "store/catalogue.h"
#include "store/commit.h"
#include "store/fields.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/snapshots.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace tess::maintenance {

namespace {

// Turns a sheet of slips or opening balances into rows ready to store, and stores them when the
// plan fits. planImport reads the sheet once: the top rows settle which column holds which field,
// then each data line passes the checks and becomes either a row of plan->rows or a refusal
// carrying its reasons. It only fills the plan; commitImport writes, after a question if the month
// has a file, and after a snapshot, in a single commit. The field table below drives the
// recognition of headings, the list of choices and the display names alike. plan->rows and
// plan->sheetRows run in parallel, which the preview relies on to name the sheet's row numbers.
struct FieldWords {
    SheetField field;
    const char* name;
    // Headings that name the field, as normalHeading leaves them, '|' between.
    const char* slips;
    const char* opening;
};

// clang-format off
constexpr FieldWords kFields[] = {
    {SheetField::Code, "材料编号", "材料编号|材料编码|材料代码|编号|编码|代码|物料编码|物料编号|材料号|clbh",
                                   "材料编号|材料编码|材料代码|编号|编码|代码|物料编码|物料编号|材料号|clbh"},
    {SheetField::Name, "材料名称", "材料名称|名称|品名|物料名称", "材料名称|名称|品名|物料名称"},
    {SheetField::Spec, "规格", "规格|规格型号|型号", "规格|规格型号|型号"},
    {SheetField::Unit, "单位", "单位|计量单位", "单位|计量单位"},
    {SheetField::ShortCode, "简码", "简码|jm", "简码|jm"},
    {SheetField::Quantity, "数量", "数量",
                                   "数量|结存数量|本月结存数量|期初数量|期初结存数量|库存数量|余额数量|byjzsl"},
    {SheetField::Price, "单价", "单价", "单价"},
    {SheetField::Amount, "金额", "金额",
                                 "金额|结存金额|本月结存金额|期初金额|期初结存金额|库存金额|余额金额|byjzje"},
    {SheetField::Direction, "收支", "收支|收/支|收|支|收发|方向", ""},
    {SheetField::Team, "队伍编号", "队伍编号|队伍|施工队|队号|队伍号", ""},
    {SheetField::Date, "日期", "日期|料单日期", ""},
    {SheetField::Slip, "料单编号", "料单编号|料单号|单号|单据号|单据编号", ""},
    {SheetField::Summary, "摘要", "摘要", ""},
    {SheetField::Receiver, "收料人", "收料人", ""},
    {SheetField::Issuer, "发料人", "发料人", ""},
    {SheetField::Supplier, "供应商编号", "供应商编号|供应商|供货商编号|hysbh", ""},
};
// clang-format on

const FieldWords* wordsOf(SheetField f) {
    // SheetField::None has no entry, so it gives null, which sheetFieldName shows as 不导入.
    for (const FieldWords& w : kFields)
        if (w.field == f) return &w;
    return nullptr;
}

// An empty word list means the kind has no such field: 收支, for one, can be chosen for slips but
// not for opening balances.
bool takes(const FieldWords& w, ImportKind kind) { return *(kind == ImportKind::Slips ? w.slips : w.opening) != 0; }

// A cell as it is read: full-width forms half-width, blanks around it gone.
QString halfWidth(const QString& s) {
    // The full-width forms lie 0xFEE0 above their ASCII twins: U+FF11 (１) minus 0xFEE0 is U+0031
    // (1). U+3000 is the full-width blank and lies outside that range, so it has its own case.
    QString out = s;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

QString cleanCell(const QString& s) {
    // The scan spares plain cells the conversion. A Chinese character also passes the 0x3000 test,
    // but halfWidth leaves it as it is.
    for (QChar c : s)
        if (c.unicode() >= 0x3000 || c.isSpace()) return halfWidth(s).trimmed();
    return s;
}

// A number as a sheet writes it: "1,234.5", "-3", "+2.50"; nullopt when it is none.
std::optional<Decimal> readNumber(const QString& text) {
    // Commas are dropped before parsing, so "1,234.5" is read as 1234.5. A character beyond ASCII
    // ends the reading at once, as it could not be kept in one byte.
    QByteArray b;
    b.reserve(text.size());
    for (QChar c : text) {
        if (c == u',') continue;
        if (c.unicode() > 0x7F) return std::nullopt;
        b.append(char(c.unicode()));
    }
    if (b.startsWith('+')) b.remove(0, 1);
    return Decimal::parse(std::string_view(b.constData(), std::size_t(b.size())));
}

std::optional<QDate> readDate(const QString& text) {
    QString t = text;
    // A date cell may come with a time: "2025-03-05 00:00:00" keeps the part before the blank.
    if (const int sp = t.indexOf(QLatin1Char(' ')); sp > 0) t = t.left(sp); // a time after it
    if (allDigits(t)) {
        // Eight digits that form no date fall through to the length test below and end as nullopt.
        if (t.size() == 8) {
            const QDate d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
            if (d.isValid()) return d;
        }
        // A day count as a workbook keeps it, in a cell not formatted as a date.
        if (t.size() <= 5) {
            // Workbooks count days so that 1899-12-30 is day 0: 45721 gives 2025-03-05. With at
            // most five digits toInt cannot overflow.
            const int n = t.toInt();
            if (n > 0) return QDate(1899, 12, 30).addDays(n);
        }
        return std::nullopt;
    }
    // 2025-03-05, 2025/3/5, 2025.3.5, 2025年3月5日
    QString u = t;
    // 2025年3月5日 loses its last character and becomes 2025-3-5, so the one split below serves this
    // form too.
    if (u.endsWith(QStringLiteral("日"))) {
        u.chop(1);
        u.replace(QStringLiteral("年"), QStringLiteral("-")).replace(QStringLiteral("月"), QStringLiteral("-"));
    }
    u.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    const QStringList p = u.split(QLatin1Char('-'));
    // The year needs four digits, so 25-3-5 is refused rather than placed in a century by guess.
    // The length limits on month and day also keep the conversions below within range.
    if (p.size() != 3 || p[0].size() != 4 || !allDigits(p[0]) || !allDigits(p[1]) || !allDigits(p[2]) ||
        p[1].size() > 2 || p[2].size() > 2)
        return std::nullopt;
    const QDate d(p[0].toInt(), p[1].toInt(), p[2].toInt());
    if (d.isValid()) return d;
    return std::nullopt;
}

QString quotedCell(const QString& s) { return QStringLiteral("“") + quoted(s) + QStringLiteral("”"); }

// The target's fields by their handles, looked up once.
struct Target {
    // A handle of -1 means the table has no such field. The slip and balance tables differ, so
    // which handles are set depends on the kind; they are valid only for tables of the structure
    // they were looked up in.
    int date = -1, slip = -1, summary = -1, code = -1, team = -1, direction = -1, price = -1, quantity = -1,
        amount = -1, receiver = -1, issuer = -1, supplier = -1, shortCode = -1;
    int closingQty = -1, closingAmt = -1, yearQty = -1, yearAmt = -1;
    explicit Target(const Table& t) {
        date = t.fieldIndex(fld::日期);
        slip = t.fieldIndex(fld::料单编号);
        summary = t.fieldIndex(fld::摘要);
        code = t.fieldIndex(fld::材料编号);
        team = t.fieldIndex(fld::队伍编号);
        direction = t.fieldIndex(fld::收支);
        price = t.fieldIndex(fld::单价);
        quantity = t.fieldIndex(fld::数量);
        amount = t.fieldIndex(fld::金额);
        receiver = t.fieldIndex(fld::收料人);
        issuer = t.fieldIndex(fld::发料人);
        supplier = t.fieldIndex(fld::HYSBH);
        shortCode = t.fieldIndex(fld::JM);
        closingQty = t.fieldIndex(fld::BYJZSL);
        closingAmt = t.fieldIndex(fld::BYJZJE);
        yearQty = t.fieldIndex(fld::NCYESL);
        yearAmt = t.fieldIndex(fld::NCYEJE);
    }
};

// Checks of one row's cells; each failure adds its reason.
class RowCheck {
public:
    // Holds a reference, so the table must outlive the check. One object serves one sheet line:
    // the checks go on after a failure, and the line is accepted only if reasons is still empty at
    // the end.
    explicit RowCheck(const Table& target) : t_(target) {}
    QStringList reasons;

    // A text for field `f` of the target: it must fit in GBK and in the field's bytes.
    bool text(const QString& value, int f, const QString& what) {
        // A field the table does not have stores nothing, so there is no limit to test against.
        if (f < 0) return true;
        buf_.clear();
        QChar bad;
        if (!gbk::encode(value, buf_, &bad)) {
            reasons << QStringLiteral("%1%2含有 GBK 不能表示的字符“%3”").arg(what, quotedCell(value), QString(bad));
            return false;
        }
        const int width = t_.fields()[std::size_t(f)].width;
        // The limit counts GBK bytes, not characters: six Chinese characters take 12 bytes and do
        // not fit a field of width 10, though the text has only six characters.
        if (int(buf_.size()) > width) {
            reasons << QStringLiteral("%1%2有 %3 个字节，超过字段的 %4 个字节")
                           .arg(what, quotedCell(value))
                           .arg(buf_.size())
                           .arg(width);
            return false;
        }
        return true;
    }

    // A figure for field `f`: a number, with no more decimals than the field keeps (beyond
    // the noise of a workbook's binary numbers), and within its width.
    std::optional<Decimal> number(const QString& value, int f, const QString& what, bool required) {
        // An empty optional cell gives nullopt without a reason. A caller that gets nullopt must
        // therefore look at reasons to tell an absent figure from a bad one.
        if (value.isEmpty()) {
            if (required) reasons << QStringLiteral("%1为空").arg(what);
            return std::nullopt;
        }
        auto d = readNumber(value);
        if (!d) {
            reasons << QStringLiteral("%1%2不是数字").arg(what, quotedCell(value));
            return std::nullopt;
        }
        // With no field to fit, the number comes back with the decimals it was typed with; the
        // price of an opening balance takes this path.
        if (f < 0) return d;
        const int decimals = t_.fields()[std::size_t(f)].decimals;
        // With 2 decimals, 12.340000000000001 becomes 12.34: the difference rounded to 6 places is
        // zero and counts as noise. 12.345 differs from its rounded form by 0.005, which is still
        // there at 6 places, so it is refused instead of being rounded silently.
        if (d->scale() > decimals) {
            const auto r = d->rescaled(decimals);
            const auto noise =
                r ? (*d - *r).rescaled(std::min(decimals + 4, int(Decimal::kWidestScale))) : std::optional<Decimal>();
            if (!r || !noise || !noise->isZero()) {
                reasons << QStringLiteral("%1 %2 的小数多于 %3 位").arg(what, value).arg(decimals);
                return std::nullopt;
            }
            d = r;
        }
        QString e;
        // A trial run for the width only; the formatted text is dropped and the row is written
        // later by setNumber.
        if (!t_.formatNumber(f, *d, &e)) {
            reasons << QStringLiteral("%1 %2 超出字段的宽度").arg(what, value);
            return std::nullopt;
        }
        return d;
    }

private:
    const Table& t_;
    std::string buf_;
};

// The material codes and the suppliers as planImport read them, with the handles of the fields it
// needs. stripped maps a code without its leading zeros to the full code, and is built once from
// codes, so codes must not change after the first withoutZeros call.
struct Lookups {
    Table codes;
    Table suppliers;
    int codeField = -1, nameField = -1, specField = -1, unitField = -1, shortField = -1;
    int supplierField = -1;

    // The code of kmdmku that `digits` is once leading zeros are dropped from both; empty when
    // none or more than one.
    QString withoutZeros(const QString& digits) {
        // Built on the first call, so a sheet whose codes are found as they stand does not pay for
        // it.
        if (!strippedBuilt) {
            strippedBuilt = true;
            for (int r = 0; r < codes.rowCount(); ++r) {
                if (codes.isDeleted(r)) continue;
                const QString c = codes.trimmed(r, codeField);
                QString k = c;
                while (k.startsWith(QLatin1Char('0'))) k.remove(0, 1);
                // Only codes that begin with 0 enter the map; the caller has already searched for
                // the exact text. A code of nothing but zeros strips to nothing and stays out.
                if (k == c || k.isEmpty()) continue;
                // 0000123 is kept under 123. If 00123 is also in the table, the entry turns empty
                // because the two cannot be told apart, and a third such code leaves it empty.
                const auto it = stripped.find(k);
                if (it == stripped.end())
                    stripped.insert(k, c);
                else if (*it != c)
                    *it = QString();
            }
        }
        QString k = digits;
        while (k.startsWith(QLatin1Char('0'))) k.remove(0, 1);
        // An absent key gives an empty string as well, so none and ambiguous look the same to the
        // caller.
        return stripped.value(k);
    }
    QHash<QString, QString> stripped;
    bool strippedBuilt = false;
};

// The columns: --map first, then the headings' own words; a field taken once.
bool assignColumns(const QStringList& headings, const ImportRequest& req, std::vector<SheetField>* columns,
                   QString* error) {
    columns->assign(std::size_t(headings.size()), SheetField::None);
    std::vector<char> fixed(std::size_t(headings.size()), 0);
    QSet<int> taken;
    for (const ColumnChoice& c : req.map) {
        int at = -1;
        // The choice's heading must already be in normalHeading's form, as parseMap leaves it. If
        // two columns carry the same heading, the choice applies to the first.
        for (int i = 0; i < headings.size(); ++i)
            if (normalHeading(headings[i]) == c.heading) {
                at = i;
                break;
            }
        if (at < 0) {
            if (error)
                *error = QStringLiteral("工作表的标题行中没有“%1”列（指定的列对应：%1=%2）")
                             .arg(c.heading, sheetFieldName(c.field));
            return false;
        }
        (*columns)[std::size_t(at)] = c.field;
        // Set for 不导入 too, so that a column the user switched off is not picked up again by its
        // heading below.
        fixed[std::size_t(at)] = 1;
        if (c.field != SheetField::None) {
            if (taken.contains(int(c.field))) {
                if (error) *error = QStringLiteral("指定的列对应中“%1”出现了两次").arg(sheetFieldName(c.field));
                return false;
            }
            taken.insert(int(c.field));
        }
    }
    for (int i = 0; i < headings.size(); ++i) {
        if (fixed[std::size_t(i)]) continue;
        const SheetField f = fieldOfHeading(headings[i], req.kind);
        // Two chosen columns for one field are an error above, but here the leftmost wins without
        // a message: for opening balances with 数量 and 结存数量 the first becomes the quantity and the
        // second is not imported.
        if (f == SheetField::None || taken.contains(int(f))) continue;
        (*columns)[std::size_t(i)] = f;
        taken.insert(int(f));
    }
    return true;
}

// Returns the missing names joined, or an empty string when the columns suffice. Only the presence
// of a column is judged here; blank cells are refused line by line later.
QString missingColumns(const std::vector<SheetField>& columns, ImportKind kind) {
    const auto has = [&](SheetField f) { return std::find(columns.begin(), columns.end(), f) != columns.end(); };
    QStringList missing;
    std::vector<SheetField> needed = {SheetField::Code, SheetField::Quantity};
    if (kind == ImportKind::Slips) {
        needed.insert(needed.end(),
                      {SheetField::Price, SheetField::Direction, SheetField::Team, SheetField::Date, SheetField::Slip});
    }
    for (SheetField f : needed)
        if (!has(f)) missing << QStringLiteral("“") + sheetFieldName(f) + QStringLiteral("”");
    // Either one is enough for an opening balance, because the amount can be worked out as
    // quantity times price.
    if (kind == ImportKind::Opening && !has(SheetField::Amount) && !has(SheetField::Price))
        missing << QStringLiteral("“金额”（或“单价”）");
    return missing.join(QStringLiteral("、"));
}

// The header values of the first line of a slip in the sheet, as read.
struct SlipFirst {
    // The row number in the sheet, quoted in the message when a later line of the slip disagrees.
    int row = 0;
    QDate date; // invalid when unreadable
    QString receiver, issuer, supplier;
};

QString orBlank(const QString& s) { return s.isEmpty() ? QStringLiteral("（空）") : s; }

// "料单 X 的收料人 A 与第 N 行的 B 不同", once for each header field that differs.
QStringList headerDifferences(const QString& slip, const SlipFirst& first, const SlipFirst& line) {
    // line holds the row being checked and first the one recorded for the slip; the message names
    // only first.row, since the refusal it joins already carries the current row's number.
    QStringList out;
    const auto differs = [&](const QString& what, const QString& mine, const QString& theirs) {
        if (mine != theirs)
            out << QStringLiteral("料单 %1 的%2 %3 与第 %4 行的 %5 不同")
                       .arg(slip, what, orBlank(mine))
                       .arg(first.row)
                       .arg(orBlank(theirs));
    };
    // An unreadable date is refused on its own line already.
    if (first.date.isValid() && line.date.isValid() && first.date != line.date)
        differs(QStringLiteral("日期"), line.date.toString(Qt::ISODate), first.date.toString(Qt::ISODate));
    differs(QStringLiteral("收料人"), line.receiver, first.receiver);
    differs(QStringLiteral("发料人"), line.issuer, first.issuer);
    differs(QStringLiteral("供应商编号"), line.supplier, first.supplier);
    return out;
}

QString periodWords(const Period& p) { return QStringLiteral("%1年%2月").arg(p.year).arg(p.month); }

} // namespace

QString sheetFieldName(SheetField f) {
    if (const FieldWords* w = wordsOf(f)) return QString::fromUtf8(w->name);
    return QStringLiteral("不导入");
}

std::vector<SheetField> sheetFields(ImportKind kind) {
    // None leads the list, so 不导入 is among the choices.
    std::vector<SheetField> out{SheetField::None};
    for (const FieldWords& w : kFields)
        if (takes(w, kind)) out.push_back(w.field);
    return out;
}

QString normalHeading(const QString& heading) {
    QString out;
    // Blanks inside go as well: "材料 编号" becomes 材料编号 and "ＣＬＢＨ" becomes clbh. The words in kFields
    // must be written in this form, lower case and without blanks, or they would not match.
    const QString h = halfWidth(heading);
    out.reserve(h.size());
    for (QChar c : h)
        if (!c.isSpace()) out += c.toLower();
    return out;
}

SheetField fieldOfHeading(const QString& heading, ImportKind kind) {
    const QString h = normalHeading(heading);
    if (h.isEmpty()) return SheetField::None;
    // The whole heading must equal a word: 数量(吨) matches nothing. The answer depends on the kind:
    // 结存数量 is the quantity of an opening balance but no field of a slip.
    for (const FieldWords& w : kFields) {
        const char* words = kind == ImportKind::Slips ? w.slips : w.opening;
        if (!*words) continue;
        for (const QString& word : QString::fromUtf8(words).split(QLatin1Char('|')))
            if (word == h) return w.field;
    }
    return SheetField::None;
}

bool parseMap(const QString& text, ImportKind kind, std::vector<ColumnChoice>* out, QString* error) {
    // "品名=材料名称,备注=-" gives two choices, the second for a column not to import. The field may be
    // written as any heading word known for the kind, not only by its display name. Whether the
    // headings exist, or a field is named twice, is left to assignColumns.
    out->clear();
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The last equals sign divides, so a heading that contains one can still be named:
        // "a=b=数量" means the column a=b.
        const int eq = part.lastIndexOf(QLatin1Char('='));
        // eq > 0 also turns away "=数量", where the heading is empty.
        const QString heading = eq > 0 ? normalHeading(part.left(eq)) : QString();
        const QString field = eq > 0 ? normalHeading(part.mid(eq + 1)) : QString();
        if (heading.isEmpty() || field.isEmpty()) {
            if (error) *error = QStringLiteral("列对应“%1”应写成 标题=字段").arg(part.trimmed());
            return false;
        }
        ColumnChoice c{heading, SheetField::None};
        if (field != QStringLiteral("不导入") && field != QStringLiteral("-") && field != QStringLiteral("忽略")) {
            c.field = fieldOfHeading(field, kind);
            if (c.field == SheetField::None) {
                QStringList names;
                for (SheetField f : sheetFields(kind)) names << sheetFieldName(f);
                if (error)
                    *error = QStringLiteral("列对应“%1”中的字段“%2”不是可导入的字段（可用：%3）")
                                 .arg(part.trimmed(), part.mid(eq + 1).trimmed(), names.join(QStringLiteral("、")));
                return false;
            }
        }
        out->push_back(c);
    }
    return true;
}

// False means the sheet as a whole cannot be used: no file, an unreadable table, missing columns
// or no data lines. Refused lines still give true, so the caller must look at plan->fits() before
// storing. The plan is reset first and keeps nothing of an earlier run.
bool planImport(const AppDir& dir, const ImportRequest& req, ImportPlan* plan, QString* error) {
    *plan = ImportPlan();
    plan->kind = req.kind;
    plan->period = req.period;
    plan->sheetName = QFileInfo(req.path).fileName();
    const bool slipsKind = req.kind == ImportKind::Slips;
    if (!QFileInfo(req.path).isFile()) {
        if (error) *error = req.path + QStringLiteral("文件不存在!!!");
        return false;
    }

    // The target's structure: the month's own file when it has one (it may come from another
    // dBase writer), else the working table's, as the screens write it.
    const QString fileName = slipsKind ? req.period.slipFile() : req.period.balanceFile();
    const QString existing = findFile(dir.data(), fileName);
    plan->targetPath = existing.isEmpty() ? resolveFile(dir.data(), fileName) : existing;
    plan->targetExists = !existing.isEmpty();
    QSet<QString> existingSlips;
    std::optional<Table> old;
    if (plan->targetExists) {
        // A month's file that exists but cannot be opened ends the plan, since neither its
        // structure nor its slip numbers would be known.
        old = Table::openInPlace(existing, error);
        if (!old) return false;
        plan->existingRows = old->liveRowCount();
    }
    const QString work = slipsKind ? QStringLiteral("wzku") : QStringLiteral("yeku");
    // Slips are appended to the month's file and therefore take its structure. Opening balances
    // replace the file, so they take the working table's structure even when the month has one.
    if (slipsKind && old) {
        plan->rows = old->emptyCopy();
        const int s = old->fieldIndex(fld::料单编号);
        // Only live rows count, so the number of a slip whose rows are all marked deleted may be
        // used again.
        for (int r = 0; r < old->rowCount(); ++r)
            if (!old->isDeleted(r)) existingSlips.insert(old->trimmed(r, s));
    } else {
        QString e;
        // If the working table cannot be read the plan goes on with catalogue::blank, and the
        // reason in e is not reported.
        auto w = catalogue::read(dir, work, &e);
        plan->rows = w ? w->emptyCopy() : catalogue::blank(work);
    }
    // The structure, the row count and the slip numbers have been copied out; the reading below
    // works on plan->rows alone.
    old.reset();
    if (slipsKind) {
        if (const QString why = slips::missingSlipField(plan->rows); !why.isEmpty()) {
            if (error) *error = why;
            return false;
        }
    } else {
        // These five are written through their handles without another test further down, so a
        // table lacking one is turned away here. The short code is not among them and is tested
        // where it is written.
        for (const QString* f : {&fld::材料编号, &fld::BYJZSL, &fld::BYJZJE, &fld::NCYESL, &fld::NCYEJE})
            if (plan->rows.fieldIndex(*f) < 0) {
                if (error) *error = work + QStringLiteral(".dbf 中没有字段 ") + *f;
                return false;
            }
    }
    // Looked up only now that plan->rows has its final structure.
    const Target tg(plan->rows);

    Lookups lk;
    {
        QString e;
        auto codes = catalogue::read(dir, u"kmdmku", &e);
        if (!codes) {
            if (error) *error = e;
            return false;
        }
        lk.codes = std::move(*codes);
        // Unlike the material codes, the supplier table may be missing: a blank one takes its
        // place, and slip lines that name no supplier can still pass.
        auto sup = catalogue::read(dir, u"hysbmku", &e);
        lk.suppliers = sup ? std::move(*sup) : catalogue::blank(u"hysbmku");
    }
    lk.codeField = lk.codes.fieldIndex(fld::材料编号);
    lk.nameField = lk.codes.fieldIndex(fld::材料名称);
    lk.specField = lk.codes.fieldIndex(fld::规格);
    lk.unitField = lk.codes.fieldIndex(fld::单位);
    lk.shortField = lk.codes.fieldIndex(fld::JM);
    lk.supplierField = lk.suppliers.fieldIndex(fld::hysbh);
    // New codes gather in a table of the same structure as kmdmku, which commitImport appends to
    // it as a whole.
    plan->newCodes = lk.codes.emptyCopy();

    // Per column of the sheet, the cell of each field; -1 when no column is taken as it.
    std::array<int, 17> col{};
    // Indexed by the SheetField's number. The 16 fields of kFields and None make 17, so a further
    // field needs a longer array.
    col.fill(-1);
    QHash<QString, int> added;     // code → row of newCodes
    QHash<QString, int> seenCodes; // opening: code → sheet row
    QHash<QString, SlipFirst> slipFirst;
    QSet<QString> unknown;
    // The callback below can only tell the reader to stop; its reason waits here until the reader
    // has returned.
    QString failure;
    bool headed = false;
    constexpr int kTitleRows = 5;
    int titleRows = 0, firstHeading = 0;
    QStringList firstCells;
    std::vector<SheetField> firstColumns;
    QString firstWhy;
    const Period period = req.period;

    // An unassigned column, a line shorter than the headings and a blank cell give the same empty
    // string, so the checks need only one test for all three.
    const auto cell = [&](const QStringList& cells, SheetField f) -> QString {
        const int c = col[std::size_t(f)];
        return c >= 0 && c < cells.size() ? cleanCell(cells[c]) : QString();
    };

    const bool read = sheet::readSheetOrCsv(
        req.path,
        [&](int number, QStringList& cells) {
            bool empty = true;
            for (const QString& c : cells)
                if (!c.trimmed().isEmpty()) {
                    empty = false;
                    break;
                }
            // Blank lines are passed over before anything is counted, both above the headings and
            // among the data.
            if (empty) return true;
            if (!headed) {
                // A title above the headings ("2025年3月料单") names no field: the headings are
                // the first of the top rows that names one.
                std::vector<SheetField> columns;
                QString why;
                // A column choice naming a heading that is not in a title row fails here; the
                // failure is held in why, and the following top rows get their try.
                const bool assigned = assignColumns(cells, req, &columns, &why);
                const bool namesOne = assigned && std::any_of(columns.begin(), columns.end(),
                                                              [](SheetField f) { return f != SheetField::None; });
                const auto filled =
                    std::count_if(cells.begin(), cells.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
                // A row passes as a title only if it names no field and has at most two filled
                // cells. titleRows is raised before the comparison, so four such rows are passed
                // over and the fifth is taken as the headings. A wider row that names nothing is
                // taken at once.
                if (!namesOne && filled <= 2 && ++titleRows < kTitleRows) {
                    if (firstHeading == 0) {
                        firstHeading = number;
                        firstCells = cells;
                        firstColumns = columns;
                        firstWhy = why;
                    }
                    return true;
                }
                // cells refers to the reader's own list and is overwritten in place. The plan is
                // bound to fail from here, as no field is named, but its message and headings then
                // concern the first row instead of a later one.
                if (!namesOne && firstHeading > 0) { // none did: the first row is taken as the headings
                    number = firstHeading;
                    cells = firstCells;
                    columns = firstColumns;
                    why = firstWhy;
                }
                headed = true;
                // Filled before the tests that may fail, so the caller has the headings and
                // columns at hand even when the plan is turned down.
                plan->headingRow = number;
                plan->headings = cells;
                plan->columns = columns;
                if (!why.isEmpty()) {
                    failure = why;
                    return false;
                }
                // assignColumns gives a field to one column at most, so no entry is overwritten
                // here.
                for (std::size_t i = 0; i < plan->columns.size(); ++i)
                    if (plan->columns[i] != SheetField::None) col[std::size_t(plan->columns[i])] = int(i);
                if (const QString m = missingColumns(plan->columns, req.kind); !m.isEmpty()) {
                    failure =
                        QStringLiteral("工作表的标题行（第 %1 行）中没有%2列；请指定各列对应的字段").arg(number).arg(m);
                    return false;
                }
                return true;
            }
            // Counts refused and accepted lines alike; the closing line of the preview sets it
            // against the number of refusals.
            ++plan->dataRows;
            RowCheck check(plan->rows);

            // The material code, known or to be added.
            QString code = cell(cells, SheetField::Code);
            int known = -1;
            // A code kept in a number cell has lost its leading zeros: the one code of kmdmku
            // that reads the same without them is meant.
            if (allDigits(code) && code.size() < 7 && lk.codes.findFirst(lk.codeField, code) < 0) {
                // With 0000123 in kmdmku, a cell reading 123 becomes 0000123 from here on,
                // including in the duplicate test and the stored row. If two codes would fit, 123
                // stays and is treated as unknown.
                const QString again = lk.withoutZeros(code);
                if (!again.isEmpty()) code = again;
            }
            // Only a mark for now: the code is added to newCodes after the whole line has passed,
            // so a refused line adds none.
            bool toAdd = false;
            if (code.isEmpty()) {
                check.reasons << QStringLiteral("材料编号为空");
            } else if (!allDigits(code) || code.size() > 7) {
                check.reasons << QStringLiteral("材料编号%1不是 1 至 7 位数字").arg(quotedCell(code));
            } else if (check.text(code, tg.code, QStringLiteral("材料编号"))) {
                known = lk.codes.findFirst(lk.codeField, code);
                // A code added by an earlier accepted line counts as present, so later lines of
                // the same material need not repeat its name. If that earlier line was refused,
                // this one must bring the name itself.
                if (known < 0 && !added.contains(code)) {
                    // Each unknown code is listed once, in the order of the sheet, whether or not
                    // its line is accepted.
                    if (!unknown.contains(code)) {
                        unknown.insert(code);
                        plan->unknownCodes << code;
                    }
                    if (!req.addCodes) {
                        check.reasons << QStringLiteral("材料编号 %1 不在材料编号库中").arg(code);
                    } else if (cell(cells, SheetField::Name).isEmpty()) {
                        check.reasons << QStringLiteral(
                                             "材料编号 %1 不在材料编号库中，本行也没有它的材料名称，无法增加")
                                             .arg(code);
                    } else {
                        toAdd = true;
                        // A second checker, because these texts go into kmdmku and must fit its
                        // field widths, not those of the month's table. Its reasons are joined to
                        // the line's own.
                        RowCheck codeCheck(plan->newCodes);
                        codeCheck.text(cell(cells, SheetField::Name), lk.nameField, QStringLiteral("材料名称"));
                        codeCheck.text(cell(cells, SheetField::Spec), lk.specField, QStringLiteral("规格"));
                        codeCheck.text(cell(cells, SheetField::Unit), lk.unitField, QStringLiteral("单位"));
                        codeCheck.text(cell(cells, SheetField::ShortCode), lk.shortField, QStringLiteral("简码"));
                        check.reasons << codeCheck.reasons;
                    }
                }
            }
            // An opening balance has one row for each material. The code is recorded even if its
            // line is refused for something else, so a repeat is still reported with the first
            // row's number.
            if (!slipsKind && !code.isEmpty()) {
                const auto it = seenCodes.constFind(code);
                if (it != seenCodes.constEnd())
                    check.reasons << QStringLiteral("材料编号 %1 与第 %2 行重复").arg(code).arg(*it);
                else
                    seenCodes.insert(code, number);
            }

            const QString priceText = cell(cells, SheetField::Price), qtyText = cell(cells, SheetField::Quantity),
                          amtText = cell(cells, SheetField::Amount);
            const int qtyField = slipsKind ? tg.quantity : tg.closingQty;
            const int amtField = slipsKind ? tg.amount : tg.closingAmt;
            const auto qty = check.number(qtyText, qtyField, QStringLiteral("数量"), true);
            // A slip must have a price. An opening balance may have one, and as its table is given
            // no field for it here, -1 skips the limits on decimals and width.
            const auto price = check.number(priceText, slipsKind ? tg.price : -1, QStringLiteral("单价"), slipsKind);
            // Without a price an opening balance needs its amount typed, since nothing else yields
            // it. A slip's amount may stay blank and is then computed.
            const auto given =
                check.number(amtText, amtField, QStringLiteral("金额"), !slipsKind && priceText.isEmpty());
            std::optional<Decimal> amount;
            if (qty && price) {
                const auto computed = slips::lineAmount(*price, *qty);
                QString e;
                // The sheet's own amount may fit while the computed one does not, so the product
                // is tried against the field as well.
                if (!computed || !plan->rows.formatNumber(amtField, *computed, &e)) {
                    check.reasons << slips::kAmountTooLarge;
                } else if (given && !qty->isZero()) {
                    // One cent of rounding is tolerated either way, and the computed figure is the
                    // one stored: at 3 × 12.50 = 37.50, a sheet amount of 37.51 passes and 37.50
                    // is kept, while 37.52 is refused.
                    const Decimal diff = *given - *computed;
                    if (diff > Decimal(1, 2) || diff < Decimal(-1, 2))
                        check.reasons << QStringLiteral("金额 %1 与 数量 × 单价 = %2 相差超过一分")
                                             .arg(QString::fromStdString(given->toString(2)),
                                                  QString::fromStdString(computed->toString(2)));
                    else
                        amount = computed;
                } else if (given) {
                    amount = given; // a line of quantity 0 carries a typed amount (a price adjustment)
                } else {
                    amount = computed;
                }
            } else if (!slipsKind && qty && given) {
                // An opening balance without a price: the typed amount is taken as it is, with
                // nothing to compare it to.
                amount = given;
            }
            // Applies to slips only; an opening balance may be zero. A slip line of quantity 0
            // still passes when it carries a typed amount other than 0.
            if (slipsKind && amount && amount->isZero())
                check.reasons << QStringLiteral("金额为 0（数量或单价为 0），这样的料单行不能保存");

            // readAs keeps the date even if it lies outside the month, for comparing the lines of
            // one slip; date is set only within the month and is the one stored.
            QDate date, readAs;
            QString slip, direction, summary, receiver, issuer, supplier;
            int team = 0;
            if (slipsKind) {
                const QString dateText = cell(cells, SheetField::Date);
                if (dateText.isEmpty()) {
                    check.reasons << QStringLiteral("日期为空");
                } else if (const auto d = readDate(dateText); !d) {
                    check.reasons << QStringLiteral("日期%1无法识别").arg(quotedCell(dateText));
                } else {
                    readAs = *d;
                    if (!period.holds(*d))
                        check.reasons
                            << QStringLiteral("日期 %1 不在 %2").arg(d->toString(Qt::ISODate), periodWords(period));
                    else
                        date = *d;
                }
                // Lines sharing a number within the sheet form one slip and are welcome; only a
                // number already in the month's file is refused.
                slip = cell(cells, SheetField::Slip);
                if (slip.isEmpty())
                    check.reasons << QStringLiteral("料单编号为空");
                else if (check.text(slip, tg.slip, QStringLiteral("料单编号")) && existingSlips.contains(slip))
                    check.reasons << QStringLiteral("料单编号 %1 的料单%2已经有了，不能再导入同号的料单")
                                         .arg(slip, periodWords(period));
                direction = cell(cells, SheetField::Direction);
                if (direction != QStringLiteral("收") && direction != QStringLiteral("支"))
                    check.reasons << (direction.isEmpty()
                                          ? QStringLiteral("收支为空")
                                          : QStringLiteral("收支%1既不是“收”也不是“支”").arg(quotedCell(direction)));
                const QString teamText = cell(cells, SheetField::Team);
                // Read as a number first, so that a blank and a zero get one message while text,
                // fractions such as 1.5 and values such as 100 get the other.
                const auto t = readNumber(teamText);
                if (teamText.isEmpty() || (t && t->isZero()))
                    check.reasons << QStringLiteral("队伍编号必须填写,且不能为0");
                else if (!t || t->scale() != 0 || *t < Decimal::fromInt(1) || *t > Decimal::fromInt(99))
                    check.reasons << QStringLiteral("队伍编号%1不是 1 至 99 的整数").arg(quotedCell(teamText));
                else
                    team = teamText.toInt();
                summary = cell(cells, SheetField::Summary);
                check.text(summary, tg.summary, QStringLiteral("摘要"));
                receiver = cell(cells, SheetField::Receiver);
                check.text(receiver, tg.receiver, QStringLiteral("收料人"));
                issuer = cell(cells, SheetField::Issuer);
                check.text(issuer, tg.issuer, QStringLiteral("发料人"));
                supplier = cell(cells, SheetField::Supplier);
                // Three digits, whose leading zeros a number cell drops.
                if (allDigits(supplier) && supplier.size() < 3) supplier = supplier.rightJustified(3, QLatin1Char('0'));
                // The supplier may be left blank. A cell reading 7 has become 007 by now and must
                // be in the supplier table in that form.
                if (!supplier.isEmpty()) {
                    if (supplier.size() != 3 || !allDigits(supplier))
                        check.reasons << QStringLiteral("供应商编号%1不是三位数字").arg(quotedCell(supplier));
                    else if (lk.suppliers.findFirst(lk.supplierField, supplier) < 0)
                        check.reasons << QStringLiteral("供应商编号 %1 不在供应商库中").arg(supplier);
                    else
                        check.text(supplier, tg.supplier, QStringLiteral("供应商编号"));
                }
                // Every line carries its slip's header: the lines of one slip must agree on it,
                // or the slip would be stored with two dates or two suppliers.
                if (!slip.isEmpty()) {
                    // The first line is recorded even if it is refused itself, and later lines are
                    // compared with it, not with each other. When only one of two dates could be
                    // read the headers differ here too, but headerDifferences then adds nothing
                    // about the date.
                    if (const auto it = slipFirst.constFind(slip); it == slipFirst.constEnd())
                        slipFirst.insert(slip, SlipFirst{number, readAs, receiver, issuer, supplier});
                    else if (it->date != readAs || it->receiver != receiver || it->issuer != issuer ||
                             it->supplier != supplier)
                        check.reasons << headerDifferences(slip, *it, {number, readAs, receiver, issuer, supplier});
                }
            }

            // The line's reasons go into one refusal, and none of the line reaches plan->rows or
            // newCodes. Returning true carries on with the next line, so the clerk sees the faults
            // of the whole sheet at once.
            if (!check.reasons.isEmpty()) {
                plan->refusals.push_back({number, check.reasons.join(QStringLiteral("；"))});
                return true;
            }

            // The material's short code, as the entry screens copy it.
            QString shortCode;
            // The short code comes from kmdmku for a known material, from the line itself for one
            // being added now, and from newCodes for one an earlier line added.
            if (known >= 0) {
                shortCode = lk.codes.trimmed(known, lk.shortField);
            } else if (toAdd) {
                const int n = plan->newCodes.appendBlank();
                auto& nc = plan->newCodes;
                nc.setText(n, lk.codeField, code, nullptr);
                // The name, specification, unit and short code have passed codeCheck against these
                // very fields, so no error is asked for.
                nc.setText(n, lk.nameField, cell(cells, SheetField::Name), nullptr);
                nc.setText(n, lk.specField, cell(cells, SheetField::Spec), nullptr);
                nc.setText(n, lk.unitField, cell(cells, SheetField::Unit), nullptr);
                nc.setText(n, lk.shortField, cell(cells, SheetField::ShortCode), nullptr);
                // Later lines find the code through this entry and do not add it a second time.
                added.insert(code, n);
                shortCode = cell(cells, SheetField::ShortCode);
            } else if (const auto it = added.constFind(code); it != added.constEnd()) {
                shortCode = plan->newCodes.trimmed(*it, lk.shortField);
            }

            Table& t = plan->rows;
            const int r = t.appendBlank();
            // Keeps sheetRows in step with plan->rows: entry i is the sheet row that stored row i
            // came from.
            plan->sheetRows.push_back(number);
            t.setText(r, tg.code, code, nullptr);
            // The one field that the structure tests for opening balances do not demand, hence the
            // test here.
            if (tg.shortCode >= 0) t.setText(r, tg.shortCode, shortCode, nullptr);
            if (slipsKind) {
                t.setDate(r, tg.date, date, nullptr);
                t.setText(r, tg.slip, slip, nullptr);
                t.setText(r, tg.summary, summary, nullptr);
                t.setNumber(r, tg.team, Decimal::fromInt(team), nullptr);
                t.setText(r, tg.direction, direction, nullptr);
                // The optionals can be read without a test here and below: a line without reasons
                // has a quantity, a slip line also has a price, and each path that leaves the
                // amount unset has added a reason.
                t.setNumber(r, tg.price, *price, nullptr);
                t.setNumber(r, tg.quantity, *qty, nullptr);
                t.setNumber(r, tg.amount, *amount, nullptr);
                t.setText(r, tg.receiver, receiver, nullptr);
                t.setText(r, tg.issuer, issuer, nullptr);
                t.setText(r, tg.supplier, supplier, nullptr);
            } else {
                // Every figure a real zero, as the opening balance screen leaves them; the
                // closing balance is also the year's opening one.
                for (int f = 0; f < t.fieldCount(); ++f)
                    if (t.fields()[std::size_t(f)].type == FieldType::Numeric ||
                        t.fields()[std::size_t(f)].type == FieldType::Float)
                        t.setNumber(r, f, Decimal(), nullptr);
                t.setNumber(r, tg.closingQty, *qty, nullptr);
                t.setNumber(r, tg.closingAmt, *amount, nullptr);
                t.setNumber(r, tg.yearQty, *qty, nullptr);
                t.setNumber(r, tg.yearAmt, *amount, nullptr);
            }
            return true;
        },
        error);
    // The reader's own failure has already put its text into error; a reason raised by the
    // callback is handled next.
    if (!read) return false;
    if (!failure.isEmpty()) {
        if (error) *error = failure;
        return false;
    }
    // Reached by an empty sheet, by one holding only titles, and by one with headings but no lines
    // under them.
    if (!headed || plan->dataRows == 0) {
        if (error) *error = plan->sheetName + QStringLiteral("中没有可导入的行");
        return false;
    }
    // A plan with refusals keeps the order of the sheet, which suits reading the preview beside
    // it; only one that can be stored is sorted.
    if (!slipsKind && plan->fits()) {
        // The balance file lists its materials in code order, as the opening screen saves it.
        std::vector<int> order(std::size_t(plan->rows.rowCount()));
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        const Table& t = plan->rows;
        // Row numbers are sorted instead of the rows, so that sheetRows can follow. If sheet rows
        // 3 and 4 hold the codes 0000200 and 0000100, order becomes 1, 0 and sheetRows becomes 4,
        // 3.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return t.key(a, tg.code) < t.key(b, tg.code); });
        std::vector<int> sheetRows;
        sheetRows.reserve(order.size());
        for (int i : order) sheetRows.push_back(plan->sheetRows[std::size_t(i)]);
        plan->rows = t.picked(order);
        plan->sheetRows = std::move(sheetRows);
    }
    return true;
}

QString rowText(const Table& t, int row) {
    QStringList cells;
    for (int c = 0; c < t.fieldCount(); ++c) cells << t.display(row, c).trimmed();
    return cells.join(QStringLiteral(" | "));
}

QString refusalText(const Refusal& r) { return QStringLiteral("第 %1 行：").arg(r.row) + r.reason; }

QStringList previewLines(const ImportPlan& plan, int rows) {
    QStringList out;
    QStringList cols;
    // columns has one entry for each heading, with unused ones shown as 不导入, so the clerk sees
    // what was left out as well.
    for (std::size_t i = 0; i < plan.columns.size(); ++i)
        cols << QStringLiteral("%1→%2").arg(plan.headings.value(qsizetype(i)).trimmed(),
                                            sheetFieldName(plan.columns[i]));
    out << QStringLiteral("%1：标题在第 %2 行；列对应：%3")
               .arg(plan.sheetName)
               .arg(plan.headingRow)
               .arg(cols.join(QStringLiteral("，")));
    if (plan.targetExists)
        out << (plan.kind == ImportKind::Slips ? QStringLiteral("%1已有料单 %2 行（导入时追加在后面，须确认）")
                                               : QStringLiteral("%1已有余额表，%2 行（导入时替换它，须确认）"))
                   .arg(periodWords(plan.period))
                   .arg(plan.existingRows);
    // rows limits the sample, not the verdict: with 0 the sample is left out, while the refusals
    // and the closing count still follow.
    if (rows > 0 && plan.rows.rowCount() > 0) {
        QStringList names;
        for (const Field& f : plan.rows.fields()) names << f.name;
        out << QStringLiteral("存入 %1 的样子：").arg(QFileInfo(plan.targetPath).fileName()) +
                   names.join(QStringLiteral(" | "));
        // Relies on sheetRows matching plan.rows row for row; in a sorted balance plan the numbers
        // shown need not rise.
        for (int r = 0; r < std::min(rows, plan.rows.rowCount()); ++r)
            out << QStringLiteral("第 %1 行：").arg(plan.sheetRows[std::size_t(r)]) + rowText(plan.rows, r);
    }
    for (const Refusal& r : plan.refusals) out << QStringLiteral("不能导入 ") + refusalText(r);
    // newCodes gets rows only when the plan was made with addCodes, and that chooses between "will
    // be added" and "not in the table".
    if (!plan.unknownCodes.isEmpty())
        out << (plan.newCodes.rowCount() > 0 || plan.unknownCodes.isEmpty()
                    ? QStringLiteral("将增加到材料编号库的编号：")
                    : QStringLiteral("材料编号库中没有的编号：")) +
                   plan.unknownCodes.join(QStringLiteral("、"));
    if (plan.fits())
        out << QStringLiteral("共 %1 行，全部可以导入").arg(plan.dataRows);
    else
        out << QStringLiteral("共 %1 行，其中 %2 行不能导入；没有写入任何数据")
                   .arg(plan.dataRows)
                   .arg(plan.refusals.size());
    return out;
}

QString existingSlipsQuestion(const ImportPlan& plan) {
    return QStringLiteral("%1已有料单 %2 行。把工作簿中的 %3 行料单追加在后面吗？（选“否”不导入）")
        .arg(periodWords(plan.period))
        .arg(plan.existingRows)
        .arg(plan.rows.rowCount());
}

QString existingBalancesQuestion(const ImportPlan& plan) {
    return QStringLiteral("%1年%2月余额表已存在,用工作簿中的余额替换它吗?")
        .arg(plan.period.year)
        .arg(plan.period.month);
}

// Goes from question to loading, snapshot and commit, so each way out before the commit leaves the
// files' contents alone. The plan must be fresh: whether the month has a file, and how many rows,
// is taken from planImport and not looked up again.
ImportOutcome commitImport(const AppDir& dir, const ImportPlan& plan, Messages& messages) {
    // Guards against a caller that did not look at fits() first; a partly accepted sheet is not
    // stored even though its good rows are in the plan.
    if (!plan.fits() || plan.rows.rowCount() == 0) {
        messages.show(QStringLiteral("工作簿中有不能导入的行，没有写入任何数据"), BoxKind::Notice);
        return ImportOutcome::Refused;
    }
    const bool slipsKind = plan.kind == ImportKind::Slips;
    if (plan.targetExists) {
        const QString q = slipsKind ? existingSlipsQuestion(plan) : existingBalancesQuestion(plan);
        // No is the default answer, because Yes either adds to a month already kept or replaces
        // its balances.
        if (messages.show(q, BoxKind::YesNoDefaultNo) != Answer::Yes) {
            messages.show(QStringLiteral("没有导入，%1未改动").arg(QFileInfo(plan.targetPath).fileName()),
                          BoxKind::Notice);
            return ImportOutcome::Declined;
        }
    }

    QString e;
    std::optional<Table> month;
    // Only slips join the existing rows; for opening balances month stays empty and plan.rows
    // takes the file's place. The append is done before the snapshot, so a file that is in use or
    // does not match ends the import early.
    if (slipsKind && plan.targetExists) {
        month = Table::open(plan.targetPath, OpenMode::Exclusive, &e);
        if (!month || !month->appendFrom(plan.rows, &e)) {
            messages.show(e, BoxKind::Notice);
            return ImportOutcome::Failed;
        }
    }
    const QString codesPath = catalogue::pathOf(dir, u"kmdmku");
    std::optional<Table> codes;
    // Without new codes kmdmku is neither opened nor saved, and codes stays empty for the steps
    // below.
    if (plan.newCodes.rowCount() > 0) {
        codes = Table::open(codesPath, OpenMode::Exclusive, &e);
        if (!codes || !codes->appendFrom(plan.newCodes, &e)) {
            messages.show(e, BoxKind::Notice);
            return ImportOutcome::Failed;
        }
    }

    // A file that the commit below writes must be named here, or the snapshot could not bring back
    // its earlier state. The target is listed even when the month has no file yet.
    QStringList files{QStringLiteral("data/") + QFileInfo(plan.targetPath).fileName()};
    if (codes) files << relativeToApp(dir, codesPath);
    const QString title = periodWords(plan.period) + (slipsKind ? QStringLiteral("料单") : QStringLiteral("期初余额")) +
                          QStringLiteral("，来自 ") + plan.sheetName;
    if (!snapshots::takeOrStop(dir, slipsKind ? QStringLiteral("import-slips") : QStringLiteral("import-opening"),
                               title, files, messages))
        return ImportOutcome::Failed;

    // Both files go into one commit, so that rows naming a new material are not stored without its
    // entry in kmdmku.
    commit::MultiSave save(dir);
    // month holds the old rows with the new ones behind them; otherwise the plan's rows are the
    // whole file.
    save.add(month ? *month : plan.rows, plan.targetPath);
    if (codes) save.add(*codes, codes->path());
    if (!save.commit(&e)) {
        messages.show(e, BoxKind::Notice);
        return ImportOutcome::Failed;
    }
    QString done = slipsKind ? QStringLiteral("导入成功：%1 行料单已写入 %2")
                                   .arg(plan.rows.rowCount())
                                   .arg(QFileInfo(plan.targetPath).fileName())
                             : QStringLiteral("导入成功：%1 种材料的期初余额已写入 %2")
                                   .arg(plan.rows.rowCount())
                                   .arg(QFileInfo(plan.targetPath).fileName());
    if (codes) done += QStringLiteral("，材料编号库增加 %1 个编号").arg(plan.newCodes.rowCount());
    messages.show(done, BoxKind::Notice);
    return ImportOutcome::Imported;
}

} // namespace tess::maintenance

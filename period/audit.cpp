// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/audit.h"

#include "period/posting.h"
#include "period/summary.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/parallel.h"
#include "store/table.h"

#include <QDir>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// Each posted month is worked out from the stored month before, not from the audit's own
// figures for it: so a month agrees or not on its own, and the first month a material differs
// in is where the history went wrong (a later month built on it differs too, and is not listed).

namespace tess::period {

namespace {

// Works out posted balances, year-ledger lines and team summaries again from the slip files and
// the stored month before, and reports where the stored figures differ. auditFolder runs one
// Auditor over the years asked for; audit checks posting first, then the summaries, which reuse
// the slips posting has read. Each check tries a fast row-for-row pass and only on a mismatch
// groups rows by key and compares them. Findings gather in one report, where a material is kept
// only for the first month it differs in within a book. AuditReport then turns them into text and
// the months to redo.
enum class Book { Balance, Ledger, Summary };

// The balance file's figures and how the screens head them.
constexpr std::array<std::pair<const char*, const char*>, 14> kBalanceFigures{{
    {"NCYESL", "年初结存数量"},
    {"NCYEJE", "年初结存金额"},
    {"SYJZSL", "上月结存数量"},
    {"SYJZJE", "上月结存金额"},
    {"BNSRSL", "累计收入数量"},
    {"BNSRJE", "累计收入金额"},
    {"BYSRSL", "本月收入数量"},
    {"BYSRJE", "本月收入金额"},
    {"BNCKSL", "累计出库数量"},
    {"BNCKJE", "累计出库金额"},
    {"BYCKSL", "本月出库数量"},
    {"BYCKJE", "本月出库金额"},
    {"BYJZSL", "本月结存数量"},
    {"BYJZJE", "本月结存金额"},
}};

// Field names of the summary tables that serve unchanged as the labels in findings.
constexpr const char* kSummaryFigures[] = {"本月数量", "本月金额", "本年数量", "本年金额", "累计数量", "累计金额"};

// The ledger's fields with Latin names, as a clerk calls them.
QString ledgerLabel(const QString& name) {
    if (name.compare(u"HYSBH", Qt::CaseInsensitive) == 0) return QStringLiteral("供货单位编号");
    if (name.compare(u"JM", Qt::CaseInsensitive) == 0) return QStringLiteral("简码");
    if (name.compare(u"fz", Qt::CaseInsensitive) == 0) return QStringLiteral("打印分组");
    return name;
}

QString monthName(const Period& p) { return QStringLiteral("%1年%2月").arg(p.year).arg(p.month); }

// A field of the worked-out table and the same field of the stored one.
struct FieldPair {
    // Column numbers, one per table: the same field may stand at different places in the two.
    int derived, stored;
    QString label;
    // Type and decimals are those of the worked-out table; both sides are read and printed by
    // them.
    FieldType type;
    int decimals;
    // True when type, width and decimals agree, so that equal bytes mean equal values.
    bool sameLayout;
};

bool sameValue(const Table& d, int dr, const Table& s, int sr, const FieldPair& f) {
    // A shortcut for the usual case. Bytes that differ prove nothing yet, since the same number
    // can be laid out in more than one way, so the values are compared next.
    if (f.sameLayout && d.bytes(dr, f.derived) == s.bytes(sr, f.stored)) return true;
    switch (f.type) {
    case FieldType::Char:
        return d.key(dr, f.derived) == s.key(sr, f.stored);
    case FieldType::Numeric:
    case FieldType::Float:
        return d.number(dr, f.derived) == s.number(sr, f.stored);
    case FieldType::Date:
        return d.date(dr, f.derived) == s.date(sr, f.stored);
    case FieldType::Logical:
        return d.logical(dr, f.derived) == s.logical(sr, f.stored);
    }
    return true;
}

// Both sides are printed with the worked-out field's decimals, so the two figures in a finding
// line up. An empty or invalid date gives empty text, which line() shows as 空.
QString valueText(const Table& t, int r, int field, const FieldPair& f) {
    switch (f.type) {
    case FieldType::Numeric:
    case FieldType::Float:
        return QString::fromStdString(t.number(r, field).toString(f.decimals));
    case FieldType::Date: {
        const QDate d = t.date(r, field);
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    default:
        return t.trimmed(r, field);
    }
}

// Whether the stored rows are the worked-out ones, row for row and field for field: what a
// month as posted gives, so the usual month is settled in one pass without keying its rows.
// `stored` gives the stored row of each worked-out row (none: the same row number).
bool sameRows(const Table& d, const Table& s, const std::vector<FieldPair>& fields,
              const std::vector<int>* stored = nullptr) {
    // False here does not yet mean a difference: rows in another order fail too. The callers then
    // match rows by key and may still find nothing to report.
    const std::size_t n = std::size_t(d.rowCount());
    if (n != (stored ? stored->size() : std::size_t(s.rowCount()))) return false;
    // Shared by the parallel parts: the first mismatch makes the others stop at their next row.
    // The flag carries no other data, so relaxed reads are enough.
    std::atomic<bool> same{true};
    parallelFor(n, kRowPass, [&](std::size_t b, std::size_t e) {
        for (std::size_t r = b; r < e && same.load(std::memory_order_relaxed); ++r) {
            const int sr = stored ? (*stored)[r] : int(r);
            // A deleted row on either side gives up the fast pass, because the row numbers may no
            // longer correspond. The grouping by key that follows leaves deleted rows out.
            if (d.isDeleted(int(r)) || s.isDeleted(sr)) {
                same = false;
                return;
            }
            for (const FieldPair& f : fields) {
                if (sameValue(d, int(r), s, sr, f)) continue;
                same = false;
                return;
            }
        }
    });
    return same;
}

// Rows of a table by their code (stored bytes, trimmed), in order, deleted ones left out; the
// codes in the order they first come.
struct ByCode {
    // Keys are views into the table's own bytes, so the table must outlive this object and not be
    // changed or moved from while it is in use. For codes A, B, A in rows 0 to 2, rows holds A
    // with 0 and 2, B with 1, and order is A, B.
    std::unordered_map<std::string_view, std::vector<int>> rows;
    std::vector<std::string_view> order;

    void add(const Table& t, int codeField, int row) {
        const std::string_view k = t.key(row, codeField);
        // try_emplace makes an empty list for a new code and leaves a known one alone; only a new
        // code goes into order, so each stands there once.
        auto [at, fresh] = rows.try_emplace(k);
        if (fresh) order.push_back(k);
        at->second.push_back(row);
    }
    static ByCode of(const Table& t, int codeField) {
        ByCode b;
        for (int r = 0; r < t.rowCount(); ++r)
            if (!t.isDeleted(r)) b.add(t, codeField, r);
        return b;
    }
    // Null when the code has no rows, which the callers count as 0 found.
    const std::vector<int>* find(std::string_view k) const {
        const auto at = rows.find(k);
        return at == rows.end() ? nullptr : &at->second;
    }
};

class Auditor {
public:
    // An unreadable kmdmku does not stop the audit: names_ stays empty, findings carry no material
    // name, and codes_ is passed on empty to the balance calculation.
    explicit Auditor(const AppDir& dir) : dir_(dir), data_(dir.data()) {
        QString e;
        if (auto codes = catalogue::openOrEmpty(dir, u"kmdmku", OpenMode::ReadOnly, &e)) {
            codes_ = std::move(*codes);
            const int code = codes_->fieldIndex(u"材料编号"), name = codes_->fieldIndex(u"材料名称");
            if (code >= 0 && name >= 0) {
                // try_emplace keeps the first row of a code that occurs more than once.
                for (int r = 0; r < codes_->rowCount(); ++r)
                    if (!codes_->isDeleted(r)) names_.try_emplace(std::string(codes_->key(r, code)), r);
                nameField_ = name;
            }
        }
        // The structures posting and the summary work in.
        for (auto [name, into] : {std::pair{u"wzmxzku", &ledgerShape_}, std::pair{u"hzku", &summaryShape_}}) {
            // Only the structure is wanted, so the rows are dropped; when the table can't be
            // opened, the catalogue's blank one stands in.
            auto t = catalogue::openOrEmpty(dir, name, OpenMode::ReadOnly, &e);
            *into = t ? t->emptyCopy() : catalogue::blank(name);
        }
    }

    void audit(int year) {
        // A folder may hold only slips or a ledger for the year. Without a balance or summary file
        // there is nothing stored to check, and a note says so instead of a finding.
        bool any = false;
        for (int m = 1; m <= 12 && !any; ++m)
            any = exists(Period{year, m}.balanceFile()) || exists(Period{year, m}.summaryFile());
        if (!any) {
            report.notes << QStringLiteral("%1年没有已登帐或已汇总的月份").arg(year);
            return;
        }
        slips_ = {};
        // Posting has to run before the summaries, because it leaves the slips it read in slips_
        // for them. The set of materials already named is not cleared between years, so a
        // difference found in one year keeps the same material in that book out of the next.
        auditPosting(year);
        auditSummaries(year);
    }

    AuditReport report;

private:
    // ------------------------------------------------------------ reading
    std::optional<Table> read(const QString& name, QString* why) const {
        const QString path = findFile(data_, name);
        if (path.isEmpty()) {
            *why = QStringLiteral("缺少 %1").arg(name);
            return std::nullopt;
        }
        return Table::openInPlace(path, why);
    }
    bool exists(const QString& name) const { return fileExists(data_, name); }
    // A stored table read once: the month's as compared is the next month's month before.
    using Carried = std::optional<std::pair<Period, Table>>;
    // Hands over the table kept from the month just checked, or reads the file when the kept one
    // is for another month. After March is compared, April asks for March and gets it without a
    // second read; if April can't be checked, May finds March kept, drops it and reads April.
    std::optional<Table> readCarried(Carried& carried, const Period& p, const QString& name, QString* why) const {
        if (carried && carried->first == p) {
            // Moved out, not copied: the caller may turn the table into the next month's figures,
            // so the kept one can serve only once.
            std::optional<Table> t(std::move(carried->second));
            carried.reset();
            return t;
        }
        carried.reset();
        return read(name, why);
    }

    // Records that something could not be checked, as opposed to a difference. Such findings are
    // left out of differences() and of the months to redo. The summary checks pass posting as
    // false.
    void unchecked(const Period& p, const QString& file, const QString& why, bool posting = true) {
        AuditFinding f;
        f.period = p;
        f.file = file;
        f.detail = why;
        f.unchecked = true;
        f.posting = posting;
        report.findings.push_back(std::move(f));
    }

    QString nameOf(std::string_view code) const {
        // A hit in names_ implies that nameField_ was set, since both are filled in the same
        // branch of the constructor.
        const auto at = names_.find(std::string(code));
        return at == names_.end() ? QString() : codes_->trimmed(at->second, nameField_);
    }

    // A difference of one material; false when an earlier month already named it in this book.
    bool first(Book book, std::string_view code) { return reported_.emplace(int(book), std::string(code)).second; }

    // The common part of a material's findings; compareRows and rowsMissing fill in the item and
    // the figures. The stored code bytes are decoded from GBK for display only, while matching
    // goes on with the bytes.
    AuditFinding differs(const Period& p, const QString& file, std::string_view code, bool posting) const {
        AuditFinding f;
        f.period = p;
        f.file = file;
        f.code = gbk::decode(code);
        f.name = nameOf(code);
        f.posting = posting;
        return f;
    }

    // The fields both tables have, by name.
    static std::vector<FieldPair> pairs(const Table& d, const Table& s,
                                        const std::vector<std::pair<QString, QString>>& named) {
        std::vector<FieldPair> out;
        for (const auto& [name, label] : named) {
            const int a = d.fieldIndex(name), b = s.fieldIndex(name);
            // A field that one side lacks is left out and so never reported. Fields a check can't
            // do without are tested by the check itself.
            if (a < 0 || b < 0) continue;
            const Field &x = d.fields()[std::size_t(a)], &y = s.fields()[std::size_t(b)];
            // Width and decimals count as well as type, because bytes may only be compared when a
            // value is laid out alike in both tables.
            out.push_back(
                {a, b, label, x.type, x.decimals, x.type == y.type && x.width == y.width && x.decimals == y.decimals});
        }
        return out;
    }

    // Every field that differs between row dr of the worked-out table and row sr of the stored one.
    void compareRows(const Table& d, int dr, const Table& s, int sr, const std::vector<FieldPair>& fields,
                     const AuditFinding& base, const QString& where) {
        // One finding for each differing field, so a single row can add several.
        for (const FieldPair& f : fields) {
            if (sameValue(d, dr, s, sr, f)) continue;
            AuditFinding x = base;
            x.item = f.label;
            x.stored = valueText(s, sr, f.stored, f);
            x.derived = valueText(d, dr, f.derived, f);
            // Only numbers have a difference, stored less worked out: 120 stored against 100 gives
            // 20, and a negative figure means too little is stored.
            if (f.type == FieldType::Numeric || f.type == FieldType::Float)
                x.difference =
                    QString::fromStdString((s.number(sr, f.stored) - d.number(dr, f.derived)).toString(f.decimals));
            x.detail = where;
            report.findings.push_back(std::move(x));
        }
    }

    // A material that has rows on one side only.
    void rowsMissing(AuditFinding f, int stored, int derived, const QString& item, const QString& detail) {
        // The row counts take the place of the figures: 1 row stored where 2 are due gives 1, 2
        // and a difference of -1.
        f.item = item;
        f.stored = QString::number(stored);
        f.derived = QString::number(derived);
        f.difference = QString::number(stored - derived);
        f.detail = detail;
        report.findings.push_back(std::move(f));
    }

    // ------------------------------------------------------------ posting
    void auditPosting(int y) {
        // Thirteen places so that the month number is the index; place 0 stays unused. A month
        // counts as posted when its balance file exists.
        std::array<bool, 13> posted{};
        int firstMonth = 0, lastMonth = 0;
        for (int m = 1; m <= 12; ++m) {
            posted[std::size_t(m)] = exists(Period{y, m}.balanceFile());
            if (!posted[std::size_t(m)]) continue;
            if (!firstMonth) firstMonth = m;
            lastMonth = m;
        }
        if (!firstMonth) return;
        // The ledger is one file for the whole year, so the first posted month is enough to name
        // it.
        const Period yearPeriod{y, firstMonth};
        const QString ledgerName = yearPeriod.detailFile();
        QString why;
        std::optional<Table> ledger;
        std::array<std::vector<int>, 13> ledgerRows; // the stored lines of each month
        // Set once the missing or unreadable ledger has been reported, so it is named for one
        // month and not for every one after it.
        bool ledgerNamed = false;
        if (exists(ledgerName)) {
            ledger = read(ledgerName, &why);
            if (ledger) {
                const int month = ledger->fieldIndex(u"月份");
                // Without the month field the lines can't be shared out, so the ledger is treated
                // as unreadable; the reason in why is reported with the first month that gets that
                // far.
                if (month < 0) {
                    why = QStringLiteral("文件 %1 缺少字段“月份”").arg(ledgerName);
                    ledger.reset();
                } else {
                    for (int r = 0; r < ledger->rowCount(); ++r) {
                        if (ledger->isDeleted(r)) continue;
                        // Compared as a number. A line whose month is not a whole number from 1 to
                        // 12 lands in no list and takes no part in the check.
                        const Decimal m = ledger->number(r, month);
                        for (int k = 1; k <= 12; ++k)
                            if (m == Decimal::fromInt(k)) ledgerRows[std::size_t(k)].push_back(r);
                    }
                }
            }
        } else {
            why = QStringLiteral("缺少年度明细帐 %1，明细帐无法核对").arg(ledgerName);
        }
        // Runs from the first posted month to the last, so a gap between them is reported, while
        // months before the first or after the last are not expected to be there.
        for (int m = firstMonth; m <= lastMonth; ++m) {
            const Period p{y, m};
            if (!posted[std::size_t(m)]) {
                unchecked(p, p.balanceFile(),
                          QStringLiteral("缺少本月余额表 %1，而以后的月份已登帐").arg(p.balanceFile()));
                continue;
            }
            const bool hasPrevious = exists(p.previousBalanceFile()), hasSlips = exists(p.slipFile());
            if (!hasPrevious) {
                // A balance with no month before it, no slips and no ledger lines is an opening
                // balance. With slips or ledger lines present the month was posted, and the
                // missing month before becomes a finding.
                if (!hasSlips && ledgerRows[std::size_t(m)].empty()) {
                    report.notes << QStringLiteral("%1的余额表 %2 为期初余额，作为核对的起点")
                                        .arg(monthName(p), p.balanceFile());
                    continue;
                }
                unchecked(
                    p, p.balanceFile(),
                    m == 1 ? QStringLiteral("本年没有1月的期初：缺少上年12月的余额表 %1").arg(p.previousBalanceFile())
                           : QStringLiteral("缺少上月余额表 %1").arg(p.previousBalanceFile()));
                continue;
            }
            if (!hasSlips) {
                unchecked(p, p.slipFile(), QStringLiteral("缺少本月料单文件 %1").arg(p.slipFile()));
                continue;
            }
            QString e;
            auto slips = read(p.slipFile(), &e);
            if (!slips) {
                unchecked(p, p.slipFile(), e);
                continue;
            }
            // Counts months whose balances could be compared, whether or not they agree. The
            // ledger is checked either way, since it needs only the slips.
            if (checkBalances(p, *slips)) ++report.monthsChecked;
            if (ledger) {
                checkLedger(p, *slips, *ledger, ledgerName, ledgerRows[std::size_t(m)]);
            } else if (!ledgerNamed) {
                unchecked(p, ledgerName, why);
                ledgerNamed = true;
            }
            // Handed on only after both checks have used the slips. Months skipped above leave
            // their place empty, and the summary check then reads the file itself.
            slips_[std::size_t(m)] = std::move(slips);
        }
    }

    // The month's balances as posting gives them from the stored month before; false when the
    // month cannot be checked.
    bool checkBalances(const Period& p, const Table& slips) {
        QString e;
        // Starts as the stored balance of the month before and is turned into this month's
        // expected balance by deriveBalances, in place.
        auto derived = readCarried(balanceCarry_, p.previous(), p.previousBalanceFile(), &e);
        auto stored = derived ? read(p.balanceFile(), &e) : std::nullopt;
        if (!derived || !stored) {
            // Names the file that failed: when the month before was read, the fault lies with this
            // month's balance file.
            unchecked(p, derived ? p.balanceFile() : p.previousBalanceFile(), e);
            return false;
        }
        if (!deriveBalances(*derived, slips, codes_, p.month == 1, nullptr, &e)) {
            unchecked(p, p.balanceFile(), QStringLiteral("无法按登帐规则计算：%1").arg(e));
            return false;
        }
        const int dCode = derived->fieldIndex(u"材料编号"), sCode = stored->fieldIndex(u"材料编号");
        if (sCode < 0) {
            unchecked(p, p.balanceFile(), QStringLiteral("文件 %1 缺少字段“材料编号”").arg(p.balanceFile()));
            return false;
        }
        std::vector<std::pair<QString, QString>> named;
        for (const auto& [name, label] : kBalanceFigures)
            named.emplace_back(QString::fromLatin1(name), QString::fromUtf8(label));
        const auto fields = pairs(*derived, *stored, named);
        // The code joins the fields for the fast pass only. Without it, two rows with equal
        // figures and different codes would pass as the same.
        auto withCode = fields;
        withCode.push_back(pairs(*derived, *stored, {{QStringLiteral("材料编号"), {}}}).front());
        if (sameRows(*derived, *stored, withCode)) {
            // Kept as the starting point of the next month, which works from the stored figures
            // and not from the derived ones.
            balanceCarry_.emplace(p, std::move(*stored));
            return true;
        }
        const ByCode want = ByCode::of(*derived, dCode), have = ByCode::of(*stored, sCode);
        const QString file = p.balanceFile();
        for (const std::string_view code : want.order) {
            const std::vector<int>& d = want.rows.at(code);
            const std::vector<int>* s = have.find(code);
            const std::size_t found = s ? s->size() : 0;
            // Marks where this material's findings begin, so keepFirst can take them all back.
            const std::size_t before = report.findings.size();
            const AuditFinding base = differs(p, file, code, true);
            // Rows of the same code are paired in order as far as both sides go. With 2 worked out
            // and 1 stored, the first pair is compared and the surplus is reported as a count.
            for (std::size_t i = 0; i < std::min(d.size(), found); ++i)
                compareRows(*derived, d[i], *stored, (*s)[i], fields, base, {});
            if (found != d.size())
                rowsMissing(base, int(found), int(d.size()), QStringLiteral("记录"),
                            found < d.size() ? QStringLiteral("余额表中缺少这一材料的记录")
                                             : QStringLiteral("余额表中这一材料的记录多出"));
            keepFirst(Book::Balance, code, before);
        }
        // The first loop can't see codes that exist only in the stored table; they are picked up
        // here with 0 rows due.
        for (const std::string_view code : have.order) {
            if (want.find(code)) continue;
            const std::size_t before = report.findings.size();
            rowsMissing(differs(p, file, code, true), int(have.rows.at(code).size()), 0, QStringLiteral("记录"),
                        QStringLiteral("余额表中多出这一材料的记录（上月余额表和本月料单中都没有）"));
            keepFirst(Book::Balance, code, before);
        }
        // Moved only after the loops, because have holds views into the stored table and the
        // comparisons read its rows.
        balanceCarry_.emplace(p, std::move(*stored));
        return true;
    }

    // The findings added since `before` stay only when no earlier month named the material in this book.
    void keepFirst(Book book, std::string_view code, std::size_t before) {
        // Must come before first(), which also records the material: one without a difference
        // would otherwise count as named, and its real first difference in a later month would be
        // lost.
        if (report.findings.size() == before) return;
        if (!first(book, code)) report.findings.resize(before);
    }

    // The month's lines of the year ledger as posting gives them: the month's slips stamped
    // with the month. Lines are compared material by material, in order.
    void checkLedger(const Period& p, const Table& slips, const Table& ledger, const QString& file,
                     const std::vector<int>& storedRows) {
        // Starts from an empty ledger structure, so the result holds this month's lines and
        // nothing else, to be set against the stored lines listed in storedRows.
        Table derived = ledgerShape_.emptyCopy();
        std::optional<Table> none;
        QString e;
        if (!deriveYearDetail(derived, none, slips, p.month, &e)) {
            unchecked(p, file, QStringLiteral("无法按登帐规则计算明细帐：%1").arg(e));
            return;
        }
        const int dCode = derived.fieldIndex(u"材料编号"), sCode = ledger.fieldIndex(u"材料编号");
        if (dCode < 0 || sCode < 0) {
            unchecked(p, file, QStringLiteral("文件 %1 缺少字段“材料编号”").arg(file));
            return;
        }
        std::vector<std::pair<QString, QString>> named;
        // Every field of the worked-out ledger that the stored one also has is compared, not only
        // the figures.
        for (const Field& f : derived.fields()) named.emplace_back(f.name, ledgerLabel(f.name));
        const auto fields = pairs(derived, ledger, named);
        // The ledger holds the whole year, so storedRows translates the row numbers: with 40 and
        // 41 in it, worked-out row 0 is compared with ledger row 40 and row 1 with 41.
        if (sameRows(derived, ledger, fields, &storedRows)) return;
        const int slipNo = derived.fieldIndex(u"料单编号");
        const ByCode want = ByCode::of(derived, dCode);
        ByCode have;
        // Built from this month's lines only; deleted ones were already left out when the list was
        // made.
        for (const int r : storedRows) have.add(ledger, sCode, r);
        for (const std::string_view code : want.order) {
            const std::vector<int>& d = want.rows.at(code);
            const std::vector<int>* s = have.find(code);
            const std::size_t found = s ? s->size() : 0;
            const std::size_t before = report.findings.size();
            const AuditFinding base = differs(p, file, code, true);
            for (std::size_t i = 0; i < std::min(d.size(), found); ++i) {
                const QString where =
                    QStringLiteral("本月这一材料的第%1行（料单 %2）").arg(i + 1).arg(derived.trimmed(d[i], slipNo));
                compareRows(derived, d[i], ledger, (*s)[i], fields, base, where);
                // One line missing or added in the middle shifts all pairs after it, so going on
                // would fill the report with follow-up differences. The count below is still
                // checked.
                if (report.findings.size() > before) break; // the first line that differs is enough
            }
            if (found != d.size())
                rowsMissing(base, int(found), int(d.size()), QStringLiteral("明细行数"),
                            QStringLiteral("明细帐中本月这一材料的行数与本月料单不符"));
            keepFirst(Book::Ledger, code, before);
        }
        for (const std::string_view code : have.order) {
            // Materials with ledger lines this month but no slip lines; the first loop goes by the
            // slips and passes them by.
            if (want.find(code)) continue;
            const std::size_t before = report.findings.size();
            rowsMissing(differs(p, file, code, true), int(have.rows.at(code).size()), 0, QStringLiteral("明细行数"),
                        QStringLiteral("明细帐中本月有这一材料的行，本月料单中没有"));
            keepFirst(Book::Ledger, code, before);
        }
    }

    // ------------------------------------------------------------ team summaries
    void auditSummaries(int y) {
        for (int m = 1; m <= 12; ++m) {
            const Period p{y, m};
            const QString file = p.summaryFile();
            // A month without a summary file is simply not summarised, which is no finding.
            if (!exists(file)) continue;
            const bool hasPrevious = exists(p.previousSummaryFile()), hasSlips = exists(p.slipFile());
            if (!hasSlips) {
                // With neither slips nor a month before, the file is taken as the start of the
                // book and noted; with a month before, the missing slips make the check
                // impossible.
                if (!hasPrevious)
                    report.notes
                        << QStringLiteral("%1的汇总表 %2 为初次汇总帐，作为核对的起点").arg(monthName(p), file);
                else
                    unchecked(p, file, QStringLiteral("缺少本月料单文件 %1，汇总表无法核对").arg(p.slipFile()), false);
                continue;
            }
            // A month summarised from zero is what the rule does without a month before; with a gap
            // behind it, the month before was there once and is lost.
            if (!hasPrevious && exists(p.previous().previousSummaryFile())) {
                unchecked(p, file, QStringLiteral("缺少上月汇总表 %1").arg(p.previousSummaryFile()), false);
                continue;
            }
            QString e;
            std::optional<Table> previous;
            // Read only when there is a month before. Otherwise previous stays empty and the
            // summary is worked out from zero.
            if (hasPrevious && !(previous = readCarried(summaryCarry_, p.previous(), p.previousSummaryFile(), &e))) {
                unchecked(p, p.previousSummaryFile(), e, false);
                continue;
            }
            // Taken out of slips_ so that each month's slips are released when the month is done.
            // The place is empty when posting did not get to this month, and the file is read
            // here.
            std::optional<Table> slips = std::move(slips_[std::size_t(m)]);
            if (!slips) slips = read(p.slipFile(), &e);
            auto stored = slips ? read(file, &e) : std::nullopt;
            if (!slips || !stored) {
                unchecked(p, slips ? file : p.slipFile(), e, false);
                continue;
            }
            Table derived = summaryShape_.emptyCopy();
            // January is passed as a flag of its own, as in the balance check. previous is given
            // away and can't be used after this call.
            if (!deriveSummary(derived, std::move(previous), *slips, m == 1, &e)) {
                unchecked(p, file, QStringLiteral("无法按汇总规则计算：%1").arg(e), false);
                continue;
            }
            checkSummary(p, derived, *stored, file);
            // Kept for the next month once the comparison is over; checkSummary still reads the
            // table before that.
            summaryCarry_.emplace(p, std::move(*stored));
        }
        // Releases slips of months that were posted but have no summary file.
        slips_ = {};
    }

    void checkSummary(const Period& p, const Table& derived, const Table& stored, const QString& file) {
        const int dCode = derived.fieldIndex(u"材料编号"), sCode = stored.fieldIndex(u"材料编号");
        const int dTeam = derived.fieldIndex(u"队伍编号"), sTeam = stored.fieldIndex(u"队伍编号");
        const int dDir = derived.fieldIndex(u"收支"), sDir = stored.fieldIndex(u"收支");
        if (sCode < 0 || sTeam < 0 || sDir < 0) {
            unchecked(p, file, QStringLiteral("文件 %1 缺少字段“材料编号”、“队伍编号”或“收支”").arg(file), false);
            return;
        }
        std::vector<std::pair<QString, QString>> named;
        for (const char* f : kSummaryFigures) named.emplace_back(QString::fromUtf8(f), QString::fromUtf8(f));
        const auto fields = pairs(derived, stored, named);
        // The three key fields are needed in the fast pass for the same reason as the code in the
        // balances; in the detailed comparison the rows are already matched by them.
        auto withKey = fields;
        for (const auto& k :
             pairs(derived, stored,
                   {{QStringLiteral("材料编号"), {}}, {QStringLiteral("队伍编号"), {}}, {QStringLiteral("收支"), {}}}))
            withKey.push_back(k);
        if (sameRows(derived, stored, withKey)) return;
        // Rows by their summary key: team (by value), code and direction.
        using Key = std::pair<std::string, std::string>; // team and direction, code apart
        struct Hash {
            std::size_t operator()(const std::pair<std::string_view, Key>& k) const {
                // The different factors keep team and direction from cancelling or standing in for
                // each other. A clash costs only time, as the map still compares the whole key.
                const std::hash<std::string_view> h;
                return h(k.first) ^ (h(k.second.first) * 31) ^ (h(k.second.second) * 1000003);
            }
        };
        struct Side {
            std::unordered_map<std::pair<std::string_view, Key>, std::vector<int>, Hash> rows;
            std::vector<std::pair<std::string_view, Key>> order;
        };
        const auto sideOf = [](const Table& t, int code, int team, int dir) {
            Side s;
            s.rows.reserve(std::size_t(t.rowCount()));
            for (int r = 0; r < t.rowCount(); ++r) {
                if (t.isDeleted(r)) continue;
                // The team goes in as a number written without decimals, so 1 and 1.00 give the
                // same key "1". That text is made here and has to be owned, while the code can
                // stay a view into the table.
                std::pair<std::string_view, Key> k{t.key(r, code),
                                                   {t.number(r, team).toString(0), std::string(t.key(r, dir))}};
                auto [at, fresh] = s.rows.try_emplace(k);
                if (fresh) s.order.push_back(k);
                at->second.push_back(r);
            }
            return s;
        };
        const Side want = sideOf(derived, dCode, dTeam, dDir), have = sideOf(stored, sCode, sTeam, sDir);
        const auto where = [](const Key& k) {
            const QString dir = gbk::decode(k.second);
            return QStringLiteral("队伍 %1，%2")
                .arg(QString::fromStdString(k.first), dir.isEmpty() ? QStringLiteral("无收支") : dir);
        };
        // Holds views into the two tables, which outlive it.
        std::set<std::string_view> named_codes; // materials already found differing this month
        // Does the work of keepFirst where a material has several rows a month, one for each team
        // and direction. If teams 1 and 2 both differ in March, team 1 records the material and
        // team 2 is kept through named_codes; in April both are dropped.
        const auto take = [&](std::string_view code, std::size_t before) {
            if (report.findings.size() == before) return;
            // Asked before first(), which would answer false for the second row of the same month
            // and drop it.
            if (named_codes.count(code)) return;
            if (!first(Book::Summary, code)) {
                report.findings.resize(before);
                return;
            }
            named_codes.insert(code);
        };
        for (const auto& k : want.order) {
            const std::vector<int>& d = want.rows.at(k);
            const auto at = have.rows.find(k);
            const std::size_t found = at == have.rows.end() ? 0 : at->second.size();
            const std::size_t before = report.findings.size();
            const AuditFinding base = differs(p, file, k.first, false);
            // With no stored rows found is 0, so the loop does not run and the end iterator is not
            // read.
            for (std::size_t i = 0; i < std::min(d.size(), found); ++i)
                compareRows(derived, d[i], stored, at->second[i], fields, base, where(k.second));
            if (found != d.size())
                rowsMissing(base, int(found), int(d.size()), QStringLiteral("记录"),
                            where(k.second) + (found < d.size() ? QStringLiteral("：汇总表中缺少这一行")
                                                                : QStringLiteral("：汇总表中这一行多出")));
            take(k.first, before);
        }
        for (const auto& k : have.order) {
            if (want.rows.count(k)) continue;
            const std::size_t before = report.findings.size();
            rowsMissing(differs(p, file, k.first, false), int(have.rows.at(k).size()), 0, QStringLiteral("记录"),
                        where(k.second) + QStringLiteral("：汇总表中多出这一行"));
            take(k.first, before);
        }
    }

    const AppDir dir_;
    const QString data_;
    std::optional<Table> codes_;
    // Material code to its row in codes_; the keys are copies, so lookups do not depend on where a
    // code was read from.
    std::unordered_map<std::string, int> names_;
    int nameField_ = -1;
    Table ledgerShape_, summaryShape_;
    // At most one table each, the stored one of the month checked last.
    Carried balanceCarry_, summaryCarry_;
    std::array<std::optional<Table>, 13> slips_; // the year's slips, read for posting, kept for the summaries
    // Book and material code of what has been reported so far, over all years of the run.
    std::set<std::pair<int, std::string>> reported_;
};

} // namespace

QString AuditFinding::line() const {
    const QString month = monthName(period);
    // The texts go in through one arg call, so a percent sign followed by a digit inside a file
    // name or detail is not taken for a place to fill.
    if (unchecked) return QStringLiteral("%1 无法核对（%2）：%3").arg(month, file, detail);
    QString text = QStringLiteral("%1 %2 材料 %3").arg(month, file, code);
    if (!name.isEmpty()) text += QLatin1Char(' ') + name;
    // For figures the detail says which row is meant and stands before them. For row counts it
    // explains the result, so it is added at the end instead.
    if (!detail.isEmpty() && item != QStringLiteral("记录") && item != QStringLiteral("明细行数"))
        text += QStringLiteral("（%1）").arg(detail);
    text += QStringLiteral("：%1 存 %2，应为 %3")
                .arg(item, stored.isEmpty() ? QStringLiteral("空") : stored,
                     derived.isEmpty() ? QStringLiteral("空") : derived);
    if (!difference.isEmpty()) text += QStringLiteral("，相差 %1").arg(difference);
    if (item == QStringLiteral("记录") || item == QStringLiteral("明细行数"))
        text += QStringLiteral("（%1）").arg(detail);
    return text;
}

int AuditReport::differences() const {
    return int(std::count_if(findings.begin(), findings.end(), [](const AuditFinding& f) { return !f.unchecked; }));
}

namespace {

// The earliest month with a real difference on the posting or the summary side. Findings that
// could not be checked give no month to redo.
std::optional<Period> firstOf(const std::vector<AuditFinding>& findings, bool posting) {
    std::optional<Period> best;
    for (const AuditFinding& f : findings) {
        if (f.unchecked || f.posting != posting) continue;
        if (!best || f.period.number() < best->number()) best = f.period;
    }
    return best;
}

} // namespace

std::optional<Period> AuditReport::firstToPost() const { return firstOf(findings, true); }
std::optional<Period> AuditReport::firstToSummarise() const { return firstOf(findings, false); }

QStringList AuditReport::closing() const {
    QStringList out;
    const int differing = differences();
    // The rest of the findings are those that could not be checked, as each is one or the other.
    const int unchecked = int(findings.size()) - differing;
    if (clean() && monthsChecked == 0) {
        out << QStringLiteral("核对完毕：没有可核对的月份");
        return out;
    }
    if (clean()) {
        out << QStringLiteral("核对完毕：共核对 %1 个月，存储的数字与按料单重新计算的一致").arg(monthsChecked);
        return out;
    }
    std::set<std::pair<QString, QString>> materials;
    // File names begin with the four-digit year, so a material is counted once per year: found in
    // both balance and ledger of 2025 it counts as one, found in 2024 and 2025 as two.
    for (const AuditFinding& f : findings)
        if (!f.unchecked) materials.emplace(f.file.left(4), f.code);
    out << QStringLiteral("核对完毕：共核对 %1 个月，%2 处不符（%3 种材料），%4 项无法核对")
               .arg(monthsChecked)
               .arg(differing)
               .arg(materials.size())
               .arg(unchecked);
    // Posting and summaries are redone by separate commands, so each gets its own line with its
    // own first month, and only when it has a difference.
    if (const auto p = firstToPost())
        out << QStringLiteral("修正方法：从%1起重新登帐（tessaline post %2 %3 --through-last）")
                   .arg(monthName(*p))
                   .arg(p->year)
                   .arg(p->month);
    if (const auto p = firstToSummarise())
        out << QStringLiteral("修正方法：从%1起逐月重新汇总（tessaline summarise %2 %3，再汇总以后各月）")
                   .arg(monthName(*p))
                   .arg(p->year)
                   .arg(p->month);
    return out;
}

QStringList AuditReport::lines() const {
    QStringList out;
    for (const AuditFinding& f : findings) out << f.line();
    // Notes come after the findings and before the closing lines, which stay at the end.
    out << notes;
    out << closing();
    return out;
}

std::vector<int> auditYears(const AppDir& dir) {
    // Takes names such as 2025ye3.dbf, 2025WZ12.dbf and 2025mxku.dbf, in upper or lower case. The
    // year lands in group 1 for the monthly files and in group 3 for the year ledger.
    static const QRegularExpression kPeriodFile(
        QStringLiteral("^(\\d{4})(ye|wz|hz)\\d{1,2}\\.dbf$|^(\\d{4})mxku\\.dbf$"),
        QRegularExpression::CaseInsensitiveOption);
    std::set<int> years;
    for (const QString& name : QDir(dir.data()).entryList(QDir::Files)) {
        const auto m = kPeriodFile.match(name);
        if (!m.hasMatch()) continue;
        const int y = (m.captured(1).isEmpty() ? m.captured(3) : m.captured(1)).toInt();
        // The set drops repeats and sorts, so years come out ascending; the audit relies on that
        // to name a material in its earliest month.
        if (y >= 2000) years.insert(y);
    }
    return {years.begin(), years.end()};
}

AuditReport auditFolder(const AppDir& dir, int year) {
    Auditor a(dir);
    // Year 0 stands for every year found in the folder; another value is audited as given, even
    // when no file carries it.
    const std::vector<int> years = year ? std::vector<int>{year} : auditYears(dir);
    for (const int y : years) a.audit(y);
    // Month order across the books; within a month, as found.
    std::stable_sort(
        a.report.findings.begin(), a.report.findings.end(),
        [](const AuditFinding& x, const AuditFinding& y) { return x.period.number() < y.period.number(); });
    // report is a member of a local object, so it would be copied on return without the move.
    return std::move(a.report);
}

} // namespace tess::period

// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/printing.h"

#include "queries/balance.h"
#include "queries/ledger.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/fields.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

namespace tess::queries::printing {

namespace {

int idx(const Table& t, const QString& name) { return t.fieldIndex(name); }

// A failed open is shown to the user here, so a caller that gets an empty result just returns
// Stopped and shows nothing more.
std::optional<Table> openRead(const QString& path, Messages& messages) {
    QString error;
    auto t = Table::open(path, OpenMode::ReadOnly, &error);
    if (!t) messages.show(error, BoxKind::PlainOk);
    return t;
}

// A period file of the year as typed (trimmed) and a month number; empty when missing.
QString periodPath(const AppDir& dir, const QString& yearText, const QString& infix, int month) {
    const QString year = yearText.trimmed();
    // Without this a blank year would search for a name made of the infix and month alone. With "
    // 2003 ", "ye" and 3 the name sought is "2003ye3.dbf": the year is trimmed and the month has
    // no leading zero.
    if (year.isEmpty()) return {};
    return findFile(dir.data(), year + infix + QString::number(month) + QStringLiteral(".dbf"));
}
// One detail file serves the whole year, so no month enters the name. An empty result means a
// blank year or a missing file, as with periodPath.
QString detailPath(const AppDir& dir, const QString& yearText) {
    const QString year = yearText.trimmed();
    return year.isEmpty() ? QString() : findFile(dir.data(), year + QStringLiteral("MXKU.DBF"));
}

// Writes the kinds of ledger line into a fresh copy of dymxzku.
class LedgerWriter {
public:
    // The column positions are looked up once, as the write methods run for each line. The writer
    // keeps a reference to the table, which must outlive it.
    explicit LedgerWriter(Table& out) : out_(out) {
        date_ = idx(out, fld::日期);
        summary_ = idx(out, fld::摘要);
        code_ = idx(out, fld::材料编号);
        slip_ = idx(out, fld::料单编号);
        team_ = idx(out, fld::队伍编号);
        price_ = idx(out, fld::单价);
        inQ_ = idx(out, fld::收入数量);
        inA_ = idx(out, fld::收入金额);
        outQ_ = idx(out, fld::支出数量);
        outA_ = idx(out, fld::支出金额);
        balQ_ = idx(out, fld::结存数量);
        balA_ = idx(out, fld::结存金额);
    }
    // Filled by the write that failed. The line methods then return false, or start() returns -1,
    // and the caller passes this text on.
    QString error;
    // Only the lines and their codes (for counting the pages): the figures are left blank.
    bool codesOnly = false;

    // True means "carry on", not "a line was written": a material that opened the year with
    // neither quantity nor amount gets no line. One of the two being nonzero is enough for a line.
    bool broughtForward(const QString& code, const Decimal& q, const Decimal& a) {
        if (q.isZero() && a.isZero()) return true;
        const int r = start(QStringLiteral("上年结转"), code);
        return r >= 0 && set(r, balQ_, q) && set(r, balA_, a);
    }
    // Copies one detail row of d into a new line. The code comes from the caller and not from the
    // row, so the lines of one material carry the same text.
    bool detail(const Table& d, int row, const QString& code) {
        // This returns before d is touched. When codes alone are wanted, next() may pass an
        // emptied table with row numbers that do not exist in it.
        if (codesOnly) return start(QString(), code) >= 0;
        const int r = start(d.text(row, d.fieldIndex(fld::摘要)), code);
        if (r < 0) return false;
        out_.setDate(r, date_, d.date(row, d.fieldIndex(fld::日期)), nullptr);
        // Any value other than 收 counts as an issue, so quantity and amount go to the 支出 columns.
        const bool receipt = d.trimmed(row, d.fieldIndex(fld::收支)) == QStringLiteral("收");
        return out_.setText(r, slip_, d.text(row, d.fieldIndex(fld::料单编号)), &error) &&
               set(r, team_, d.number(row, d.fieldIndex(fld::队伍编号))) &&
               set(r, price_, d.number(row, d.fieldIndex(fld::单价))) &&
               set(r, receipt ? inQ_ : outQ_, d.number(row, d.fieldIndex(fld::数量))) &&
               set(r, receipt ? inA_ : outA_, d.number(row, d.fieldIndex(fld::金额)));
    }
    // The month total and accumulated lines from a balance row, when the month moved.
    bool monthLines(const Table& m, int row, const QString& code) {
        auto n = [&](const QString& f) { return m.number(row, m.fieldIndex(f)); };
        const Decimal sr = n(fld::BYSRSL), sa = n(fld::BYSRJE), cq = n(fld::BYCKSL), ca = n(fld::BYCKJE);
        // This test also runs when codesOnly is set, so the counting pass makes the same number of
        // lines as the full one. A month without movement gets neither the total nor the
        // accumulated line.
        if (sr.isZero() && sa.isZero() && cq.isZero() && ca.isZero()) return true;
        int r = start(QStringLiteral("本月合计"), code);
        if (r < 0 || !set(r, inQ_, sr) || !set(r, inA_, sa) || !set(r, outQ_, cq) || !set(r, outA_, ca)) return false;
        // r now names the second line. Unlike the month total it also fills the balance columns,
        // with the closing figures of the same balance row.
        r = start(QStringLiteral("开累累计"), code);
        return r >= 0 && set(r, balQ_, n(fld::BYJZSL)) && set(r, balA_, n(fld::BYJZJE)) &&
               set(r, inQ_, n(fld::BNSRSL)) && set(r, inA_, n(fld::BNSRJE)) && set(r, outQ_, n(fld::BNCKSL)) &&
               set(r, outA_, n(fld::BNCKJE));
    }
    // The carried line: a positive closing goes out as an issue, a negative one comes back in
    // as a receipt of the opposite sign.
    bool carried(const QString& code, const Decimal& sign, const Decimal& q, const Decimal& a) {
        if (sign.isZero()) return true;
        const int r = start(QStringLiteral("结转下年"), code);
        if (r < 0) return false;
        if (sign > Decimal()) return set(r, outQ_, q) && set(r, outA_, a);
        return set(r, inQ_, -q) && set(r, inA_, -a);
    }

private:
    // Each kind of line begins here: a blank row is appended and gets its summary and code.
    // Returns the row number, or -1 with error set. The code is written even under codesOnly, as
    // it is what that mode is for.
    int start(const QString& summary, const QString& code) {
        const int r = out_.appendBlank();
        if ((!codesOnly && !out_.setText(r, summary_, summary, &error)) || !out_.setText(r, code_, code, &error))
            return -1;
        return r;
    }
    // Under codesOnly this reports success without touching the table, so the line methods need no
    // second path for their figures.
    bool set(int r, int f, const Decimal& v) { return codesOnly || out_.setNumber(r, f, v, &error); }

    Table& out_;
    int date_, summary_, code_, slip_, team_, price_, inQ_, inA_, outQ_, outA_, balQ_, balA_;
};

// Decides whether a material belongs in the ledger at all. The opening figures are not among the
// six, but a material that opened with 10 and issued all 10 still counts through its accumulated
// issues, though its closing is zero.
bool anyOfSix(const Table& m, int row) {
    for (const QString* f : {&fld::BNSRSL, &fld::BNCKSL, &fld::BYJZSL, &fld::BNSRJE, &fld::BNCKJE, &fld::BYJZJE})
        if (!m.isZero(row, m.fieldIndex(*f))) return true;
    return false;
}

// The balance files of the year's months, each opened at most once; nullptr when missing.
class MonthFiles {
public:
    MonthFiles(const AppDir& dir, const QString& yearText) : dir_(dir), year_(yearText) {}
    // Returns a pointer into the map. Map nodes do not move when other months are added, so a
    // pointer got earlier, such as the chosen month's, stays valid while further months are
    // opened.
    const Table* month(int m) {
        auto it = files_.find(m);
        if (it == files_.end()) {
            std::optional<Table> t;
            const QString path = periodPath(dir_, year_, QStringLiteral("ye"), m);
            if (!path.isEmpty()) {
                QString error;
                t = Table::open(path, OpenMode::ReadOnly, &error);
                // Set when a file was found but could not be opened; a month whose file is missing
                // leaves the text as it was.
                if (!t) error_ = error;
            }
            // An empty entry is stored for a missing or unreadable month too, so it is not
            // searched for again at each run of lines.
            it = files_.emplace(m, std::move(t)).first;
        }
        return it->second ? &*it->second : nullptr;
    }
    // The material's row in month m's file, -1 when the file or the row is missing.
    int row(int m, const QString& code) {
        const Table* t = month(m);
        return t ? t->findFirst(t->fieldIndex(fld::材料编号), code) : -1;
    }
    QString error_;

private:
    const AppDir& dir_;
    QString year_;
    std::map<int, std::optional<Table>> files_;
};

// Call this last, with fresh complete: the target is emptied first, so a build that fails earlier
// leaves the previous contents in place.
Outcome replaceWith(Table& target, const Table& fresh, Messages& messages) {
    QString error;
    if (!target.zap(&error) || !target.appendFrom(fresh, &error)) {
        messages.show(error, BoxKind::PlainOk);
        return Outcome::Stopped;
    }
    return Outcome::Built;
}

Outcome failed(const QString& error, Messages& messages) {
    messages.show(error, BoxKind::PlainOk);
    return Outcome::Stopped;
}

} // namespace

// Tells the user which files are missing before a ledger is built. An invalid month gives Skipped
// without a message.
Outcome checkLedgerFiles(const AppDir& dir, const QString& yearText, const QString& monthText, Messages& messages) {
    const int month = Period::monthValue(monthText);
    if (month < 1 || month > 12) return Outcome::Skipped;
    // Both files are checked before returning, so a user who lacks both sees both messages at
    // once.
    bool ok = true;
    if (periodPath(dir, yearText, QStringLiteral("ye"), month).isEmpty()) {
        messages.show(yearText + QStringLiteral("年") + monthText + QStringLiteral("月材料汇总台帐不存在!"),
                      BoxKind::Notice);
        ok = false;
    }
    if (detailPath(dir, yearText).isEmpty()) {
        messages.show(yearText + QStringLiteral("年明细帐不存在!"), BoxKind::Notice);
        ok = false;
    }
    return ok ? Outcome::Built : Outcome::Stopped;
}

// Builds one material's ledger in a fresh table: opening line, detail lines month by month with
// their totals, and in December the carried line. The result replaces dymxzku at the end.
Outcome buildMaterialLedger(const AppDir& dir, const QString& yearText, const QString& monthText,
                            const QString& codeText, Table& dymxzku, Messages& messages) {
    const int month = Period::monthValue(monthText);
    if (month < 1 || month > 12) return Outcome::Skipped;
    const QString ledgerPath = detailPath(dir, yearText);
    // Missing files are passed over silently here; checkLedgerFiles is the function that has the
    // messages for them.
    if (periodPath(dir, yearText, QStringLiteral("ye"), month).isEmpty() || ledgerPath.isEmpty())
        return Outcome::Skipped;

    const QString code = codeText.trimmed();
    auto codes = openRead(catalogue::pathOf(dir, u"kmdmku"), messages);
    if (!codes) return Outcome::Stopped;
    // An empty code is refused before the search, so it cannot match a catalogue row whose code is
    // blank.
    if (code.isEmpty() || codes->findFirst(codes->fieldIndex(fld::材料编号), code) < 0) {
        messages.show(QStringLiteral("材料编号") + codeText + QStringLiteral("科目库中不存在"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    MonthFiles months(dir, yearText);
    const Table* chosen = months.month(month);
    // The path was found above, so a null here points to a file that would not open, and error_
    // holds the reason.
    if (!chosen) return failed(months.error_, messages);
    const int row = months.row(month, code);
    if (row < 0 || !anyOfSix(*chosen, row)) {
        messages.show(QStringLiteral("此材料上年已结平"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    auto ledger = openRead(ledgerPath, messages);
    if (!ledger) return Outcome::Stopped;

    Table fresh = dymxzku.emptyCopy();
    LedgerWriter w(fresh);
    if (!w.broughtForward(code, chosen->number(row, chosen->fieldIndex(fld::NCYESL)),
                          chosen->number(row, chosen->fieldIndex(fld::NCYEJE))))
        return failed(w.error, messages);

    const int lc = ledger->fieldIndex(fld::材料编号), lm = ledger->fieldIndex(fld::月份);
    // The material's lines up to the month, by month; lines of one month in stored order.
    const Table lines = ledger->sortedBy({lm}, [&](const Table& t, int r) {
        const Decimal m = t.number(r, lm);
        return m <= Decimal::fromInt(month) && t.trimmed(r, lc) == code;
    });
    // The outer loop has no step of its own: the inner one moves r over a run of equal months, at
    // least one row each time. Months 1, 1, 3 give two details, the totals of month 1, one detail,
    // then the totals of month 3.
    for (int r = 0; r < lines.rowCount();) {
        const Decimal m = lines.number(r, lm);
        for (; r < lines.rowCount() && lines.number(r, lm) == m; ++r)
            if (!w.detail(lines, r, code)) return failed(w.error, messages);
        // A month value that cannot be rescaled becomes 0 here, and then file 0 is looked up like
        // any other.
        const int mi = int(m.rescaled(0).value_or(Decimal()).units());
        // Without a balance file or a row for the material, the run's detail lines stand without
        // totals and the build goes on.
        if (const int br = months.row(mi, code); br >= 0 && !w.monthLines(*months.month(mi), br, code))
            return failed(w.error, messages);
    }
    // The year is carried over from its last month alone. The closing quantity serves as the sign
    // too, and the line does not depend on there being detail lines, unlike in
    // WholeLedgerLines::next.
    if (month == 12) {
        const QString q = fld::BYJZSL, a = fld::BYJZJE;
        const Decimal cq = chosen->number(row, chosen->fieldIndex(q));
        if (!w.carried(code, cq, cq, chosen->number(row, chosen->fieldIndex(a)))) return failed(w.error, messages);
    }
    return replaceWith(dymxzku, fresh, messages);
}

namespace {

// The whole ledger's lines, material by material in code order.
class WholeLedgerLines final : public report::RowSource {
public:
    WholeLedgerLines(const AppDir& dir, const QString& yearText) : dir_(dir), year_(yearText) {}

    // Must return Built before rewind or next are used; wholeLedgerLines sees to that. It picks
    // and sorts the materials, numbers their codes, then groups the year's detail row numbers by
    // code, so next() can fetch each material's lines without searching.
    Outcome open(const AppDir& dir, const QString& yearText, const QString& monthText, Messages& messages) {
        const int month = Period::monthValue(monthText);
        if (month < 1 || month > 12) return Outcome::Skipped;
        const QString ledgerPath = detailPath(dir, yearText);
        if (periodPath(dir, yearText, QStringLiteral("ye"), month).isEmpty() || ledgerPath.isEmpty())
            return Outcome::Skipped;
        month_ = month;
        QString error;
        ledger_ = Table::openInPlace(ledgerPath, &error);
        if (!ledger_) return failed(error, messages);
        // Has the ledger's own structure, as readLines copies whole raw records into it.
        material_ = ledger_->emptyCopy();
        // A descriptor of its own for reading single records by offset; the destructor closes it,
        // also when a later step of open fails.
        fd_ = ::open(QFile::encodeName(ledgerPath).constData(), O_RDONLY | O_CLOEXEC);
        unsigned char head[12] = {};
        if (fd_ < 0 || ::pread(fd_, head, sizeof head, 0) != ssize_t(sizeof head))
            return failed(QStringLiteral("无法读取明细帐：%1").arg(systemErrorText(errno)), messages);
        // A dbf header keeps its own length in bytes 8 and 9, low byte first, and the first record
        // starts at that offset. Bytes 0x61 and 0x01 give 97 + 256 = 353.
        headerLength_ = head[8] | (head[9] << 8);
        chosen_ = this->month(month, &error);
        if (!chosen_) return failed(error, messages);
        messages.status(QStringLiteral("正在作准备工作..."));

        // The materials with movements or a balance, by code (ties in stored order).
        cc_ = chosen_->fieldIndex(fld::材料编号);
        for (int r = 0; r < chosen_->rowCount(); ++r)
            if (!chosen_->isDeleted(r) && anyOfSix(*chosen_, r)) materials_.push_back(r);
        std::stable_sort(materials_.begin(), materials_.end(),
                         [&](int a, int b) { return chosen_->bytes(a, cc_) < chosen_->bytes(b, cc_); });
        // Each code's lines up to the month, in stored order: a counting sort of line numbers.
        codeOf_.reserve(materials_.size());
        // emplace keeps an existing entry, so two rows with the same code share one number and one
        // set of detail lines. A new code gets the map's size before insertion, which numbers them
        // 0, 1, 2 and so on. The keys are views that own no characters, so the chosen month's
        // table must stay open as long as the map.
        for (const int r : materials_)
            codeOf_.push_back(ids_.emplace(chosen_->key(r, cc_), int(ids_.size())).first->second);
        // The chosen month was opened before any code had a number, so its rowOf is still empty
        // and must be filled now. Months opened later are indexed by month() itself.
        for (auto& [m, file] : months_) index(file);
        const int lc = ledger_->fieldIndex(fld::材料编号);
        lm_ = ledger_->fieldIndex(fld::月份);
        const Decimal last = Decimal::fromInt(month);
        // Per ledger row, the number of its code, or -1 for a row left out: deleted, after the
        // chosen month, or of a material not in the ledger. The second pass reads this instead of
        // the file.
        std::vector<int> of(std::size_t(ledger_->rowCount()), -1);
        std::vector<signed char> monthOfRow(std::size_t(ledger_->rowCount()), -1);
        start_.assign(ids_.size() + 1, 0);
        for (int r = 0; r < ledger_->rowCount(); ++r) {
            if ((r & kDropEvery) == kDropEvery) ledger_->dropResidentPages();
            if (ledger_->isDeleted(r)) continue;
            const Decimal m = ledger_->number(r, lm_);
            if (m > last) continue;
            const auto it = ids_.find(ledger_->key(r, lc));
            if (it == ids_.end()) continue;
            of[std::size_t(r)] = it->second;
            // Counted one place to the right, so that the running sum below turns counts into
            // starting positions.
            ++start_[std::size_t(it->second) + 1];
            // A whole month number is kept; any other value is read again where it is used.
            if (const auto whole = m.rescaled(0); whole && *whole == m && whole->units() >= 0 && whole->units() <= 12)
                monthOfRow[std::size_t(r)] = static_cast<signed char>(whole->units());
        }
        // Counts of 2, 0 and 3 stand as 0, 2, 0, 3 and become 0, 2, 2, 5: code 0 owns places 0 and
        // 1, code 1 an empty range, code 2 places 2 to 4. The last entry is the total.
        for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        lines_.resize(std::size_t(start_.back()));
        monthOf_.resize(lines_.size());
        // The next free place of each code. It is a copy, because start_ must keep the range
        // starts for next().
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        // Going through the rows in ascending order keeps each code's lines in stored order. They
        // are not sorted by month, so a month posted in two separate stretches makes two runs in
        // next().
        for (int r = 0; r < ledger_->rowCount(); ++r) {
            if (of[std::size_t(r)] < 0) continue;
            const std::size_t at = std::size_t(fill[std::size_t(of[std::size_t(r)])]++);
            lines_[at] = r;
            monthOf_[at] = monthOfRow[std::size_t(r)];
        }
        dropPages();
        return Outcome::Built;
    }
    ~WholeLedgerLines() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // The detail lines `rows` into material_, each read from the file where it lies.
    bool readLines(const int* rows, std::size_t count, QString* error) {
        // Emptied first, so that rows[i] lands in row i of material_; next() relies on the two
        // numberings being the same.
        material_.zap(nullptr);
        const std::size_t length = std::size_t(ledger_->recordLength());
        record_.resize(length);
        for (std::size_t i = 0; i < count; ++i) {
            const int r = material_.appendBlank();
            if (ledger_->isMapped()) {
                // Both factors are widened before multiplying, as a large file's offset may not
                // fit an int. With a header of 353 and records of 100 bytes, row 7 lies at 353 +
                // 700 = 1053.
                const off_t at = off_t(headerLength_) + off_t(rows[i]) * off_t(length);
                if (::pread(fd_, record_.data(), length, at) != ssize_t(length)) {
                    if (error) *error = QStringLiteral("无法读取明细帐：%1").arg(systemErrorText(errno));
                    return false;
                }
                material_.setRecord(r, std::string_view(record_.data(), length));
            } else {
                material_.setRecord(r, ledger_->record(rows[i]));
            }
        }
        return true;
    }

    // Remembers which field the reader wants; next() uses it to leave out the figures when the
    // codes will do.
    void willRead(int field) override { wanted_ = field; }
    // Goes back to the first material. The indexes made by open stay, so the lines can be gone
    // through again without reopening anything.
    bool rewind(QString*) override {
        next_ = 0;
        heldRow_ = -1;
        heldCode_.clear();
        return true;
    }

    // Fills piece with the next materials. False means either the end or a failure, and the error
    // text is what tells them apart, so callers should start with an empty one.
    bool next(Table& piece, QString* error) override {
        if (!piece.zap(error)) return false;

        if (next_ >= materials_.size()) return false;
        LedgerWriter w(piece);
        // Makes the short form when no field is wanted, or the code column alone. The number of
        // lines is the same as in the full form.
        w.codesOnly = wanted_ == kNoField || (wanted_ != kAllFields && wanted_ == piece.fieldIndex(fld::材料编号));
        const int nq = chosen_->fieldIndex(fld::NCYESL), na = chosen_->fieldIndex(fld::NCYEJE),
                  jq = chosen_->fieldIndex(fld::BYJZSL), ja = chosen_->fieldIndex(fld::BYJZJE);
        auto stopped = [&] {
            if (error) *error = w.error;
            return false;
        };
        // Whole materials, until the piece holds a few thousand lines.
        for (; next_ < materials_.size() && piece.rowCount() < kPieceLines; ++next_) {
            const int y = materials_[next_];
            const QString code = chosen_->trimmed(y, cc_);
            if (!w.broughtForward(code, chosen_->number(y, nq), chosen_->number(y, na))) return stopped();
            const std::size_t id = std::size_t(codeOf_[next_]);
            const int* rows = lines_.data() + start_[id];
            const signed char* months = monthOf_.data() + start_[id];
            const std::size_t count = std::size_t(start_[id + 1] - start_[id]);
            // The material's lines, read one by one: they lie all over the year's file, and
            // pages of it mapped for them would stay the program's until let go.
            const bool unusual = std::any_of(months, months + count, [](signed char m) { return m < 0; });
            if (!w.codesOnly || unusual) {
                if (!readLines(rows, count, error)) return false;
            } else {
                material_.zap(nullptr);
            }
            const Table& lines = material_;
            // Lines of one month: the same whole month number, or the same other value.
            auto sameMonth = [&](std::size_t a, std::size_t b) {
                if (months[a] >= 0 || months[b] >= 0) return months[a] == months[b];
                return lines.number(int(a), lm_) == lines.number(int(b), lm_);
            };
            // The month files' pages read lately let go now and then.
            if ((readSinceDrop_ += count) > kDropLines) {
                dropPages();
                readSinceDrop_ = 0;
            }
            for (std::size_t i = 0; i < count;) {
                const std::size_t first = i;
                for (; i < count && sameMonth(i, first); ++i)
                    if (!w.detail(lines, int(i), code)) return stopped();
                const int mi = months[first] >= 0
                                   ? months[first]
                                   : int(lines.number(int(first), lm_).rescaled(0).value_or(Decimal()).units());
                // mxzyeku: the material's row of the month of the last run, and whose row it is.
                const Table* file = this->month(mi, nullptr);
                // month() has just made the entry for mi, so the subscript finds it, and rowOf
                // gives the row without a search. A month without a file or row clears the held
                // row, which also keeps the December line from being written if this was the last
                // run.
                heldRow_ = file ? months_[mi].rowOf[id] : -1;
                heldCode_ = heldRow_ >= 0 ? code : QString();
                if (heldRow_ >= 0 && !w.monthLines(*file, heldRow_, code)) return stopped();
            }
            // The carried line, for a material with detail lines: its December closing (which a
            // month posted again out of order would otherwise hide behind an earlier month's).
            if (month_ == 12 && heldRow_ >= 0 && heldCode_ == code) {
                const Decimal q = chosen_->number(y, jq);
                if (!w.carried(code, q, q, chosen_->number(y, ja))) return stopped();
            }
        }
        return true;
    }

private:
    static constexpr int kPieceLines = 2048;
    int wanted_ = kAllFields;
    static constexpr int kDropEvery = (1 << 16) - 1; // rows read in the first pass between drops
    static constexpr std::size_t kDropLines = 4096;  // lines made between drops of the month files' pages
    std::size_t readSinceDrop_ = 0;
    // Needs ledger_ to be open already. Months whose file is missing have an entry in the map too,
    // hence the test.
    void dropPages() const {
        ledger_->dropResidentPages();
        for (const auto& [m, month] : months_)
            if (month.file) month.file->dropResidentPages();
    }
    // A month's balance file, read in place, and the row of each code of the chosen month's
    // (-1 for none): its own look-up would hold a copy of every code.
    struct Month {
        std::optional<Table> file;
        std::vector<int> rowOf;
    };
    // Opens a month on first use and keeps the entry even if there is no file. The error text is
    // written on that first call alone, and is empty when the file is simply missing.
    const Table* month(int m, QString* error) {
        auto it = months_.find(m);
        if (it == months_.end()) {
            it = months_.emplace(m, Month()).first;
            const QString path = periodPath(dir_, year_, QStringLiteral("ye"), m);
            QString why;
            if (!path.isEmpty()) it->second.file = Table::openInPlace(path, &why);
            if (error) *error = why;
            index(it->second);
        }
        return it->second.file ? &*it->second.file : nullptr;
    }
    // Sizes rowOf by the codes numbered so far, so it has to run again if ids_ grows; after open
    // it does not.
    void index(Month& m) const {
        m.rowOf.assign(ids_.size(), -1);
        if (!m.file) return;
        const Table& t = *m.file;
        const int f = t.fieldIndex(fld::材料编号);
        // Walks backwards so that the lowest row is written last and wins when a code appears
        // twice.
        for (int r = t.rowCount() - 1; r >= 0; --r) {
            if ((r & kDropEvery) == 0) t.dropResidentPages();
            if (t.isDeleted(r)) continue;
            const std::string_view k = t.key(r, f);
            if (k.empty()) continue;
            if (const auto id = ids_.find(k); id != ids_.end()) m.rowOf[std::size_t(id->second)] = r;
        }
    }

    const AppDir& dir_;
    QString year_;
    std::map<int, Month> months_;
    std::unordered_map<std::string_view, int> ids_; // the chosen month's codes, numbered
    std::optional<Table> ledger_;                   // read in place for the first pass over it; lines then by pread
    int fd_ = -1, headerLength_ = 0;
    Table material_; // the lines of the material being made
    std::vector<char> record_;
    // Points into months_, whose nodes stay where they are as other months are added.
    const Table* chosen_ = nullptr;
    int month_ = 0, cc_ = -1, lm_ = -1;
    std::vector<int> materials_;       // rows of the month's file, in print order
    std::vector<int> codeOf_;          // per material, its code's number
    std::vector<int> start_, lines_;   // per code number, its detail lines from start_[n] to start_[n + 1]
    std::vector<signed char> monthOf_; // per detail line, its month; -1 for a value not a whole month
    std::size_t next_ = 0;
    int heldRow_ = -1;
    QString heldCode_;
};

} // namespace

// Gives a source ready to be read, or null with the reason in outcome. The source keeps a
// reference to dir, which must outlive it.
std::unique_ptr<report::RowSource> wholeLedgerLines(const AppDir& dir, const QString& yearText,
                                                    const QString& monthText, Messages& messages, Outcome* outcome) {
    auto lines = std::make_unique<WholeLedgerLines>(dir, yearText);
    const Outcome o = lines->open(dir, yearText, monthText, messages);
    if (outcome) *outcome = o;
    if (o != Outcome::Built) return nullptr;
    return lines;
}

// Gathers all the pieces into one table before dymxzku is touched. No field is announced through
// willRead, so the lines come with their figures.
Outcome buildWholeLedger(const AppDir& dir, const QString& yearText, const QString& monthText, Table& dymxzku,
                         Messages& messages) {
    Outcome o = Outcome::Stopped;
    auto lines = wholeLedgerLines(dir, yearText, monthText, messages, &o);
    if (!lines) return o;
    Table fresh = dymxzku.emptyCopy();
    Table piece = dymxzku.emptyCopy();
    QString error;
    lines->rewind(&error);
    while (lines->next(piece, &error))
        if (!fresh.appendFrom(piece, &error)) break;
    // The loop ends the same way at the last piece and on a failure; the text decides whether the
    // lines gathered are complete and may replace the table.
    if (!error.isEmpty()) return failed(error, messages);
    o = replaceWith(dymxzku, fresh, messages);
    if (o == Outcome::Built) messages.status(QStringLiteral("准备工作已结束,请打印..."));
    return o;
}

Outcome buildSummaryLedger(const AppDir& dir, const QString& yearText, const QString& monthText, Table& yeku,
                           Messages& messages) {
    const int month = Period::monthValue(monthText);
    if (month < 1 || month > 12) return Outcome::Skipped;
    const QString path = periodPath(dir, yearText, QStringLiteral("ye"), month);
    if (path.isEmpty()) {
        messages.show(QStringLiteral("本月材料汇总帐台不存在!"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    auto file = openRead(path, messages);
    if (!file) return Outcome::Stopped;
    Table fresh = yeku.emptyCopy();
    QString error;
    if (!buildCodeTree(*file, fresh, &error)) return failed(error, messages);
    const int jm = fresh.fieldIndex(fld::JM);
    // The condition on jm stands in the loop so that a table without this field is left as it is.
    for (int r = 0; jm >= 0 && r < fresh.rowCount(); ++r) fresh.setBlank(r, jm);
    return replaceWith(yeku, fresh, messages);
}

QString summaryTitle(const QString& yearText, const QString& monthText) {
    return yearText.trimmed() + QStringLiteral(" 年") + monthText.trimmed() + QStringLiteral(" 月 材料汇总台帐");
}

Outcome buildTeamUsage(const AppDir& dir, const QString& yearText, const QString& monthText, const QString& teamText,
                       Table& hzku, QString* teamName, Messages& messages) {
    const Decimal team = textValue(teamText);
    // The name is an extra: if the catalogue cannot be opened or lacks the team, the name stays
    // empty, no message is shown and the table is still built.
    if (teamName) {
        teamName->clear();
        QString error;
        if (auto teams = Table::open(catalogue::pathOf(dir, u"sgdwku"), OpenMode::ReadOnly, &error)) {
            const int r = teams->findFirst(teams->fieldIndex(fld::队伍编号), team);
            if (r >= 0) *teamName = teams->trimmed(r, teams->fieldIndex(fld::队伍名称));
        }
    }
    const QString path = periodPath(dir, yearText, QStringLiteral("HZ"), Period::monthValue(monthText));
    if (path.isEmpty()) {
        messages.show(QStringLiteral("本月没进行汇总!"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    auto file = openRead(path, messages);
    if (!file) return Outcome::Stopped;
    const int tf = file->fieldIndex(fld::队伍编号);
    Table fresh = hzku.emptyCopy();
    QString error;
    // The team is compared as a number, not as typed text. If no row matches, hzku ends up empty
    // and the outcome is still Built.
    if (!fresh.appendFrom(*file, &error, [&](const Table& t, int r) { return t.number(r, tf) == team; }))
        return failed(error, messages);
    return replaceWith(hzku, fresh, messages);
}

// The name goes in as given, so an empty one from buildTeamUsage gives a title without a team.
QString teamUsageTitle(const QString& yearText, const QString& monthText, const QString& teamName) {
    return yearText.trimmed() + QStringLiteral(" 年") + monthText.trimmed() + QStringLiteral(" 月") + teamName +
           QStringLiteral("材料用量统计表");
}

} // namespace tess::queries::printing

// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/posting.h"
#include "store/fields.h"

#include "period/monthwork.h"
#include "store/catalogue.h"
#include "store/commit.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/inorder.h"
#include "store/keyedrows.h"
#include "store/largemem.h"
#include "store/parallel.h"
#include "store/readahead.h"
#include "store/snapshots.h"
#include "store/table.h"
#include "store/tablestream.h"
#include "store/tablewriter.h"

#include <QFileInfo>

#include <future>
#include <memory>
#include <mutex>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Posting month m (登帐):
//   1. the previous month's balance file P and the month slip file S must exist;
//   2. the year detail ledger: the year's lines without this month's earlier ones, then this
//      month's slips, stamped with the month;
//   3. the balances rolled forward from P: last month's closing becomes this month's opening;
//   4. the month's slips totalled per material code and direction;
//   5. each material's totals posted onto its row: closing = opening + receipts − issues;
//   6. the month balance file and the year detail file written, each one whole or not at all.
// The rules of each step come first below, one row at a time; the drivers after them run the
// rows on all cores (store/parallel.h) and report what one row after another would report.

namespace tess::period {

namespace {

const QString kRecv = QStringLiteral("收");
const QString kIssue = QStringLiteral("支");

// ================================================================ the rules

// The balance file's fields. SY: last month, BY: this month, BN: since the accounts were
// opened, NC: the start of the year; SR receipts, CK issues, JZ closing; SL quantity, JE amount.
struct BalanceFields {
    int code, jm;
    int ncyesl, ncyeje, syjzsl, syjzje;
    int bnsrsl, bnsrje, bysrsl, bysrje;
    int bncksl, bnckje, bycksl, byckje;
    int byjzsl, byjzje;
};

// Step 2, one line of the year detail file before this month's slips come in.
enum class EarlierLine { Keep, StampMonth, Drop };

// `value` reads the month as a figure, only when its bytes do not decide.
template <class Value>
EarlierLine earlierLine(bool deleted, std::string_view monthBytes, bool zero, const Value& value,
                        const Decimal& thisMonth, const std::string& thisMonthBytes) {
    if (deleted) return EarlierLine::Drop;
    // A line of an earlier posting of this month goes (the usual spelling compared as stored).
    if (monthBytes == thisMonthBytes) return EarlierLine::Drop;
    // A line without a month is stamped with this one, like the month's slips.
    if (zero) return EarlierLine::StampMonth;
    return value() == thisMonth ? EarlierLine::Drop : EarlierLine::Keep;
}

EarlierLine earlierLine(const Table& d, int row, int month, const Decimal& thisMonth,
                        const std::string& thisMonthBytes) {
    return earlierLine(
        d.isDeleted(row), d.bytes(row, month), d.isZero(row, month), [&] { return d.number(row, month); }, thisMonth,
        thisMonthBytes);
}

// The same for a record of the year file as stored, its month a numeric field.
EarlierLine earlierRecord(const char* rec, const Field& month, const Decimal& thisMonth,
                          const std::string& thisMonthBytes) {
    const std::string_view b(rec + month.offset, std::size_t(month.width));
    bool zero = true;
    for (const char c : b) zero = zero && !(c >= '1' && c <= '9');
    return earlierLine(
        rec[0] == '*', b, zero,
        [&] {
            std::int64_t u = 0;
            int sc = 0;
            if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return Decimal(0, month.decimals);
            return Decimal(u, sc);
        },
        thisMonth, thisMonthBytes);
}

// Step 3, one row: last month's closing becomes this month's opening, and in January the
// year-start balance too; this month's receipts and issues start at 0. The cumulative receipts
// and issues go on, in January too, and the closing stays, which is right for a material
// without movement this month.
bool rollForward(Table& b, const BalanceFields& f, int r, bool january, QString* e) {
    const Decimal closeQty = b.number(r, f.byjzsl), closeAmt = b.number(r, f.byjzje);
    if (january && !(b.setNumber(r, f.ncyesl, closeQty, e) && b.setNumber(r, f.ncyeje, closeAmt, e))) return false;
    const Decimal zero;
    return b.setNumber(r, f.syjzsl, closeQty, e) && b.setNumber(r, f.syjzje, closeAmt, e) &&
           b.setNumber(r, f.bysrsl, zero, e) && b.setNumber(r, f.bysrje, zero, e) &&
           b.setNumber(r, f.bycksl, zero, e) && b.setNumber(r, f.byckje, zero, e);
}

// A material's month: quantity and amount received (SLS, JES) and issued (SLZ, JEZ).
struct Movements {
    Decimal sls, jes, slz, jez;
};

// Step 5, one material: its month added to this month's and the cumulative receipts and
// issues; closing = opening + receipts − issues.
bool postMovements(Table& b, const BalanceFields& f, int r, const Movements& m, QString* e) {
    const auto add = [&](int field, const Decimal& v) { return b.setNumber(r, field, b.number(r, field) + v, e); };
    return add(f.bysrsl, m.sls) && add(f.bysrje, m.jes) && add(f.bycksl, m.slz) && add(f.byckje, m.jez) &&
           add(f.bnsrsl, m.sls) && add(f.bnsrje, m.jes) && add(f.bncksl, m.slz) && add(f.bnckje, m.jez) &&
           b.setNumber(r, f.byjzsl, b.number(r, f.syjzsl) + b.number(r, f.bysrsl) - b.number(r, f.bycksl), e) &&
           b.setNumber(r, f.byjzje, b.number(r, f.syjzje) + b.number(r, f.bysrje) - b.number(r, f.byckje), e);
}

// ================================================================ the steps

// Step 2: the year's lines, without this month's earlier ones, then this month's slips, every
// line without a month stamped with this one. `detail` starts empty, in the working structure;
// `year` is the year file as it was read, when there is one.
bool buildYearDetail(Table& detail, std::optional<Table>& year, const Table& slips, int monthNumber, QString* e) {
    Fields f{detail, {}};
    const int month = f("月份");
    if (!f.missing.isEmpty()) {
        *e = f.missing;
        return false;
    }
    const Decimal thisMonth = Decimal::fromInt(monthNumber);
    const auto monthBytes = detail.formatNumber(month, thisMonth, e); // laid out once
    if (!monthBytes) return false;
    // One line as it stands in the working structure: stamped when it has no month; false when it goes.
    const auto settle = [&](int r) {
        switch (earlierLine(detail, r, month, thisMonth, *monthBytes)) {
        case EarlierLine::Keep:
            return true;
        case EarlierLine::StampMonth:
            detail.setFormatted(r, month, *monthBytes, nullptr);
            return true;
        case EarlierLine::Drop:
            return false;
        }
        return false;
    };
    if (year && year->sameStructure(detail)) {
        // The usual case: the year's lines are taken as they are, with no copy.
        detail = std::move(*year);
        std::vector<char> drop(std::size_t(detail.rowCount()));
        parallelFor(drop.size(), kRowPass, [&](std::size_t b, std::size_t end) {
            for (std::size_t r = b; r < end; ++r) drop[r] = !settle(int(r));
        });
        if (!detail.removeRows(drop, e)) return false;
    } else if (year && !detail.appendKeeping(*year, e, settle)) {
        // A year file of an older layout: each line settled as it is converted, in the same pass.
        return false;
    }
    const int firstNew = detail.rowCount();
    detail.reserve(firstNew + slips.rowCount());
    if (!detail.appendFrom(slips, e)) return false;
    parallelFor(std::size_t(detail.rowCount() - firstNew), kRowPass, [&](std::size_t b, std::size_t end) {
        for (std::size_t i = b; i < end; ++i) {
            const int row = firstNew + int(i);
            if (detail.isZero(row, month)) detail.setFormatted(row, month, *monthBytes, nullptr);
        }
    });
    return true;
}

// Step 2 again, without holding either year file: the year file read in pieces, each piece's
// lines settled on any core as above and written out behind the pieces before it, then this
// month's slips laid out as lines of the year file the same way. For a year file of the
// working layout whose slip fields are all copied as stored; the result is the same, byte for
// byte, as buildYearDetail() and the save of its table give.

// How a slip line becomes a line of the year file: fields copied as stored, in blocks, and
// every other byte blank (appendFrom's copy when no field needs converting); nullopt when a
// field would need converting.
struct SlipLayout {
    struct Block {
        int to, from, length;
    };
    std::vector<Block> blocks, blanks; // blanks: `to` and `length` only
};

std::optional<SlipLayout> slipLayout(const std::vector<Field>& year, int recordLength, const Table& slips) {
    SlipLayout l;
    for (const Field& a : year) {
        const int s = slips.fieldIndex(a.name);
        if (s < 0) continue;
        const Field& b = slips.fields()[std::size_t(s)];
        const auto numeric = [](FieldType t) { return t == FieldType::Numeric || t == FieldType::Float; };
        const bool sameKind = a.type == b.type || (numeric(a.type) && numeric(b.type));
        if (!sameKind || a.width != b.width || a.decimals != b.decimals) return std::nullopt;
        SlipLayout::Block* last = l.blocks.empty() ? nullptr : &l.blocks.back();
        if (last && last->to + last->length == a.offset && last->from + last->length == b.offset)
            last->length += a.width;
        else
            l.blocks.push_back({a.offset, b.offset, a.width});
    }
    int covered = 0;
    for (const SlipLayout::Block& k : l.blocks) {
        if (k.to > covered) l.blanks.push_back({covered, 0, k.to - covered});
        covered = k.to + k.length;
    }
    if (covered < recordLength) l.blanks.push_back({covered, 0, recordLength - covered});
    return l;
}

// Whether the year file's fields are the working layout's (Table::sameStructure).
bool workingLayout(const TableStream& year, const Table& working) {
    const std::vector<Field>& a = year.fields();
    const std::vector<Field>& b = working.fields();
    if (a.size() != b.size() || year.recordLength() != working.recordLength()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].width != b[i].width || a[i].decimals != b[i].decimals ||
            a[i].name.compare(b[i].name, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// Buffers of one size handed round: the pieces in flight reuse the same memory, so a large
// file costs a few fresh pages, not one per page of the file.
class Buffers {
public:
    explicit Buffers(std::size_t bytes) : bytes_(bytes) {}
    char* take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return owned_.emplace_back(new char[bytes_]).get();
        char* b = free_.back();
        free_.pop_back();
        return b;
    }
    void give(char* b) {
        const std::lock_guard lock(mutex_);
        free_.push_back(b);
    }

private:
    std::size_t bytes_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> owned_;
    std::vector<char*> free_;
};

// A piece as settled: its lines that stay, at the front of `buf`, or why the year file could
// not be read.
struct DetailPiece {
    char* buf = nullptr;
    std::size_t rows = 0;
    QString fault;
};

// Pieces of half a MiB: a few per core in flight hold little memory, and each is still one
// large read and one large write.
constexpr std::size_t kDetailPiece = std::size_t(1) << 19;

struct YearDetailStream {
    const TableStream& year;
    const Table& slips;
    const SlipLayout& layout;
    int month; // the month's field
    const std::string& monthBytes;
    Decimal thisMonth;
};

// Writes the year detail file to `path`. `readFault` gets, as soon as the year file is read
// through, why it could not be read (empty when it could): that stops the posting as the
// reading of the whole file would have.
bool writeYearDetail(const YearDetailStream& s, const QString& path, std::promise<QString>& readFault, QString* error,
                     QByteArray* digest) {
    const std::size_t rl = std::size_t(s.year.recordLength());
    const Field& month = s.year.fields()[std::size_t(s.month)];
    const std::size_t perPiece = std::max<std::size_t>(1, kDetailPiece / rl);
    const std::size_t yearPieces = (s.year.rowCount() + perPiece - 1) / perPiece;
    const std::size_t slipPieces = (std::size_t(s.slips.rowCount()) + perPiece - 1) / perPiece;
    Buffers buffers(perPiece * rl);
    TableWriter out;
    QString fault, writeError;
    bool written = out.open(path, int(s.year.fields().size()), &writeError);
    const auto stamp = [&](char* rec) {
        const char* m = rec + month.offset;
        for (int i = 0; i < month.width; ++i)
            if (m[i] >= '1' && m[i] <= '9') return;
        std::memcpy(rec + month.offset, s.monthBytes.data(), std::size_t(month.width));
    };
    const auto make = [&](std::size_t i, DetailPiece& piece) {
        piece.buf = buffers.take();
        if (i < yearPieces) {
            const std::size_t first = i * perPiece, count = std::min(perPiece, s.year.rowCount() - first);
            if (!s.year.readChecked(first, count, piece.buf, &piece.fault)) return true;
            // The old year file is replaced: its pages go as it is read, on every core, rather
            // than all at once when the replaced file is let go.
            s.year.release(first, count);
            for (std::size_t r = 0; r < count; ++r) {
                char* rec = piece.buf + r * rl;
                switch (earlierRecord(rec, month, s.thisMonth, s.monthBytes)) {
                case EarlierLine::Drop:
                    continue;
                case EarlierLine::StampMonth:
                    std::memcpy(rec + month.offset, s.monthBytes.data(), std::size_t(month.width));
                    break;
                case EarlierLine::Keep:
                    break;
                }
                if (piece.rows != r) std::memcpy(piece.buf + piece.rows * rl, rec, rl);
                ++piece.rows;
            }
            return true;
        }
        const int first = int((i - yearPieces) * perPiece);
        const int end = int(std::min<std::size_t>(std::size_t(first) + perPiece, std::size_t(s.slips.rowCount())));
        for (int r = first; r < end; ++r) {
            if (s.slips.isDeleted(r)) continue;
            char* rec = piece.buf + piece.rows * rl;
            const char* from = s.slips.record(r).data();
            for (const SlipLayout::Block& k : s.layout.blanks) std::memset(rec + k.to, ' ', std::size_t(k.length));
            for (const SlipLayout::Block& k : s.layout.blocks)
                std::memcpy(rec + k.to, from + k.from, std::size_t(k.length));
            stamp(rec);
            ++piece.rows;
        }
        return true;
    };
    const auto take = [&](std::size_t, DetailPiece& piece) {
        if (!piece.fault.isEmpty()) {
            fault = piece.fault;
            return false;
        }
        if (written) written = out.write(piece.buf, piece.rows * rl, piece.rows, &writeError);
        buffers.give(piece.buf);
        return true;
    };
    if (written)
        runInOrder<DetailPiece>(yearPieces + slipPieces, std::clamp(usableCores(), 1, kMostThreads), make, take);
    readFault.set_value(fault);
    if (!fault.isEmpty()) {
        if (error) *error = fault;
        return false;
    }
    if (!written || !out.finish(s.year.fields(), int(rl), &writeError, digest)) {
        if (error) *error = writeError;
        return false;
    }
    return true;
}

// Step 3 over every row; the first row that fails is the one reported.
bool rollBalancesForward(Table& b, const BalanceFields& f, bool january, QString* e) {
    FirstFailure failure;
    parallelFor(std::size_t(b.rowCount()), kRowPass, [&](std::size_t from, std::size_t end) {
        QString why;
        for (std::size_t r = from; r < end; ++r) {
            if (rollForward(b, f, int(r), january, &why)) continue;
            failure.offer(long(r), why);
            return;
        }
    });
    if (failure.failed()) *e = failure.message();
    return !failure.failed();
}

// Step 4: the month's slip lines totalled per material code and direction as stored, in that
// order; `first` is the total's first line.
struct DirectionTotal {
    int first;
    Decimal qty, amt;
};

// Each sum is taken as its field stores it (written to a scratch row and read back), and the
// first that does not fit stops the work with its message.
std::optional<LargeVector<DirectionTotal>> totalsByCodeAndDirection(const Table& slips, int sCode, int sDir, int sQty,
                                                                    int sAmt, QString* error) {
    const std::vector<Field>& f = slips.fields();
    const std::size_t codeWidth = std::size_t(f[std::size_t(sCode)].width),
                      dirWidth = std::size_t(f[std::size_t(sDir)].width);
    const KeyedRows lines(std::size_t(slips.rowCount()), codeWidth + dirWidth, [&](std::size_t r, char* k) {
        if (slips.isDeleted(int(r))) return -1;
        std::memcpy(k, slips.bytes(int(r), sCode).data(), codeWidth);
        std::memcpy(k + codeWidth, slips.bytes(int(r), sDir).data(), dirWidth);
        return int(codeWidth + dirWidth);
    });
    const std::vector<std::size_t> runs = lines.runs();
    LargeVector<DirectionTotal> out(runs.size() - 1);
    FirstFailure failure;
    parallelFor(out.size(), kRowPass, [&](std::size_t b, std::size_t end) {
        Table scratch = slips.emptyCopy();
        const int s = scratch.appendBlank();
        QString e;
        for (std::size_t m = b; m < end; ++m) {
            Decimal qty, amt;
            for (std::size_t i = runs[m]; i < runs[m + 1]; ++i) {
                if (i + kAhead < lines.size()) __builtin_prefetch(slips.bytes(lines.row(i + kAhead), sQty).data());
                qty += slips.number(lines.row(i), sQty);
                amt += slips.number(lines.row(i), sAmt);
            }
            if (!scratch.setNumber(s, sQty, qty, &e) || !scratch.setNumber(s, sAmt, amt, &e)) {
                failure.offer(long(m), e);
                return;
            }
            out[m] = {lines.row(runs[m]), scratch.number(s, sQty), scratch.number(s, sAmt)};
        }
    });
    if (failure.failed()) {
        if (error) *error = failure.message();
        return std::nullopt;
    }
    return out;
}

// One material code's run of totals (codes equal once trimmed), the row it posts onto, and
// whether that row was added without the code being in kmdmku (a notice).
struct MaterialRun {
    int row = -1, line = 0; // line: the run's first slip line
    Movements m;
    bool notice = false;
    bool later = false; // an earlier run already posts onto this row (the code stored two ways)
};

// Step 5.1: the runs of one code; receipts and issues of each, other directions ignored.
std::vector<MaterialRun> materialRuns(const Table& slips, const LargeVector<DirectionTotal>& t, int sCode, int sDir) {
    // Directions compared as stored, not decoded for every total.
    std::string recvBytes, issueBytes;
    gbk::encode(kRecv, recvBytes);
    gbk::encode(kIssue, issueBytes);
    std::vector<MaterialRun> runs;
    runs.reserve(t.size());
    for (std::size_t first = 0; first < t.size();) {
        MaterialRun run;
        run.line = t[first].first;
        const std::string_view code = slips.key(run.line, sCode);
        std::size_t end = first;
        for (; end < t.size() && slips.key(t[end].first, sCode) == code; ++end) {
            // Totals are in key order, their lines anywhere in the month's file.
            if (end + kAhead < t.size()) __builtin_prefetch(slips.bytes(t[end + kAhead].first, sCode).data());
            const std::string_view d = slips.key(t[end].first, sDir);
            // Added, not set: a code stored two ways has two totals in one direction.
            if (d == recvBytes) {
                run.m.sls += t[end].qty;
                run.m.jes += t[end].amt;
            } else if (d == issueBytes) {
                run.m.slz += t[end].qty;
                run.m.jez += t[end].amt;
            }
        }
        first = end;
        runs.push_back(run);
    }
    return runs;
}

// Step 5.2: each run's row, found in the balance file by its code, trimmed, or appended with
// the code and its short code from kmdmku (empty, with a notice, when kmdmku lacks it). One run
// after another, in order: rows are appended. Stops at the first run whose row cannot be
// written, offering it to `failure`; returns how many runs have their row.
std::size_t findOrAddRows(Table& b, const BalanceFields& f, const Table& slips, int sCode,
                          const std::optional<Table>& codes, std::vector<MaterialRun>& runs, FirstFailure& failure) {
    const int kmCode = codes ? codes->fieldIndex(fld::材料编号) : -1;
    const int kmJm = codes ? codes->fieldIndex(fld::JM) : -1;
    std::vector<char> taken(std::size_t(b.rowCount()) + runs.size());
    QString e;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        MaterialRun& run = runs[i];
        const std::string_view code = slips.key(run.line, sCode);
        run.row = code.empty() ? -1 : b.findFirstBytes(f.code, code);
        if (run.row < 0) {
            const int known = (codes && !code.empty()) ? codes->findFirstBytes(kmCode, code) : -1;
            run.notice = known < 0;
            run.row = b.appendBlank();
            if (!b.setText(run.row, f.code, slips.trimmed(run.line, sCode), &e) ||
                (known >= 0 && kmJm >= 0 && !b.setText(run.row, f.jm, codes->text(known, kmJm), &e))) {
                failure.offer(long(i), e);
                return i;
            }
        }
        run.later = taken[std::size_t(run.row)] != 0;
        taken[std::size_t(run.row)] = 1;
    }
    return runs.size();
}

// Step 5.3: every run's movements posted onto its row. Rows of their own on all cores; a row
// that an earlier run already posts onto takes its later runs one by one afterwards, in order,
// so every run counts. The first failure in the runs' order is the one offered.
void postRuns(Table& b, const BalanceFields& f, const std::vector<MaterialRun>& runs, std::size_t count,
              FirstFailure& failure) {
    parallelFor(count, kRowPass, [&](std::size_t from, std::size_t end) {
        QString e;
        for (std::size_t i = from; i < end; ++i) {
            if (runs[i].later || postMovements(b, f, runs[i].row, runs[i].m, &e)) continue;
            failure.offer(long(i), e);
            return;
        }
    });
    QString e;
    for (std::size_t i = 0; i < count; ++i) {
        if (failure.failed() && failure.rank() < long(i)) break;
        if (runs[i].later && !postMovements(b, f, runs[i].row, runs[i].m, &e)) failure.offer(long(i), e);
    }
}

} // namespace

// ================================================================ the month in memory

bool deriveYearDetail(Table& detail, std::optional<Table>& year, const Table& slips, int month, QString* error) {
    return buildYearDetail(detail, year, slips, month, error);
}

bool deriveBalances(Table& b, const Table& slips, const std::optional<Table>& codes, bool january, QStringList* notices,
                    QString* error) {
    QString& e = *error;
    // Step 3: the balances rolled forward.
    b.pack(&e);
    Fields bf{b, {}};
    const BalanceFields f{bf.key("材料编号"), bf("JM"),     bf("NCYESL"), bf("NCYEJE"), bf("SYJZSL"), bf("SYJZJE"),
                          bf("BNSRSL"),       bf("BNSRJE"), bf("BYSRSL"), bf("BYSRJE"), bf("BNCKSL"), bf("BNCKJE"),
                          bf("BYCKSL"),       bf("BYCKJE"), bf("BYJZSL"), bf("BYJZJE")};
    if (!bf.missing.isEmpty()) {
        e = bf.missing;
        return false;
    }
    if (!rollBalancesForward(b, f, january, &e)) return false;

    // Step 4: the month's totals per material code and direction.
    Fields sf{slips, {}};
    const int sCode = sf("材料编号"), sDir = sf("收支"), sQty = sf("数量"), sAmt = sf("金额");
    if (!sf.missing.isEmpty()) {
        e = sf.missing;
        return false;
    }
    const auto totals = totalsByCodeAndDirection(slips, sCode, sDir, sQty, sAmt, &e);
    if (!totals) return false;

    // Step 5: each material's month posted onto its row. Notices and the failure come out as
    // they would one run at a time: notices up to the failing run.
    std::vector<MaterialRun> runs = materialRuns(slips, *totals, sCode, sDir);
    FirstFailure failure;
    const std::size_t found = findOrAddRows(b, f, slips, sCode, codes, runs, failure);
    postRuns(b, f, runs, found, failure);
    const std::size_t shown = failure.failed() ? std::size_t(failure.rank()) + 1 : runs.size();
    for (std::size_t i = 0; notices && i < shown; ++i) {
        if (runs[i].notice)
            notices->push_back(QStringLiteral("材料代码库中") + slips.text(runs[i].line, sCode) +
                               QStringLiteral("不存在请用科目维护输入"));
    }
    if (failure.failed()) {
        e = failure.message();
        return false;
    }
    return true;
}

// ================================================================ posting

// The stop for a missing previous balance names the month, and when that month has slips
// says it can be posted first: the opening balances are only for the very first month.
QString missingPreviousBalance(const QString& data, const Period& p) {
    const Period prev = p.previous();
    const QString month = prev.yearText() + QStringLiteral("年") + prev.monthText() + QStringLiteral("月");
    QString text = QStringLiteral("上月材料总台帐件不存在,用初次建帐建立\n缺少") + month +
                   QStringLiteral("的材料总台帐（") + p.previousBalanceFile() + QStringLiteral("）");
    if (fileExists(data, prev.slipFile()))
        text += QStringLiteral("；") + month + QStringLiteral("已有料单，可先对") + month + QStringLiteral("登帐");
    return text;
}

bool postMonth(const AppDir& dir, const Period& p, Messages& messages, Completion done) {
    // Step 1: the files.
    const QString data = dir.data();
    const QString prevPath = findFile(data, p.previousBalanceFile());
    if (prevPath.isEmpty()) return stop(messages, missingPreviousBalance(data, p));
    const QString slipPath = findFile(data, p.slipFile());
    if (slipPath.isEmpty()) return stop(messages, QStringLiteral("本月物资库文件不存在"));
    // Posting again over later months: the month's files are kept first.
    if (!snapshots::beforeRepost(dir, p, messages)) return false;
    const QString balancePath = resolveFile(data, p.balanceFile());
    const QString detailPath = resolveFile(data, p.detailFile());
    // The reads come in side by side, the year's detail (by far the largest) first; each outcome
    // is taken in the order they were read one by one, so the first that fails is the one reported.
    // A year file of the working layout is not read whole at all: it goes through in pieces as
    // the new one is written (step 2 below). The slips and the codes are only read: in place.
    const bool yearExists = QFileInfo::exists(detailPath);
    const std::optional<TableStream> yearStream = yearExists ? TableStream::open(detailPath) : std::nullopt;
    ReadAhead detailRead(yearExists && !yearStream ? detailPath : QString());
    ReadAhead balanceRead(prevPath), slipRead(slipPath, ReadAhead::InPlace);
    const QString codesPath = catalogue::pathOf(dir, u"kmdmku");
    ReadAhead codesRead(QFileInfo::exists(codesPath) ? codesPath : QString(), ReadAhead::InPlace);

    messages.status(QStringLiteral("正进行登帐处理，请等待..."));
    QString e;
    auto balance = balanceRead.take(&e);
    if (!balance) return stop(messages, e);
    auto slips = slipRead.take(&e);
    if (!slips) return stop(messages, e);
    std::optional<Table> codes;
    if (codesRead.started()) {
        codes = codesRead.take(&e);
        if (!codes) return stop(messages, e);
        if (codes->fieldIndex(fld::材料编号) >= 0) {
            Fields cf{*codes, {}};
            cf.key("材料编号");
            if (!cf.missing.isEmpty()) return stop(messages, cf.missing);
        }
    }
    // The working detail ledger is held for the whole posting; its structure is the year file's.
    auto working = workingTable(dir, u"wzmxzku", &e);
    if (!working) return stop(messages, e);

    // Step 2: the year detail ledger. Streamed when the year file is of the working layout.
    Table detail = working->emptyCopy();
    const int monthField = working->fieldIndex(fld::月份);
    const Decimal thisMonth = Decimal::fromInt(p.month);
    std::optional<std::string> monthBytes;
    std::optional<SlipLayout> layout;
    if (yearStream && monthField >= 0 && workingLayout(*yearStream, *working)) {
        monthBytes = working->formatNumber(monthField, thisMonth, nullptr);
        if (monthBytes) layout = slipLayout(yearStream->fields(), yearStream->recordLength(), *slips);
    }
    std::shared_future<QString> yearFault;
    // Step 6's save, begun: the year file is final, so its new copy is written while the
    // balances are worked out; nothing is put in place before the save is committed.
    commit::MultiSave save(dir);
    save.add(*balance, balancePath);
    if (layout) {
        const auto readFault = std::make_shared<std::promise<QString>>();
        yearFault = readFault->get_future().share();
        const YearDetailStream stream{*yearStream, *slips, *layout, monthField, *monthBytes, thisMonth};
        save.addWritten(detailPath, [stream, readFault](const QString& staged, QString* error, QByteArray* digest) {
            return writeYearDetail(stream, staged, *readFault, error, digest);
        });
    } else {
        std::optional<Table> year;
        if (yearExists) {
            year = detailRead.started() ? detailRead.take(&e) : Table::open(detailPath, OpenMode::ReadOnly, &e);
            if (!year) return stop(messages, e);
        }
        if (!buildYearDetail(detail, year, *slips, p.month, &e)) return stop(messages, e);
        year.reset();
        save.addFinal(detail, detailPath);
    }
    // A year file that cannot be read stops the posting before anything after its reading would.
    // (A writer that never ran, its temporary file not made, read nothing: its save says why.)
    const auto yearReadFault = [&]() -> QString {
        if (!yearFault.valid()) return {};
        try {
            return yearFault.get();
        } catch (const std::future_error&) {
            return {};
        }
    };
    const auto halt = [&](const QString& why) {
        const QString fault = yearReadFault();
        return stop(messages, fault.isEmpty() ? why : fault);
    };

    // Steps 3 to 5: the balances worked out. A year file that could not be read is reported
    // first; then the notices, as they would come one run at a time, before a failure's message.
    QStringList notices;
    const bool derived = deriveBalances(*balance, *slips, codes, p.month == 1, &notices, &e);
    if (const QString fault = yearReadFault(); !fault.isEmpty()) return stop(messages, fault);
    for (const QString& n : notices) messages.show(n, BoxKind::Notice);
    if (!derived) return halt(e);

    // Step 6: everything is computed; the month's files are written as one save, all or none.
    if (working->rowCount() > 0 && !working->path().isEmpty()) {
        if (!working->zap(&e)) return halt(e);
        save.add(*working, working->path());
    }
    if (!save.commit(&e)) return halt(e);
    if (done == Completion::StatusLine) {
        messages.status(QStringLiteral("%1年%2月登帐处理完毕").arg(p.year).arg(p.month));
        return true;
    }
    messages.status(QStringLiteral("登帐处理完毕"));
    messages.show(QStringLiteral("登帐处理完毕"), BoxKind::Notice);
    messages.status(QStringLiteral("输入登帐的年份、月份"));
    return true;
}

namespace {

Period nextMonth(const Period& p) { return p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1}; }

} // namespace

std::optional<Period> lastPostedAfter(const AppDir& dir, const Period& p) {
    std::optional<Period> last;
    for (Period m = nextMonth(p); fileExists(dir.data(), m.balanceFile()); m = nextMonth(m)) last = m;
    return last;
}

QString laterMonthsQuestion(const Period& p, const Period& last) {
    const Period after = nextMonth(p);
    const QString later =
        after == last
            ? QStringLiteral("%1年%2月").arg(last.year).arg(last.month)
            : QStringLiteral("%1年%2月至%3年%4月").arg(after.year).arg(after.month).arg(last.year).arg(last.month);
    return QStringLiteral("%1已经登帐。重新登帐后，%2年%3月以后各月的余额将不再正确，是否一并重新登帐？")
        .arg(later)
        .arg(p.year)
        .arg(p.month);
}

bool postThrough(const AppDir& dir, const Period& p, const Period& through, Messages& messages) {
    for (Period m = p; m.number() <= through.number(); m = nextMonth(m)) {
        if (!postMonth(dir, m, messages, m == through ? Completion::Box : Completion::StatusLine)) return false;
    }
    return true;
}

bool postAsked(const AppDir& dir, const Period& p, Messages& messages) {
    Period through = p;
    if (const auto last = lastPostedAfter(dir, p)) {
        if (messages.show(laterMonthsQuestion(p, *last), BoxKind::YesNo) == Answer::Yes) through = *last;
    }
    return postThrough(dir, p, through, messages);
}

} // namespace tess::period

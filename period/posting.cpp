#include "period/posting.h"

#include "store/catalogue.h"
#include "store/cores.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/largemem.h"
#include "store/snapshots.h"
#include "store/table.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <cstring>
#include <unordered_map>

namespace tess::period {

namespace {

const QString kRecv = QStringLiteral("收");
const QString kIssue = QStringLiteral("支");

// Field positions looked up once; a missing field stops the work with a message.
struct Fields {
    const Table& table;
    QString missing;
    int operator()(const char* name) {
        const int f = table.fieldIndex(QString::fromUtf8(name));
        if (f < 0 && missing.isEmpty())
            missing = QStringLiteral("文件 %1 缺少字段“%2”").arg(QFileInfo(table.path()).fileName(), QString::fromUtf8(name));
        return f;
    }
};

bool stop(Messages& messages, const QString& text) {
    messages.show(text, BoxKind::Notice);
    return false;
}

// The working table's structure: its file when there is one, else the catalogue's.
std::optional<Table> workingTable(const AppDir& dir, QStringView name, QString* error) {
    const QString path = catalogue::pathOf(dir, name);
    if (QFileInfo::exists(path)) {
        auto t = Table::open(path, OpenMode::Exclusive, error);
        if (!t) return std::nullopt;
        return t;
    }
    return Table(catalogue::find(name)->fields);
}


// Where [0, n) is cut to spread a pass over several cores: the summary's passes go over
// hundreds of thousands of rows and each row's work is independent of the others'.
std::vector<std::size_t> cutsOf(std::size_t n) {
    const std::size_t k = n < 8192 ? 1 : std::clamp<std::size_t>(std::size_t(usableCores()), 1, 8);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i <= k; ++i) cuts.push_back(n * i / k);
    return cuts;
}

// Runs body(begin, end) over each slice between the cuts, side by side.
template <class Body>
void inSlices(const std::vector<std::size_t>& cuts, const Body& body) {
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i + 1 < cuts.size(); ++i) pool.emplace_back([&body, b = cuts[i], end = cuts[i + 1]] { body(b, end); });
    body(cuts[0], cuts[1]);
    for (std::thread& t : pool) t.join();
}

// Runs body(begin, end) over [0, n) in chunks taken in turn by several cores, so that rows of
// unequal cost (new rows at the end, old rows matching more often) keep every core busy.
template <class Body>
void inSlices(std::size_t n, const Body& body) {
    const std::size_t k = cutsOf(n).size() - 1;
    if (k <= 1) {
        body(0, n);
        return;
    }
    const std::size_t chunk = std::max<std::size_t>(2048, n / (k * 32));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t b; (b = next.fetch_add(chunk)) < n;) body(b, std::min(n, b + chunk));
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < k; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

// Passes that read rows out of order ask for them this many steps ahead, so the wait for
// memory overlaps the work on the rows before.
constexpr std::size_t kAhead = 8;

// A table file read in the background while other work goes on. Its outcome is taken where it
// would have been read, so messages come in the same order.
class ReadAhead {
public:
    explicit ReadAhead(const QString& path) {
        if (path.isEmpty()) return;
        loading_ = std::async(std::launch::async, [path] {
            Loaded l;
            l.table = Table::open(path, OpenMode::ReadOnly, &l.error);
            return l;
        });
    }
    bool started() const { return loading_.valid(); }
    std::optional<Table> take(QString* error) {
        Loaded l = loading_.get();
        if (!l.table && error) *error = l.error;
        return std::move(l.table);
    }

private:
    struct Loaded {
        std::optional<Table> table;
        QString error;
    };
    std::future<Loaded> loading_;
};

// The summary key of a row: code trimmed, direction, team.
struct SummaryKey {
    std::string_view code, dir;
    Decimal team;
    bool operator==(const SummaryKey& o) const { return code == o.code && dir == o.dir && team == o.team; }
    // Eight bytes at a time: the carried rows of a year are hashed on every summary.
    std::uint64_t hash() const {
        std::uint64_t h = mix(0, code.size() | (dir.size() << 16));
        h = mixBytes(h, code);
        h = mixBytes(h, dir);
        // Equal values hash alike whatever their scale; team numbers are whole in practice.
        const auto whole = team.scale() == 0 ? std::optional<Decimal>(team) : team.rescaled(0);
        h = mix(h, std::uint64_t(whole ? whole->units() : team.units()));
        return h ^ (h >> 32);
    }

private:
    static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    }
    static std::uint64_t mixBytes(std::uint64_t h, std::string_view s) {
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = mix(h, w);
        }
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        return mix(h, w);
    }
};

// Summary keys → the first of them with that key, in an open-addressing table: a month of a
// large office has hundreds of thousands of keys.
class SummaryKeys {
public:
    // The keys are hashed on all cores, then placed in their order, so the first one wins.
    explicit SummaryKeys(LargeVector<SummaryKey> keys) : keys_(std::move(keys)) {
        std::size_t n = 16;
        while (n < keys_.size() * 2) n <<= 1;
        slots_.assign(n, Slot{});
        mask_ = n - 1;
        // About eight bits a key, so the filter stays in a core's own cache.
        std::size_t bits = 1 << 16;
        while (bits < keys_.size() * 8) bits <<= 1;
        filter_.assign(bits / 64, 0);
        filterShift_ = 64 - std::countr_zero(bits);
        LargeVector<std::uint64_t> hashes(keys_.size());
        inSlices(keys_.size(), [&](std::size_t b, std::size_t end) {
            for (std::size_t i = b; i < end; ++i) hashes[i] = keys_[i].hash();
        });
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (i + kAhead < keys_.size()) {
                __builtin_prefetch(&slots_[hashes[i + kAhead] & mask_], 1);
                __builtin_prefetch(&filter_[filterBit(hashes[i + kAhead]) / 64], 1);
            }
            insert(int(i), hashes[i]);
        }
    }
    static constexpr int kSkipped = -2;
    // For each position, the first key equal to keyOf's (or -1; kSkipped where keyOf declines).
    // Many keys at once, in three steps so that each step's reads of memory are asked for
    // before they are needed: hashes, then the small filter (most carried rows have no total
    // this month, and it says so without a trip to the large table), then the table itself.
    template <class KeyOf>
    void findAll(std::size_t from, std::size_t to, const KeyOf& keyOf, int* out) const {
        constexpr std::size_t kBatch = 256;
        SummaryKey k[kBatch];
        std::uint64_t h[kBatch];
        std::size_t maybe[kBatch];
        for (std::size_t b = from; b < to; b += kBatch) {
            const std::size_t n = std::min(kBatch, to - b);
            for (std::size_t i = 0; i < n; ++i) {
                if (!keyOf(b + i, k[i])) {
                    h[i] = 0;
                    out[b + i] = kSkipped;
                    continue;
                }
                h[i] = k[i].hash();
                __builtin_prefetch(&filter_[filterBit(h[i]) / 64]);
            }
            std::size_t m = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (out[b + i] == kSkipped) continue;
                out[b + i] = -1;
                if (!inFilter(h[i])) continue;
                __builtin_prefetch(&slots_[h[i] & mask_]);
                maybe[m++] = i;
            }
            for (std::size_t j = 0; j < m; ++j) out[b + maybe[j]] = find(k[maybe[j]], h[maybe[j]]);
        }
    }

private:
    std::uint64_t filterBit(std::uint64_t h) const { return (h * 0xD6E8FEB86659FD93ULL) >> filterShift_; }
    bool inFilter(std::uint64_t h) const {
        const std::uint64_t bit = filterBit(h);
        return filter_[bit / 64] >> (bit % 64) & 1;
    }
    int find(const SummaryKey& k, std::uint64_t h) const {
        if (!inFilter(h)) return -1;
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].key < 0) return -1;
            if (slots_[i].tag == std::uint32_t(h >> 32) && keys_[std::size_t(slots_[i].key)] == k) return slots_[i].key;
        }
    }
    void insert(int key, std::uint64_t h) {
        const std::uint64_t bit = filterBit(h);
        filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].key < 0) {
                slots_[i] = Slot{std::uint32_t(h >> 32), key};
                return;
            }
            if (slots_[i].tag == std::uint32_t(h >> 32) && keys_[std::size_t(slots_[i].key)] == keys_[std::size_t(key)]) return;
        }
    }
    struct Slot {
        std::uint32_t tag = 0;
        int key = -1;
    };
    LargeVector<SummaryKey> keys_;
    LargeVector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<std::uint64_t> filter_;
    int filterShift_ = 64;
};

// Rows of a table in the order of a key per row. Keys are laid out side by side at one stride,
// zero-padded, so they compare with memcmp; the sort compares their first sixteen bytes as two
// numbers and reads the rest only on a tie. Ties keep the rows' order.
class KeyedRows {
public:
    // fill(row, key) writes the row's key (at most `stride` bytes) and returns its length, or -1
    // where the row does not count. Only the longest key's length is compared.
    template <class Fill>
    KeyedRows(std::size_t rows, std::size_t stride, const Fill& fill)
        : stride_(std::max<std::size_t>(16, stride)), keys_(rows * stride_) {
        LargeVector<Line> all(rows);
        std::atomic<std::size_t> longest{16};
        inSlices(rows, [&](std::size_t b, std::size_t end) {
            std::size_t most = 0;
            for (std::size_t r = b; r < end; ++r) {
                char* k = keyAt(int(r));  // zero-padded already: the keys start zeroed
                const int length = fill(r, k);
                most = std::max(most, std::size_t(std::max(length, 0)));
                all[r] = {word(k), word(k + 8), length >= 0 ? int(r) : -1};
            }
            for (std::size_t seen = longest.load(); most > seen && !longest.compare_exchange_weak(seen, most);) {
            }
        });
        tail_ = std::min(stride_, longest.load()) - 16;
        all.erase(std::remove_if(all.begin(), all.end(), [](const Line& l) { return l.row < 0; }), all.end());
        lines_ = std::move(all);
        sort();
    }
    std::size_t size() const { return lines_.size(); }
    int row(std::size_t i) const { return lines_[i].row; }
    // Where each run of equal keys starts, and the end.
    std::vector<std::size_t> runs() const {
        LargeVector<char> starts(lines_.size());
        inSlices(lines_.size(), [&](std::size_t b, std::size_t end) {
            for (std::size_t i = b; i < end; ++i) {
                starts[i] = i == 0 || lines_[i].head != lines_[i - 1].head || lines_[i].next != lines_[i - 1].next ||
                            (tail_ > 0 && std::memcmp(keyAt(lines_[i - 1].row) + 16, keyAt(lines_[i].row) + 16, tail_) != 0);
            }
        });
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (starts[i]) out.push_back(i);
        }
        out.push_back(lines_.size());
        return out;
    }

private:
    struct Line {
        std::uint64_t head, next;  // the key's first sixteen bytes, as big-endian numbers
        int row;
    };
    static std::uint64_t word(const char* k) {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = (w << 8) | static_cast<unsigned char>(k[i]);
        return w;
    }
    const char* keyAt(int r) const { return keys_.data() + std::size_t(r) * stride_; }
    char* keyAt(int r) { return keys_.data() + std::size_t(r) * stride_; }
    // Sorted in slices, then merged pairwise, the pairs of a round side by side: every key is
    // distinct with its row, so this gives the one order.
    void sort() {
        auto before = [&](const Line& a, const Line& b) {
            if (a.head != b.head) return a.head < b.head;
            if (a.next != b.next) return a.next < b.next;
            const int c = tail_ > 0 ? std::memcmp(keyAt(a.row) + 16, keyAt(b.row) + 16, tail_) : 0;
            return c != 0 ? c < 0 : a.row < b.row;
        };
        std::vector<std::size_t> cuts = cutsOf(lines_.size());
        inSlices(cuts, [&](std::size_t b, std::size_t end) { std::sort(lines_.begin() + long(b), lines_.begin() + long(end), before); });
        LargeVector<Line> merged(cuts.size() > 2 ? lines_.size() : 0);
        while (cuts.size() > 2) {
            std::vector<std::thread> pool;
            std::vector<std::size_t> next;
            for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
                next.push_back(cuts[i]);
                const auto from = lines_.begin() + long(cuts[i]), mid = lines_.begin() + long(cuts[i + 1]);
                const auto to = i + 2 < cuts.size() ? lines_.begin() + long(cuts[i + 2]) : mid;
                const auto out = merged.begin() + long(cuts[i]);
                pool.emplace_back([&, from, mid, to, out] { std::merge(from, mid, mid, to, out, before); });
            }
            next.push_back(cuts.back());
            for (std::thread& t : pool) t.join();
            lines_.swap(merged);
            cuts = std::move(next);
        }
    }
    std::size_t stride_;
    std::size_t tail_ = 0;  // key bytes past the first sixteen that any key uses
    LargeVector<char> keys_;
    LargeVector<Line> lines_;
};

// No Decimal prints longer than this (19 digits, sign and point).
constexpr std::size_t kTeamText = 24;

// The team number as the summary key writes it ("7", "12"), without allocating in the usual case.
std::size_t teamText(const Decimal& team, char (&out)[kTeamText]) {
    if (team.scale() == 0) return std::size_t(std::to_chars(out, out + sizeof out, team.units()).ptr - out);
    if (const auto whole = team.rescaled(0)) return std::size_t(std::to_chars(out, out + sizeof out, whole->units()).ptr - out);
    const std::string s = team.toString();
    std::memcpy(out, s.data(), std::min(s.size(), sizeof out));
    return std::min(s.size(), sizeof out);
}

struct Total {
    int first;
    Decimal team, qty, amt;
};

// The month's lines totalled by the key text team + code + direction, in that text's order.
LargeVector<Total> monthTotals(const Table& slips, int sCode, int sTeam, int sDir, int sQty, int sAmt) {
    const std::size_t rows = std::size_t(slips.rowCount());
    struct Figures {
        Decimal team, qty, amt;
    };
    LargeVector<Figures> figures(rows);  // side by side: the sums read them in key order
    // Room for the longest team text a value can print as, so one pass reads and lays out each line.
    const std::size_t stride = kTeamText + slips.fields()[std::size_t(sCode)].width + slips.fields()[std::size_t(sDir)].width;
    const KeyedRows lines(rows, stride, [&](std::size_t r, char* k) {
        if (slips.isDeleted(int(r))) return -1;
        Figures& f = figures[r];
        f = {slips.number(int(r), sTeam), slips.number(int(r), sQty), slips.number(int(r), sAmt)};
        char buf[kTeamText];
        const std::size_t n = teamText(f.team, buf);
        std::memcpy(k, buf, n);
        char* at = k + n;
        for (const std::string_view part : {slips.bytes(int(r), sCode), slips.bytes(int(r), sDir)}) {
            std::memcpy(at, part.data(), part.size());
            at += part.size();
        }
        return int(at - k);
    });
    const std::vector<std::size_t> runStart = lines.runs();
    LargeVector<Total> totals(runStart.size() - 1);
    inSlices(totals.size(), [&](std::size_t b, std::size_t end) {
        for (std::size_t t = b; t < end; ++t) {
            if (t + kAhead < end) __builtin_prefetch(&figures[std::size_t(lines.row(runStart[t + kAhead]))]);
            const int first = lines.row(runStart[t]);
            totals[t] = {first, figures[std::size_t(first)].team, {}, {}};
            for (std::size_t i = runStart[t]; i < runStart[t + 1]; ++i) {
                const Figures& f = figures[std::size_t(lines.row(i))];
                totals[t].qty += f.qty;
                totals[t].amt += f.amt;
            }
        }
    });
    return totals;
}

// The first failure by rank (the order of the work: totals, rows or runs; -1 before them all),
// with its message, whichever core met it.
class FirstFailure {
public:
    void offer(long rank, const QString& message) {
        const std::lock_guard<std::mutex> lock(guard_);
        if (!failed_ || rank < rank_) {
            failed_ = true;
            rank_ = rank;
            message_ = message;
        }
    }
    bool failed() const { return failed_; }
    long rank() const { return rank_; }
    const QString& message() const { return message_; }

private:
    std::mutex guard_;
    bool failed_ = false;
    long rank_ = 0;
    QString message_;
};

// The month's movements: lines totalled per material code and direction as stored, in that
// order; `first` is a run's first line.
struct Movement {
    int first;
    Decimal qty, amt;
};

// Each sum is taken as its field stores it (written to a scratch row and read back), and the
// first that does not fit stops the work with its message.
std::optional<LargeVector<Movement>> monthMovements(const Table& slips, int sCode, int sDir, int sQty, int sAmt, QString* error) {
    const std::vector<Field>& f = slips.fields();
    const std::size_t codeWidth = std::size_t(f[std::size_t(sCode)].width), dirWidth = std::size_t(f[std::size_t(sDir)].width);
    const KeyedRows lines(std::size_t(slips.rowCount()), codeWidth + dirWidth, [&](std::size_t r, char* k) {
        if (slips.isDeleted(int(r))) return -1;
        std::memcpy(k, slips.bytes(int(r), sCode).data(), codeWidth);
        std::memcpy(k + codeWidth, slips.bytes(int(r), sDir).data(), dirWidth);
        return int(codeWidth + dirWidth);
    });
    const std::vector<std::size_t> runs = lines.runs();
    LargeVector<Movement> out(runs.size() - 1);
    FirstFailure failure;
    inSlices(out.size(), [&](std::size_t b, std::size_t end) {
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

struct MonthFigures {
    int mQty, mAmt, yQty, yAmt, cQty, cAmt;
};

// A row's figures with its total: the month's replaced by it, the year's (from zero in January)
// and the running ones added to, in the order the fields would fail one by one.
bool writeFigures(Table& h, const MonthFigures& f, int r, const Total& t, bool yearFromZero, QString* e) {
    const Decimal yQty = yearFromZero ? t.qty : h.number(r, f.yQty) + t.qty;
    const Decimal yAmt = yearFromZero ? t.amt : h.number(r, f.yAmt) + t.amt;
    return h.setNumber(r, f.mQty, t.qty, e) && h.setNumber(r, f.mAmt, t.amt, e) && h.setNumber(r, f.yQty, yQty, e) &&
           h.setNumber(r, f.cQty, h.number(r, f.cQty) + t.qty, e) && h.setNumber(r, f.yAmt, yAmt, e) &&
           h.setNumber(r, f.cAmt, h.number(r, f.cAmt) + t.amt, e);
}

} // namespace

// The stop for a missing previous balance names the month, and when that month has slips
// says it can be posted first: the opening balances are only for the very first month.
QString missingPreviousBalance(const QString& data, const Period& p) {
    const Period prev = p.previous();
    const QString month = prev.yearText() + QStringLiteral("年") + prev.monthText() + QStringLiteral("月");
    QString text = QStringLiteral("上月材料总台帐件不存在,用初次建帐建立\n缺少") + month + QStringLiteral("的材料总台帐（") +
                   p.previousBalanceFile() + QStringLiteral("）");
    if (fileExists(data, prev.slipFile()))
        text += QStringLiteral("；") + month + QStringLiteral("已有料单，可先对") + month + QStringLiteral("登帐");
    return text;
}

bool postMonth(const AppDir& dir, const Period& p, Messages& messages) {
    const QString data = dir.data();
    const QString prevPath = findFile(data, p.previousBalanceFile());
    if (prevPath.isEmpty()) return stop(messages, missingPreviousBalance(data, p));
    const QString slipPath = findFile(data, p.slipFile());
    if (slipPath.isEmpty()) return stop(messages, QStringLiteral("本月物资库文件不存在"));
    // Posting again over later months: the month's files are kept first.
    if (!snapshots::beforeRepost(dir, p, messages)) return false;
    const QString balancePath = resolveFile(data, p.balanceFile());
    const QString detailPath = resolveFile(data, p.detailFile());
    // The year's detail is by far the largest read; it comes in while the rest is read.
    ReadAhead detailRead(QFileInfo::exists(detailPath) ? detailPath : QString());

    // The other reads come in side by side; each outcome is taken in the order they were read one
    // by one, so the first that fails is the one reported.
    ReadAhead balanceRead(prevPath), slipRead(slipPath);
    const QString codesPath = catalogue::pathOf(dir, u"kmdmku");
    ReadAhead codesRead(QFileInfo::exists(codesPath) ? codesPath : QString());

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
    }
    // The working detail ledger is held for the whole posting; its structure is the year file's.
    auto working = workingTable(dir, u"wzmxzku", &e);
    if (!working) return stop(messages, e);

    // Detail ledger: last postings of the year, without this month's, then this month's slips.
    Table detail = working->emptyCopy();
    if (detailRead.started()) {
        auto old = detailRead.take(&e);
        if (!old) return stop(messages, e);
        if (old->sameStructure(detail)) {
            detail = std::move(*old);  // the usual case: no copy of a year's lines
        } else if (!detail.appendFrom(*old, &e)) {
            return stop(messages, e);
        }
    }
    {
        Fields f{detail, {}};
        const int month = f("月份");
        if (!f.missing.isEmpty()) return stop(messages, f.missing);
        // One pass over the year on all cores: this month's earlier lines go, lines without a
        // month get this one (its bytes laid out once).
        const Decimal thisMonth = Decimal::fromInt(p.month);
        const auto monthBytes = detail.formatNumber(month, thisMonth, &e);
        if (!monthBytes) return stop(messages, e);
        std::vector<char> drop(std::size_t(detail.rowCount()));
        inSlices(drop.size(), [&](std::size_t b, std::size_t end) {
            for (std::size_t r = b; r < end; ++r) {
                const int row = int(r);
                if (detail.isDeleted(row) || detail.bytes(row, month) == *monthBytes) {
                    drop[r] = 1;
                } else if (detail.isZero(row, month)) {
                    detail.setFormatted(row, month, *monthBytes, nullptr);
                } else {
                    drop[r] = detail.number(row, month) == thisMonth;  // the month written some other way
                }
            }
        });
        if (!detail.removeRows(drop, &e)) return stop(messages, e);
        const int firstNew = detail.rowCount();
        detail.reserve(firstNew + slips->rowCount());
        if (!detail.appendFrom(*slips, &e)) return stop(messages, e);
        inSlices(std::size_t(detail.rowCount() - firstNew), [&](std::size_t b, std::size_t end) {
            for (std::size_t i = b; i < end; ++i) {
                const int row = firstNew + int(i);
                if (detail.isZero(row, month)) detail.setFormatted(row, month, *monthBytes, nullptr);
            }
        });
    }

    // Balances: the previous month rolled forward.
    Table& b = *balance;
    b.pack(&e);
    Fields bf{b, {}};
    const int code = bf("材料编号"), jm = bf("JM");
    const int ncyesl = bf("NCYESL"), ncyeje = bf("NCYEJE"), syjzsl = bf("SYJZSL"), syjzje = bf("SYJZJE");
    const int bnsrsl = bf("BNSRSL"), bnsrje = bf("BNSRJE"), bysrsl = bf("BYSRSL"), bysrje = bf("BYSRJE");
    const int bncksl = bf("BNCKSL"), bnckje = bf("BNCKJE"), bycksl = bf("BYCKSL"), byckje = bf("BYCKJE");
    const int byjzsl = bf("BYJZSL"), byjzje = bf("BYJZJE");
    if (!bf.missing.isEmpty()) return stop(messages, bf.missing);
    {
        // Each row on its own, on all cores; the first row that fails is the one reported.
        const Decimal zero;
        FirstFailure failure;
        inSlices(std::size_t(b.rowCount()), [&](std::size_t from, std::size_t end) {
            QString e;
            for (std::size_t i = from; i < end; ++i) {
                const int r = int(i);
                const Decimal closeQty = b.number(r, byjzsl), closeAmt = b.number(r, byjzje);
                bool ok = true;
                if (p.month == 1) ok = b.setNumber(r, ncyesl, closeQty, &e) && b.setNumber(r, ncyeje, closeAmt, &e);
                ok = ok && b.setNumber(r, syjzsl, closeQty, &e) && b.setNumber(r, syjzje, closeAmt, &e) &&
                     b.setNumber(r, bysrsl, zero, &e) && b.setNumber(r, bysrje, zero, &e) && b.setNumber(r, bycksl, zero, &e) &&
                     b.setNumber(r, byckje, zero, &e);
                if (!ok) {
                    failure.offer(r, e);
                    return;
                }
            }
        });
        if (failure.failed()) return stop(messages, failure.message());
    }

    // The month's movements per material code and direction.
    Fields sf{*slips, {}};
    const int sCode = sf("材料编号"), sDir = sf("收支"), sQty = sf("数量"), sAmt = sf("金额");
    if (!sf.missing.isEmpty()) return stop(messages, sf.missing);
    const auto totals = monthMovements(*slips, sCode, sDir, sQty, sAmt, &e);
    if (!totals) return stop(messages, e);
    const int kmCode = codes ? codes->fieldIndex(u"材料编号") : -1;
    const int kmJm = codes ? codes->fieldIndex(u"JM") : -1;

    // Directions compared as stored, not decoded for every run.
    std::string recvBytes, issueBytes;
    gbk::encode(kRecv, recvBytes);
    gbk::encode(kIssue, issueBytes);
    const LargeVector<Movement>& t = *totals;
    // Each run of a code: its row found (or added, with its notice) one by one, in order; then
    // the figures added on all cores. A row that an earlier run already has (codes equal once
    // trimmed but stored apart) takes its later runs one by one afterwards, in order; its close
    // is taken from the month's totals on the row, so every run counts. Notices and the failure
    // come out as they would one run at a time: notices up to the failing run.
    struct Run {
        int row, line;
        Decimal sls, jes, slz, jez;
        bool notice = false, later = false;
    };
    std::vector<Run> runs;
    runs.reserve(t.size());
    std::vector<char> taken(std::size_t(b.rowCount()) + t.size());
    FirstFailure failure;
    for (std::size_t first = 0; first < t.size();) {
        const int line = t[first].first;
        const std::string_view runCode = slips->key(line, sCode);
        Run run{-1, line, {}, {}, {}, {}};
        std::size_t end = first;
        while (end < t.size() && slips->key(t[end].first, sCode) == runCode) {
            // Movements are in key order, their lines anywhere in the month's file.
            if (end + kAhead < t.size()) __builtin_prefetch(slips->bytes(t[end + kAhead].first, sCode).data());
            const std::string_view d = slips->key(t[end].first, sDir);
            // Added, not set: a code stored two ways has two movements in one direction.
            if (d == recvBytes) {
                run.sls += t[end].qty;
                run.jes += t[end].amt;
            } else if (d == issueBytes) {
                run.slz += t[end].qty;
                run.jez += t[end].amt;
            }
            ++end;
        }
        first = end;
        run.row = runCode.empty() ? -1 : b.findFirstBytes(code, runCode);
        if (run.row < 0) {
            const int known = (codes && !runCode.empty()) ? codes->findFirstBytes(kmCode, runCode) : -1;
            run.notice = known < 0;
            run.row = b.appendBlank();
            if (!b.setText(run.row, code, slips->trimmed(line, sCode), &e) ||
                (known >= 0 && kmJm >= 0 && !b.setText(run.row, jm, codes->text(known, kmJm), &e))) {
                failure.offer(long(runs.size()), e);
                runs.push_back(run);
                break;
            }
        }
        run.later = taken[std::size_t(run.row)] != 0;
        taken[std::size_t(run.row)] = 1;
        runs.push_back(run);
    }
    const std::size_t added = failure.failed() ? runs.size() - 1 : runs.size();
    auto apply = [&](const Run& r, QString* e) {
        auto add = [&](int f, const Decimal& v) { return b.setNumber(r.row, f, b.number(r.row, f) + v, e); };
        return add(bysrsl, r.sls) && add(bysrje, r.jes) && add(bycksl, r.slz) && add(byckje, r.jez) && add(bnsrsl, r.sls) &&
               add(bnsrje, r.jes) && add(bncksl, r.slz) && add(bnckje, r.jez) &&
               b.setNumber(r.row, byjzsl, b.number(r.row, syjzsl) + b.number(r.row, bysrsl) - b.number(r.row, bycksl), e) &&
               b.setNumber(r.row, byjzje, b.number(r.row, syjzje) + b.number(r.row, bysrje) - b.number(r.row, byckje), e);
    };
    inSlices(added, [&](std::size_t from, std::size_t end) {
        QString e;
        for (std::size_t i = from; i < end; ++i) {
            if (runs[i].later || apply(runs[i], &e)) continue;
            failure.offer(long(i), e);
            return;
        }
    });
    for (std::size_t i = 0; i < added; ++i) {
        if (failure.failed() && failure.rank() < long(i)) break;
        if (runs[i].later && !apply(runs[i], &e)) failure.offer(long(i), e);
    }
    const std::size_t shown = failure.failed() ? std::size_t(failure.rank()) + 1 : runs.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (runs[i].notice)
            messages.show(QStringLiteral("材料代码库中") + slips->text(runs[i].line, sCode) + QStringLiteral("不存在请用科目维护输入"),
                          BoxKind::Notice);
    }
    if (failure.failed()) return stop(messages, failure.message());

    // Everything is computed: write the month's files, each one whole or not at all.
    if (!b.saveAs(balancePath, &e)) return stop(messages, e);
    if (!detail.saveAs(detailPath, &e)) return stop(messages, e);
    if (working->rowCount() > 0 && !working->path().isEmpty()) {
        working->zap(&e);
        working->save(&e);
    }
    messages.status(QStringLiteral("登帐处理完毕"));
    messages.show(QStringLiteral("登帐处理完毕"), BoxKind::Notice);
    messages.status(QStringLiteral("输入登帐的年份、月份"));
    return true;
}

bool summariseMonth(const AppDir& dir, const Period& p, Messages& messages) {
    const QString data = dir.data();
    const QString slipPath = findFile(data, p.slipFile());
    if (slipPath.isEmpty()) return stop(messages, QStringLiteral("本月物资库文件不存在"));
    // The month before is the largest read; it comes in while the month's lines are totalled.
    const QString prevPath = findFile(data, p.previousSummaryFile());
    ReadAhead prevRead(prevPath);
    QString e;
    auto slips = Table::open(slipPath, OpenMode::ReadOnly, &e);
    if (!slips) return stop(messages, e);
    Fields sf{*slips, {}};
    const int sCode = sf("材料编号"), sTeam = sf("队伍编号"), sDir = sf("收支"), sQty = sf("数量"), sAmt = sf("金额");
    if (!sf.missing.isEmpty()) return stop(messages, sf.missing);

    const LargeVector<Total> totals = monthTotals(*slips, sCode, sTeam, sDir, sQty, sAmt);
    messages.status(QStringLiteral("正在进行统计处理......"));

    auto working = workingTable(dir, u"hzku", &e);
    if (!working) return stop(messages, e);
    Table h = working->emptyCopy();
    Fields hf{h, {}};
    const int code = hf("材料编号"), team = hf("队伍编号"), dirF = hf("收支");
    const int mQty = hf("本月数量"), mAmt = hf("本月金额"), yQty = hf("本年数量"), yAmt = hf("本年金额");
    const int cQty = hf("累计数量"), cAmt = hf("累计金额");
    if (!hf.missing.isEmpty()) return stop(messages, hf.missing);

    if (!prevPath.isEmpty()) {
        auto prev = prevRead.take(&e);
        if (!prev) return stop(messages, e);
        if (prev->sameStructure(h)) {
            h = std::move(*prev);  // the usual case: no copy of a large summary
        } else if (!h.appendFrom(*prev, &e)) {
            return stop(messages, e);
        }
    }
    // Each total goes to the first carried row with its key (a later total with the same key
    // gets a new row), so no row takes two totals. The month's keys are fewer than the carried
    // rows, so the lookup is built over them and the rows are looked up on all cores. Rows the
    // file had marked deleted take nothing and go.
    const int carried = h.rowCount();
    constexpr int kGone = SummaryKeys::kSkipped;
    LargeVector<int> totalOf(std::size_t(carried), -1);
    LargeVector<int> rowOfTotal(totals.size(), -1);
    {
        LargeVector<SummaryKey> keys(totals.size());
        inSlices(keys.size(), [&](std::size_t b, std::size_t end) {
            for (std::size_t i = b; i < end; ++i) {
                if (i + kAhead < end) __builtin_prefetch(slips->bytes(totals[i + kAhead].first, sCode).data());
                keys[i] = {slips->key(totals[i].first, sCode), slips->key(totals[i].first, sDir), totals[i].team};
            }
        });
        const SummaryKeys month(std::move(keys));
        // Rows marked deleted take nothing (kGone).
        inSlices(totalOf.size(), [&](std::size_t b, std::size_t end) {
            month.findAll(b, end, [&](std::size_t r, SummaryKey& k) {
                if (h.isDeleted(int(r))) return false;
                k = {h.key(int(r), code), h.key(int(r), dirF), h.number(int(r), team)};
                return true;
            }, totalOf.data());
        });
        for (std::size_t r = 0; r < totalOf.size(); ++r) {
            if (totalOf[r] < 0) continue;
            int& first = rowOfTotal[std::size_t(totalOf[r])];
            if (first < 0) first = int(r);
        }
    }
    // Totals without a row get new rows, in the totals' order.
    LargeVector<int> totalOfNew;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        if (rowOfTotal[i] < 0) totalOfNew.push_back(int(i));
    }
    h.reserve(carried + int(totalOfNew.size()));
    const int firstNew = h.appendBlank(int(totalOfNew.size()));
    for (std::size_t k = 0; k < totalOfNew.size(); ++k) rowOfTotal[std::size_t(totalOfNew[k])] = firstNew + int(k);

    // Every row's figures in one pass on all cores, each row its own; the first failure in the
    // totals' order is the one reported, as it would be one by one. A row left with no figure
    // at all goes.
    const MonthFigures figures{mQty, mAmt, yQty, yAmt, cQty, cAmt};
    const bool january = p.month == 1;
    // A carried row without a total has its month's figures (and in January its year's) set to
    // zero, laid out once; only its other figures can keep it.
    std::vector<int> zeroed{mQty, mAmt}, kept{yQty, yAmt, cQty, cAmt};
    if (january) {
        zeroed = {mQty, mAmt, yQty, yAmt};
        kept = {cQty, cAmt};
    }
    std::vector<std::string> zeros;
    for (const int f : zeroed) {
        auto z = h.formatNumber(f, Decimal(), &e);
        if (!z) return stop(messages, e);
        zeros.push_back(std::move(*z));
    }
    const int all[] = {mQty, mAmt, yQty, yAmt, cQty, cAmt};
    const auto sameLayout = [&](int a, int b) {
        const Field &x = h.fields()[std::size_t(a)], &y = h.fields()[std::size_t(b)];
        return x.type == y.type && x.width == y.width && x.decimals == y.decimals;
    };
    const bool alike = sameLayout(mQty, yQty) && sameLayout(mQty, cQty) && sameLayout(mAmt, yAmt) && sameLayout(mAmt, cAmt);
    std::vector<char> drop(std::size_t(h.rowCount()));
    FirstFailure failure;
    inSlices(drop.size(), [&](std::size_t b, std::size_t end) {
        QString e;
        const auto allZero = [&](int row, const auto& fields) {
            return std::all_of(std::begin(fields), std::end(fields), [&](int f) { return h.isZero(row, f); });
        };
        for (std::size_t r = b; r < end; ++r) {
            const int row = int(r);
            if (const std::size_t ahead = r + kAhead; ahead < end) {
                if (ahead >= std::size_t(carried)) {
                    __builtin_prefetch(slips->bytes(totals[std::size_t(totalOfNew[ahead - std::size_t(carried)])].first, sCode).data());
                } else if (totalOf[ahead] >= 0) {
                    __builtin_prefetch(&totals[std::size_t(totalOf[ahead])]);
                }
            }
            if (row < carried) {
                const int t = totalOf[r];
                if (t == kGone) {
                    drop[r] = 1;
                } else if (t >= 0 && rowOfTotal[std::size_t(t)] == row) {
                    if (writeFigures(h, figures, row, totals[std::size_t(t)], january, &e)) drop[r] = allZero(row, all);
                    else failure.offer(t, e);  // the rest still runs: a later row may hold an earlier total
                } else {
                    for (std::size_t i = 0; i < zeroed.size(); ++i) {
                        if (h.bytes(row, zeroed[i]) != zeros[i]) h.setFormatted(row, zeroed[i], zeros[i], nullptr);
                    }
                    drop[r] = allZero(row, kept);
                }
                continue;
            }
            // A new row's three quantities are one value, and so are its three amounts: laid out
            // once and copied where the fields are alike.
            const int i = totalOfNew[r - std::size_t(carried)];
            const Total& t = totals[std::size_t(i)];
            const bool ok = h.setBytes(row, code, slips->key(t.first, sCode), &e) && h.setNumber(row, team, t.team, &e) &&
                            h.setBytes(row, dirF, slips->key(t.first, sDir), &e) &&
                            (alike ? h.setNumber(row, mQty, t.qty, &e) && h.setNumber(row, mAmt, t.amt, &e) &&
                                         h.setFormatted(row, yQty, h.bytes(row, mQty), &e) &&
                                         h.setFormatted(row, cQty, h.bytes(row, mQty), &e) &&
                                         h.setFormatted(row, yAmt, h.bytes(row, mAmt), &e) &&
                                         h.setFormatted(row, cAmt, h.bytes(row, mAmt), &e)
                                   : writeFigures(h, figures, row, t, true, &e));
            if (ok) drop[r] = alike ? h.isZero(row, mQty) && h.isZero(row, mAmt) : allZero(row, all);
            else failure.offer(i, e);
        }
    });
    if (failure.failed()) return stop(messages, failure.message());
    if (!h.removeRows(drop, &e)) return stop(messages, e);

    // The working table becomes the month summary file, with every companion file the working
    // table has (hzku.*); the table itself is written straight to the month's name, which gives
    // the same file as saving it and copying it, with one write instead of three.
    const QString hzkuPath =
        working->path().isEmpty() ? QDir(dir.root()).filePath(QStringLiteral("hzku.dbf")) : working->path();
    const QString base = QFileInfo(hzkuPath).completeBaseName();
    const QString target = QFileInfo(p.summaryFile()).completeBaseName();
    const QString tableExt = QStringLiteral(".") + QFileInfo(hzkuPath).suffix();
    const QString existing = findFile(data, target + tableExt);
    if (!h.saveAs(existing.isEmpty() ? QDir(data).filePath(target + tableExt) : existing, &e)) return stop(messages, e);
    if (!copyCompanions(dir.root(), base, data, target, nullptr, &e, tableExt)) return stop(messages, e);
    if (working->rowCount() > 0 && !working->path().isEmpty()) {
        working->zap(&e);
        if (!working->save(&e)) return stop(messages, e);
    }

    messages.status(QStringLiteral("统计处理完成......"));
    messages.show(QStringLiteral("统计处理完毕"), BoxKind::Notice);
    messages.status(QStringLiteral("输入汇总的年份、月份"));
    return true;
}

} // namespace tess::period

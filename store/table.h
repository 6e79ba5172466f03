// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dBase table held whole in memory.
//
// Rows are kept in the file's own record layout (delete mark + fixed-width fields), so
// loading and saving are little more than one read and one write, and a field that
// nobody sets keeps its exact bytes. Values are decoded when read and encoded, with
// width and code-page checks, when set.
//
// One class, written in parts: the file layout (tablecodec.cpp, which documents it), row
// storage (tablerows.cpp), typed values (tablevalues.cpp), whole-table operations
// (tableops.cpp) and the key index (tableindex.cpp).

#include "store/decimal.h"
#include "store/mappedfile.h"
#include "store/numtext.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tess {

enum class FieldType : char { Char = 'C', Numeric = 'N', Float = 'F', Date = 'D', Logical = 'L' };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Char;
    int width = 1;
    int decimals = 0;
};

struct Field : FieldDef {
    int offset = 0;        // byte offset inside the record (0 is the delete mark)
    std::string nameBytes; // the name as stored in the header (GBK)
};

enum class OpenMode {
    Shared,    // read and write rows; no emptying or packing
    Exclusive, // sole use: also emptying and removing rows
    ReadOnly,  // never written back
};

class Table;
class TempFile;
using RowPredicate = std::function<bool(const Table&, int row)>;
using RowSettle = std::function<bool(int row)>;

class Table {
public:
    Table();
    // A new table in memory, not yet tied to a file.
    explicit Table(const std::vector<FieldDef>& fields);
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Checks a field list before a table is built from it; empty string when sound.
    static QString checkFields(const std::vector<FieldDef>& fields);

    // Opens a table file. On failure returns nullopt and a message naming file and cause.
    static std::optional<Table> open(const QString& path, OpenMode mode, QString* error);
    // Opens a table read-only for reading only, as a query or a listing holds one: a large
    // file is read in place where that is safe, so its rows stay file pages the system shares
    // and can drop, not the program's own memory. The table still takes changes (its rows are
    // copied into its own memory first), but a table that will be changed is better opened
    // with open(), which copies as it reads.
    static std::optional<Table> openInPlace(const QString& path, QString* error);
    // The same for a table opened Shared or Exclusive (and locked so) whose rows are mostly
    // passed on as they are, e.g. to saveRecordsAs().
    static std::optional<Table> openInPlace(const QString& path, OpenMode mode, QString* error);
    // Opens a table for sole use (Exclusive) that is to be filled anew: its header is read and
    // checked, its rows are not, and the table holds none, as after zap(); its file is unchanged
    // until the table is saved.
    static std::optional<Table> openEmptied(const QString& path, QString* error);
    // Writes an empty table file with these fields (atomically).
    static bool create(const QString& path, const std::vector<FieldDef>& fields, QString* error);

    // Writes the table over its own file, atomically (write beside, flush, rename).
    bool save(QString* error);
    // Writes the table to another file, atomically; the table stays tied to its own file.
    // `digest`, when given, gets fileDigest() of what was written.
    bool saveAs(const QString& path, QString* error, QByteArray* digest = nullptr) const;
    // Writes a table of these fields whose records are `records` laid end to end (whole records,
    // e.g. runs of this table's own and another's of the same structure), atomically.
    bool saveRecordsAs(const QString& path, const std::vector<std::string_view>& records, QString* error) const;
    // What saveAs() writes, written beside `path` and flushed; it replaces the file at `path`
    // only when `file` is committed.
    bool writeBeside(const QString& path, TempFile* file, QString* error, QByteArray* digest = nullptr) const;

    const QString& path() const { return path_; }
    OpenMode mode() const { return mode_; }
    // Whether the rows are still read in place from the file (openInPlace); the first change
    // copies them into the table's own memory.
    bool isMapped() const { return data_.fileShared(); }
    // A table read in place: lets the pages read so far leave the program's memory (they are read
    // again from the page cache when next touched), so a long pass over a large file holds only
    // what it reads lately. Nothing for a table in memory.
    void dropResidentPages() const { data_.dropResident(); }
    bool isModified() const { return modified_; }

    // --- structure
    const std::vector<Field>& fields() const { return fields_; }
    int fieldCount() const { return int(fields_.size()); }
    // Field names compare without regard to letter case; -1 when absent.
    int fieldIndex(QStringView name) const;
    std::vector<FieldDef> fieldDefs() const;
    int recordLength() const { return recordLength_; }

    // --- rows (rows marked deleted are counted and addressable)
    int rowCount() const { return rows_; }
    int liveRowCount() const;
    bool isDeleted(int row) const { return rec(row)[0] == '*'; }
    void setDeleted(int row, bool deleted);
    // Marks every row meeting the condition; returns how many were marked.
    int markWhere(const RowPredicate& pred);
    int appendBlank();
    // Appends `count` blank rows at once; returns the first of them.
    int appendBlank(int count);
    // Makes room for this many rows in all, so a known number of appends allocates once.
    void reserve(int rows) {
        if (rows > 0) reserveRows(std::size_t(rows));
    }
    // Same fields in the same order, types, widths and decimals (names without regard to case).
    bool sameStructure(const Table& other) const;
    // Removes marked rows for good. Needs exclusive use (or an in-memory table).
    bool pack(QString* error);
    // Removes the rows whose entry in `which` is set, marked or not, keeping the others' order;
    // only the rows after the first removed one move. Needs what pack needs.
    bool removeRows(const std::vector<char>& which, QString* error);
    // Empties the table. Needs exclusive use (or an in-memory table).
    bool zap(QString* error);

    // --- reading values; a missing field reads as empty / 0
    QString text(int row, int field) const; // trailing padding removed
    QString text(int row, QStringView field) const { return text(row, fieldIndex(field)); }
    QString trimmed(int row, int field) const { return text(row, field).trimmed(); }
    QString trimmed(int row, QStringView field) const { return trimmed(row, fieldIndex(field)); }
    Decimal number(int row, int field) const { // blank is 0
        const std::string_view b = bytes(row, field);
        if (b.empty()) return {};
        const Field& f = fields_[std::size_t(field)];
        if (f.type == FieldType::Char) return charNumber(b);
        std::int64_t u = 0;
        int sc = 0;
        if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return Decimal(0, f.decimals);
        const Decimal d(u, sc);
        if (sc < f.decimals) {
            if (auto r = d.rescaled(f.decimals)) return *r;
        }
        return d;
    }
    Decimal number(int row, QStringView field) const { return number(row, fieldIndex(field)); }
    QDate date(int row, int field) const; // blank is a null date
    QDate date(int row, QStringView field) const { return date(row, fieldIndex(field)); }
    bool logical(int row, int field) const;
    bool logical(int row, QStringView field) const { return logical(row, fieldIndex(field)); }
    // The field's stored bytes, full width.
    std::string_view bytes(int row, int field) const {
        if (field < 0 || field >= fieldCount() || row < 0 || row >= rows_) return {};
        const Field& f = fields_[std::size_t(field)];
        return std::string_view(rec(row) + f.offset, std::size_t(f.width));
    }
    // Stored bytes without surrounding blanks: the key form of a text field.
    std::string_view key(int row, int field) const {
        std::string_view b = bytes(row, field);
        while (!b.empty() && (b.front() == ' ' || b.front() == '\0')) b.remove_prefix(1);
        while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
        return b;
    }
    // The value as shown in a listing: text as stored (trailing padding removed),
    // numbers with their field's decimals, dates as yyyy-MM-dd, logicals T/F.
    QString display(int row, int field) const;

    // --- setting values; false with a message when the value does not fit the field.
    // Values of different rows may be set from several threads at once, as long as no row is
    // added or removed meanwhile and no key lookup (findFirst) is built on the fields being set.
    bool setText(int row, int field, QStringView value, QString* error);
    bool setNumber(int row, int field, const Decimal& value, QString* error);
    bool setDate(int row, int field, const QDate& value, QString* error);
    bool setLogical(int row, int field, bool value, QString* error);
    // Parses `value` by the field's type (text as is, numbers, dates yyyy-MM-dd or yyyyMMdd, T/F).
    bool setFromText(int row, int field, QStringView value, QString* error);
    void setBlank(int row, int field);
    // Text given as stored bytes (GBK), e.g. copied from another table's key(); false with a
    // message when it does not fit.
    bool setBytes(int row, int field, std::string_view bytes, QString* error);
    // A number laid out once as a field stores it, for setting into many rows with setFormatted.
    std::optional<std::string> formatNumber(int field, const Decimal& value, QString* error) const;
    bool setFormatted(int row, int field, std::string_view bytes, QString* error);
    // One value into the field of every row, formatted once.
    bool setNumberAll(int field, const Decimal& value, QString* error);
    // Whether a figure reads as 0 (blank included), from its bytes alone.
    bool isZero(int row, int field) const {
        const std::string_view b = bytes(row, field);
        // Eight bytes at a time: a byte of '1'..'9' has (byte - '1') below 9. Figures are plain
        // ASCII; a word with a byte of the upper half is read byte by byte.
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
        std::size_t i = 0;
        for (; i + 8 <= b.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, b.data() + i, 8);
            if (w & kHigh) break;
            // Per byte: (c + 0x7F - '9') has its top bit when c > '9'; (c + 0x80 - '1') when c >= '1'.
            const std::uint64_t above = (w + kOnes * (0x7F - '9')) & kHigh;
            const std::uint64_t atLeast = (w + kOnes * (0x80 - '1')) & kHigh;
            if (atLeast & ~above) return false;
        }
        for (; i < b.size(); ++i) {
            if (b[i] >= '1' && b[i] <= '9') return false;
        }
        return true;
    }
    bool setText(int row, QStringView f, QStringView v, QString* e) { return setText(row, need(f, e), v, e); }
    bool setNumber(int row, QStringView f, const Decimal& v, QString* e) { return setNumber(row, need(f, e), v, e); }
    bool setDate(int row, QStringView f, const QDate& v, QString* e) { return setDate(row, need(f, e), v, e); }

    // --- whole-table operations
    // Appends the rows of `src` (those meeting `pred`, deleted ones skipped), matching
    // fields by name: fields the target lacks are dropped, fields the source lacks stay
    // empty. Nothing is appended when any value does not fit.
    bool appendFrom(const Table& src, QString* error, const RowPredicate& pred = {});
    // appendFrom, with each row it appends handed to `settle(row)` as soon as its values are in,
    // while the row is at hand: settle may change that row (and only that one: large tables are
    // copied on all cores), and the rows it returns false for are taken out again, the others
    // keeping their order. One pass where appending, then going over the rows, would take two.
    bool appendKeeping(const Table& src, QString* error, const RowSettle& settle);
    // The rows meeting `pred` (deleted ones skipped) in a new table of the same fields,
    // stably sorted ascending by the given fields.
    Table sortedBy(const std::vector<int>& fields, const RowPredicate& pred = {}) const;
    // The given rows (deleted or not), in the order given, in a new table of the same fields.
    Table picked(const std::vector<int>& rows) const;
    // One row per run of equal key values (rows taken in their present order, deleted
    // ones skipped): `sumFields` summed, every other field from the run's first row.
    std::optional<Table> totalledBy(const std::vector<int>& keyFields, const std::vector<int>& sumFields,
                                    QString* error) const;

    // --- key lookups (what index tags give): first row whose field, trimmed, equals the
    // key, trimmed and not empty. Numeric fields compare by value; dates (yyyyMMdd) and
    // logicals by their stored bytes.
    int findFirst(int field, QStringView key, bool includeDeleted = false) const;
    int findFirst(int field, const Decimal& key, bool includeDeleted = false) const;
    // The key as stored bytes (GBK), e.g. another table's key(): no conversion on the way.
    int findFirstBytes(int field, std::string_view key, bool includeDeleted = false) const;
    int findFirst(QStringView field, QStringView key) const { return findFirst(fieldIndex(field), key); }

    // Builds a copy with the same fields and no rows.
    Table emptyCopy() const;

    // --- whole records (delete mark and fields), as a journal of a table's edits keeps them
    std::string_view record(int row) const {
        if (row < 0 || row >= rows_) return {};
        return std::string_view(rec(row), std::size_t(recordLength_));
    }
    // Sets a record from such bytes; false when the row or the length is wrong.
    bool setRecord(int row, std::string_view bytes);

    // --- which rows changed, for a journal of a working table. A watched table is changed
    // from one thread only.
    // Starts watching (again): what changed before is forgotten.
    void watchChanges();
    // Rows set, marked or appended since watchChanges() or the last call, ascending;
    // `reshaped` is set when rows were removed or the table emptied meanwhile, which no
    // journal of rows can follow.
    std::vector<int> takeChanges(bool* reshaped);

private:
    friend class TableCodec;
    // Every change goes through here: rows still read in place from the file become the
    // table's own first.
    char* rec(int row) {
        data_.makeWritable();
        return data_.get() + std::size_t(row) * recordLength_;
    }
    const char* rec(int row) const { return data_.get() + std::size_t(row) * recordLength_; }
    void reserveRows(std::size_t rows);
    bool appendRows(const Table& src, QString* error, const RowPredicate& pred, const RowSettle& settle);
    // appendBlank(count) for rows whose every byte the caller lays out at once.
    int appendUnset(int count);
    int need(QStringView field, QString* error) const;
    bool checkRowField(int row, int field, QString* error) const;
    bool writeBytes(int row, int field, std::string_view value);
    static Decimal charNumber(std::string_view b);
    // The field's bytes for a number into out (the field's width); false with a message when it does not fit.
    bool layOutNumber(int field, const Decimal& value, char* out, QString* error) const;
    QString where(int field) const;
    void touched(int row, int field, bool wasBlank);
    void dropIndexes();
    // The watch's note that a row changed (rows that exist only).
    void changed(int row) {
        if (!watch_ || row < 0 || row >= rows_) return;
        char& f = watch_->flag[std::size_t(row)];
        if (!f) {
            f = 1;
            watch_->rows.push_back(row);
        }
    }
    void grew(int firstNewRow);
    void reshaped();
    bool exclusiveOrMemory(const char* what, QString* error) const;
    void releaseLock();

    struct KeyIndex {
        std::unordered_map<std::string, int> head;
        std::vector<int> next;
    };
    const KeyIndex& indexFor(int field) const;
    std::string indexKey(int row, int field) const;

    QString path_;
    OpenMode mode_ = OpenMode::Exclusive;
    std::atomic<bool> modified_{false}; // atomic: rows may be set side by side (see the setters)
    int lockFd_ = -1;
    std::vector<Field> fields_;
    int recordLength_ = 1;
    int rows_ = 0;
    std::size_t capacityRows_ = 0;
    // Record storage; large tables live in huge pages, so loading them costs few page faults
    // (store/largemem.h). A large table opened read-only may be its file's pages instead,
    // read in place (store/mappedfile.h).
    class Storage {
    public:
        Storage() = default;
        explicit Storage(std::size_t bytes);
        // The rows of a mapped file, `offset` bytes into it.
        Storage(std::unique_ptr<MappedFile> file, std::size_t offset);
        ~Storage();
        Storage(Storage&& o) noexcept : p_(o.p_), bytes_(o.bytes_), file_(o.file_) {
            o.p_ = nullptr;
            o.file_ = nullptr;
        }
        Storage& operator=(Storage&& o) noexcept;
        char* get() const { return p_; }
        // Grows a mapped buffer in place (the kernel moves page tables, not bytes); false when
        // the buffer is not mapped or the kernel refuses.
        bool grow(std::size_t bytes);
        explicit operator bool() const { return p_ != nullptr; }
        bool fileShared() const { return file_ && file_->shared(); }
        void dropResident() const {
            if (file_) file_->dropResident();
        }
        void makeWritable() {
            if (file_ && file_->shared()) file_->makePrivate();
        }
        // The first `n` bytes into `to`; a file's pages let go as they are copied.
        void moveInto(char* to, std::size_t n);

    private:
        void release();
        char* p_ = nullptr;
        std::size_t bytes_ = 0;
        MappedFile* file_ = nullptr; // owned; the rows' pages when they came from a mapped file
    };
    Storage data_;
    mutable std::unordered_map<int, KeyIndex> indexes_;
    struct Watch {
        std::vector<char> flag; // one per row, kept as long as the table
        std::vector<int> rows;
        bool reshaped = false;
    };
    std::unique_ptr<Watch> watch_;
};

// Equality of codes and names: both trimmed at both ends, equal and not empty.
bool sameCode(QStringView a, QStringView b);

} // namespace tess

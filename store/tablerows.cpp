// SPDX-License-Identifier: GPL-3.0-or-later
// Row storage: building tables, the record buffer, adding, marking and removing rows.

#include "store/table.h"

#include "store/gbk.h"
#include "store/largemem.h"
#include "store/tablebytes.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace tess {

using namespace tablebytes;

// ---------------------------------------------------------------- construction

Table::Table() = default;

// Fields are laid out one after another from offset 1, byte 0 being the deletion mark. Widths 8
// and 10 give offsets 1 and 9 and a record length of 19. Nothing is validated here; that is the
// work of checkFields().
Table::Table(const std::vector<FieldDef>& fields) {
    int offset = 1;
    for (const FieldDef& d : fields) {
        Field f;
        static_cast<FieldDef&>(f) = d;
        f.offset = offset;
        std::string name;
        gbk::encode(d.name, name);
        f.nameBytes = name;
        offset += d.width;
        fields_.push_back(std::move(f));
    }
    recordLength_ = offset;
}

Table::~Table() { releaseLock(); }

// The assignment begins with releaseLock(), so lockFd_ must start out negative in a fresh table,
// or an unrelated descriptor would be closed.
Table::Table(Table&& o) noexcept { *this = std::move(o); }

Table& Table::operator=(Table&& o) noexcept {
    if (this == &o) return *this;
    releaseLock();
    path_ = std::move(o.path_);
    mode_ = o.mode_;
    modified_ = o.modified_.load();
    lockFd_ = o.lockFd_;
    // The lock has one owner. If both tables kept the descriptor, destroying the old one would
    // close it and drop the lock this one relies on.
    o.lockFd_ = -1;
    fields_ = std::move(o.fields_);
    recordLength_ = o.recordLength_;
    rows_ = o.rows_;
    capacityRows_ = o.capacityRows_;
    data_ = std::move(o.data_);
    indexes_ = std::move(o.indexes_);
    watch_ = std::move(o.watch_);
    // The buffer has gone, so the source must claim neither rows nor room in it.
    o.rows_ = 0;
    o.capacityRows_ = 0;
    return *this;
}

void Table::releaseLock() {
    if (lockFd_ >= 0) {
        ::close(lockFd_); // closing drops the lock
        lockFd_ = -1;
    }
}

// Returns the reason why these fields cannot make a table, or an empty string when they can.
QString Table::checkFields(const std::vector<FieldDef>& fields) {
    if (fields.empty()) return QStringLiteral("表至少要有一个字段");
    // Starts at 1 for the deletion mark, as the constructor does.
    int length = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields[i];
        std::string name;
        QChar bad;
        if (f.name.isEmpty()) return QStringLiteral("第 %1 个字段没有名字").arg(i + 1);
        if (!gbk::encode(f.name, name, &bad))
            return QStringLiteral("字段名“%1”中的字符“%2”无法以 GBK 保存").arg(f.name, bad);
        // The limit is on GBK bytes, not characters: a Chinese character takes two, so five of
        // them fill a name.
        if (name.size() > 10) return QStringLiteral("字段名“%1”超过 10 个字节").arg(f.name);
        // Names differing just in case count as the same, which matches sameStructure().
        for (std::size_t j = 0; j < i; ++j) {
            if (fields[j].name.compare(f.name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("字段名“%1”重复").arg(f.name);
        }
        switch (f.type) {
        case FieldType::Char:
            if (f.width < 1 || f.width > 254 || f.decimals != 0)
                return QStringLiteral("字段“%1”的宽度无效").arg(f.name);
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            // Decimals need room for the point and one digit before it: width 5 allows 3 decimals,
            // as in 9.999, and refuses 4.
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > Decimal::kMaxScale ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return QStringLiteral("字段“%1”的宽度或小数位无效").arg(f.name);
            break;
        case FieldType::Date:
            if (f.width != 8) return QStringLiteral("日期字段“%1”的宽度必须是 8").arg(f.name);
            break;
        case FieldType::Logical:
            if (f.width != 1) return QStringLiteral("逻辑字段“%1”的宽度必须是 1").arg(f.name);
            break;
        }
        length += f.width;
    }
    // The longest length that sixteen bits can hold.
    if (length > 65535) return QStringLiteral("记录长度超过 65535 字节");
    return {};
}

std::vector<FieldDef> Table::fieldDefs() const {
    std::vector<FieldDef> out;
    out.reserve(fields_.size());
    for (const Field& f : fields_) out.push_back(static_cast<const FieldDef&>(f));
    return out;
}

Table Table::emptyCopy() const {
    Table t(fieldDefs());
    // Keep the exact stored names (their letter case) and layout.
    t.fields_ = fields_;
    t.recordLength_ = recordLength_;
    return t;
}
// ---------------------------------------------------------------- rows

Table::Storage::Storage(std::size_t bytes) : p_(static_cast<char*>(allocateLarge(bytes))), bytes_(bytes) {
    // Throwing here lets the rest of the code take it that a built Storage has its memory.
    if (!p_) throw std::bad_alloc();
}

// Takes over the file, with p_ pointing past the first offset bytes of it. Members are initialised
// in the order they are declared, so file_ must come after p_ and bytes_, which read the pointer
// that release() empties.
Table::Storage::Storage(std::unique_ptr<MappedFile> file, std::size_t offset)
    : p_(file->data() + offset), bytes_(std::size_t(file->size()) - offset), file_(file.release()) {}

Table::Storage::~Storage() { release(); }

void Table::Storage::release() {
    // With a file, p_ points into its pages and is not a block of its own, so it must not go to
    // freeLarge().
    if (file_)
        delete file_;
    else
        freeLarge(p_, bytes_);
    file_ = nullptr;
    p_ = nullptr;
}

Table::Storage& Table::Storage::operator=(Storage&& o) noexcept {
    if (this != &o) {
        release();
        p_ = o.p_;
        bytes_ = o.bytes_;
        file_ = o.file_;
        o.p_ = nullptr;
        o.file_ = nullptr;
    }
    return *this;
}

// The file counts from its own start, so the distance of p_ from there is added back to find the
// first record.
void Table::Storage::moveInto(char* to, std::size_t n) {
    if (file_)
        file_->moveOut(std::size_t(p_ - file_->data()), to, n);
    else
        std::memcpy(to, p_, n);
}

// False leaves p_ and bytes_ as they were, and reserveRows() then copies the rows out of them into
// a fresh block.
bool Table::Storage::grow(std::size_t bytes) {
    if (file_) return false; // a file's pages: the rows move to memory of their own
    void* m = growLarge(p_, bytes_, bytes);
    if (!m) return false;
    p_ = static_cast<char*>(m);
    bytes_ = bytes;
    return true;
}

// Makes room for at least this many rows without changing rows_. The buffer may move, so pointers
// from rec() must be fetched again afterwards.
void Table::reserveRows(std::size_t rows) {
    if (rows <= capacityRows_ && data_) return;
    std::size_t cap = std::max<std::size_t>(rows, 16);
    if (data_ && data_.grow(cap * std::size_t(recordLength_))) {
        capacityRows_ = cap;
        return;
    }
    Storage fresh(cap * std::size_t(recordLength_));
    // Just the rows in use are carried over, not the spare room behind them.
    if (data_ && rows_ > 0) data_.moveInto(fresh.get(), std::size_t(rows_) * std::size_t(recordLength_));
    data_ = std::move(fresh);
    capacityRows_ = cap;
}

// Names, types, widths and decimals must agree field by field. Offsets need no check of their own,
// since they follow from the widths.
bool Table::sameStructure(const Table& other) const {
    if (fields_.size() != other.fields_.size() || recordLength_ != other.recordLength_) return false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field& a = fields_[i];
        const Field& b = other.fields_[i];
        if (a.type != b.type || a.width != b.width || a.decimals != b.decimals ||
            a.name.compare(b.name, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

int Table::liveRowCount() const {
    int n = 0;
    for (int r = 0; r < rows_; ++r) n += isDeleted(r) ? 0 : 1;
    return n;
}

// The indexes stay valid, because they hold deleted rows too and the look-ups test the mark as
// they walk.
void Table::setDeleted(int row, bool deleted) {
    if (row < 0 || row >= rows_) return;
    rec(row)[0] = deleted ? '*' : ' ';
    changed(row);
    // Reading first spares a write to the shared flag when it is already set, so cores marking
    // different rows do not contend for it.
    if (!modified_.load(std::memory_order_relaxed)) modified_.store(true, std::memory_order_relaxed);
}

int Table::markWhere(const RowPredicate& pred) {
    int n = 0;
    for (int r = 0; r < rows_; ++r) {
        if (!isDeleted(r) && pred(*this, r)) {
            setDeleted(r, true);
            ++n;
        }
    }
    return n;
}

int Table::appendBlank(int count) {
    const int first = appendUnset(count);
    if (count > 0) std::memset(rec(first), ' ', std::size_t(count) * std::size_t(recordLength_));
    return first;
}

// The new rows hold whatever was in the buffer, so the caller must write every byte of them, the
// deletion mark included. Returns the first new row, or the present row count when count is not
// positive.
int Table::appendUnset(int count) {
    const int first = rows_;
    if (count <= 0) return first;
    if (std::size_t(rows_) + std::size_t(count) > capacityRows_ || !data_)
        reserveRows(std::max<std::size_t>(capacityRows_ * 2, std::size_t(rows_) + std::size_t(count)));
    // next has one entry per row, and touched() reads the entry of a row when it links a key. The
    // new rows join no chain until their keys are filled in.
    for (auto& [field, idx] : indexes_) idx.next.resize(idx.next.size() + std::size_t(count), -1);
    modified_ = true;
    rows_ += count;
    // Flagged here, before the rows are laid out on all cores: setting them then notes nothing more.
    grew(first);
    return first;
}

int Table::appendBlank() {
    if (std::size_t(rows_) + 1 > capacityRows_ || !data_)
        reserveRows(std::max<std::size_t>(capacityRows_ * 2, std::size_t(rows_) + 1));
    char* p = rec(rows_);
    std::memset(p, ' ', std::size_t(recordLength_));
    for (auto& [field, idx] : indexes_) idx.next.push_back(-1);
    modified_ = true;
    const int row = rows_++;
    // rows_ has to be raised first, as grew() flags the rows from this one up to it.
    grew(row);
    return row;
}

// Removing or renumbering rows needs the file to itself. A table without a path belongs to no file
// and is let through in either mode.
bool Table::exclusiveOrMemory(const char* what, QString* error) const {
    if (mode_ != OpenMode::Shared || path_.isEmpty()) return true;
    if (error)
        *error = QStringLiteral("文件 %1 未以独占方式打开，不能%2").arg(fileLabel(path_), QString::fromUtf8(what));
    return false;
}

// Moves the live rows down over the deleted ones in one pass, keeping their order. Row numbers
// held from before no longer fit.
bool Table::pack(QString* error) {
    if (!exclusiveOrMemory("清除删除的记录", error)) return false;
    int w = 0;
    for (int r = 0; r < rows_; ++r) {
        if (isDeleted(r)) continue;
        // w is below r here, so the two records do not overlap and memcpy will do.
        if (w != r) std::memcpy(rec(w), rec(r), std::size_t(recordLength_));
        ++w;
    }
    if (w != rows_) {
        modified_ = true;
        reshaped();
    }
    rows_ = w;
    dropIndexes();
    return true;
}

bool Table::removeRows(const std::vector<char>& which, QString* error) {
    if (!exclusiveOrMemory("清除删除的记录", error)) return false;
    // which may be shorter than the table; rows past its end are kept.
    const int n = std::min(rows_, int(which.size()));
    int r = 0;
    while (r < n && !which[std::size_t(r)]) ++r;
    // With nothing to remove, the table stays unmodified and its indexes remain in use.
    if (r == n) return true;
    int w = r;
    // Rows before the first one removed are already in place, so the copying starts there.
    for (; r < rows_; ++r) {
        if (r < n && which[std::size_t(r)]) continue;
        std::memcpy(rec(w), rec(r), std::size_t(recordLength_));
        ++w;
    }
    modified_ = true;
    rows_ = w;
    reshaped();
    dropIndexes();
    return true;
}

bool Table::zap(QString* error) {
    if (!exclusiveOrMemory("清空", error)) return false;
    if (rows_ > 0) {
        modified_ = true;
        reshaped();
    }
    // The buffer and its capacity are kept for the rows that come next.
    rows_ = 0;
    dropIndexes();
    return true;
}

// Replaces a whole record, deletion mark included, and refuses bytes that are not exactly one
// record long.
bool Table::setRecord(int row, std::string_view bytes) {
    if (row < 0 || row >= rows_ || bytes.size() != std::size_t(recordLength_)) return false;
    std::memcpy(rec(row), bytes.data(), bytes.size());
    // Any of the keys may have changed, so all indexes go and no field is compared.
    dropIndexes();
    changed(row);
    modified_ = true;
    return true;
}

// ---------------------------------------------------------------- the change watch

void Table::watchChanges() {
    // Calling this again starts afresh: changes noted but not yet taken are forgotten.
    watch_ = std::make_unique<Watch>();
    watch_->flag.assign(std::size_t(rows_), 0);
}

// New rows are changed rows; the flags keep pace with the rows, so that rows set side by side
// (appendFrom on all cores) find theirs already there.
void Table::grew(int first) {
    if (!watch_) return;
    if (watch_->flag.size() < std::size_t(rows_)) watch_->flag.resize(std::size_t(rows_), 0);
    for (int r = first; r < rows_; ++r) changed(r);
}

void Table::reshaped() {
    if (!watch_) return;
    // Once rows have moved, the row numbers noted no longer tell the whole change, so the reader
    // is told of it separately.
    watch_->reshaped = true;
}

// Hands over the changed rows in ascending order and starts a new round, so a second call straight
// after returns none.
std::vector<int> Table::takeChanges(bool* reshapedOut) {
    if (!watch_) {
        if (reshapedOut) *reshapedOut = false;
        return {};
    }
    std::vector<int> out;
    out.swap(watch_->rows);
    for (int r : out)
        if (std::size_t(r) < watch_->flag.size()) watch_->flag[std::size_t(r)] = 0;
    if (reshapedOut) *reshapedOut = watch_->reshaped;
    watch_->reshaped = false;
    // Rows a failed append took back again are no rows any more.
    std::erase_if(out, [this](int r) { return r >= rows_; });
    // Rows can be noted in mixed order, for instance when a caller marks row 7 before row 2.
    std::sort(out.begin(), out.end());
    if (watch_->flag.size() > std::size_t(rows_)) watch_->flag.resize(std::size_t(rows_));
    return out;
}

} // namespace tess

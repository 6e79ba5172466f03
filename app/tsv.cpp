// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tsv.h"

#include "store/cores.h"
#include "store/inorder.h"
#include "store/tablestream.h"
#include "store/tabletext.h"

#include <QFileInfo>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace tess::app {
namespace {

// Bytes of records read at a time by one worker: small enough to stay in its cache.
constexpr std::size_t kPieceBytes = std::size_t(256) << 10;

// Values are formatted as bytes, not a QString per cell: the table's bytes to UTF-8, numbers
// straight from their digits.
// One TSV cell: the characters that would break a line or a column are written as escapes.
void appendCell(std::string& line, std::string_view value) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char* rep;
        switch (value[i]) {
        case '\\':
            rep = "\\\\";
            break;
        case '\t':
            rep = "\\t";
            break;
        case '\n':
            rep = "\\n";
            break;
        case '\r':
            rep = "\\r";
            break;
        default:
            continue;
        }
        line.append(value.data() + from, i - from);
        line.append(rep);
        from = i + 1;
    }
    line.append(value.data() + from, value.size() - from);
}

// Escapes, in place, the value just written at [from, end) (room for twice its bytes); returns
// the new end. Multi-byte UTF-8 never holds these bytes, so a byte scan is enough. Called only for
// values that may hold one (writeDisplay tells), so most values never come here.
char* escapeInPlace(char* from, char* end) {
    int extra = 0;
    for (const char* p = from; p < end; ++p) extra += *p == '\\' || *p == '\t' || *p == '\n' || *p == '\r';
    if (extra == 0) return end;
    char* w = end + extra;
    char* const newEnd = w;
    for (const char* p = end; p-- > from;) {
        const char c = *p;
        const char e = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : 0;
        if (e) {
            *--w = e;
            *--w = '\\';
        } else {
            *--w = c;
        }
    }
    return newEnd;
}

// Room for one line of these fields, escapes and all.
std::size_t lineBytes(const std::vector<Field>& fields) {
    std::size_t n = 2;
    for (const Field& f : fields) n += 2 * std::size_t(displayBytes(f)) + 1;
    return n;
}

// Appends the lines of `count` records laid out one after another at `records`, `rl` bytes each;
// returns how many were appended: fewer when a record holds a field with no value of its type.
std::size_t formatRecords(const std::vector<Field>& fields, const char* records, std::size_t count, std::size_t rl,
                          std::size_t lineMax, std::string& out, std::size_t& used) {
    const Field* const fb = fields.data();
    const Field* const fe = fb + fields.size();
    for (std::size_t r = 0; r < count; ++r) {
        const char* rec = records + r * rl;
        if (out.size() < used + lineMax) out.resize(std::max(out.size() * 2, used + lineMax));
        char* const start = out.data() + used;
        char* o = start;
        if (rec[0] == '*') *o++ = '*';
        for (const Field* f = fb; f != fe; ++f) {
            if (f != fb) *o++ = '\t';
            char* value = o;
            bool special;
            char* end = writeDisplay(*f, rec + f->offset, value, &special);
            if (!end) return r;
            o = special ? escapeInPlace(value, end) : end;
        }
        *o++ = '\n';
        used += std::size_t(o - start);
    }
    return count;
}

bool put(const char* bytes, std::size_t n) { return std::fwrite(bytes, 1, n, stdout) == n; }
bool put(const std::string& bytes) { return put(bytes.data(), bytes.size()); }

// Formatted lines: the buffer is only ever grown (growing fills it), and `len` of it is used.
struct Lines {
    std::string bytes;
    std::size_t len = 0;
};

bool putHead(const std::vector<Field>& fields) {
    std::string head;
    bool first = true;
    for (const Field& f : fields) {
        if (!first) head.push_back('\t');
        first = false;
        const QByteArray name = f.name.toUtf8();
        appendCell(head, std::string_view(name.constData(), std::size_t(name.size())));
    }
    head.push_back('\n');
    return put(head);
}

} // namespace

bool printTable(const Table& table) {
    bool ok = putHead(table.fields());

    // Slices of rows formatted side by side, written in order. Written buffers are used again,
    // so their memory is touched once rather than once per slice.
    constexpr int kSlice = 4096;
    const int rows = table.rowCount();
    const std::size_t slices = std::size_t((rows + kSlice - 1) / kSlice);
    const std::size_t lineMax = lineBytes(table.fields());
    std::mutex spareLock;
    std::vector<Lines> spare;
    if (ok && rows > 0) {
        // Rows lie one after another in the file's own layout, as a record points to them.
        const char* const records = table.bytes(0, 0).data() - table.fields().front().offset;
        const std::size_t rl = std::size_t(table.recordLength());
        runInOrder<Lines>(
            slices, usableCores(),
            [&](std::size_t i, Lines& out) {
                {
                    std::lock_guard lock(spareLock);
                    if (!spare.empty()) {
                        out = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                const int from = int(i) * kSlice;
                const int to = std::min(rows, from + kSlice);
                std::size_t used = 0;
                // A table in memory holds only sound values (they are checked when it is read and
                // when set), so no record is refused here.
                formatRecords(table.fields(), records + std::size_t(from) * rl, std::size_t(to - from), rl, lineMax,
                              out.bytes, used);
                out.len = used;
                return true;
            },
            [&](std::size_t, Lines& out) {
                ok = put(out.bytes.data(), out.len);
                std::lock_guard lock(spareLock);
                spare.push_back(std::move(out));
                return ok;
            });
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
    return ok;
}

PrintOutcome printTableFile(const QString& path, QString* error) {
    auto stream = TableStream::open(path);
    if (!stream) {
        // Not plainly sound: read whole, so the message is the one every reader gives.
        const auto table = Table::open(path, OpenMode::ReadOnly, error);
        if (!table) return PrintOutcome::Unreadable;
        return printTable(*table) ? PrintOutcome::Printed : PrintOutcome::OutputFailed;
    }
    const std::vector<Field>& fields = stream->fields();
    if (!putHead(fields)) return PrintOutcome::OutputFailed;

    // Pieces of records read and formatted side by side, each worker reading its next piece while
    // the others format theirs, written in order. Pieces are small, so memory stays a few
    // buffers per core however large the table.
    struct Piece {
        std::string in;
        Lines out;
        bool bad = false; // formatting stopped at a record holding no value of its field's type
        bool unread = false;
    };
    const std::size_t rl = std::size_t(stream->recordLength());
    const std::size_t pieceRows = std::max<std::size_t>(1, kPieceBytes / rl);
    const std::size_t rows = stream->rowCount();
    const std::size_t pieces = (rows + pieceRows - 1) / pieceRows;
    const std::size_t lineMax = lineBytes(fields);
    std::mutex spareLock;
    std::vector<Piece> spare;
    bool written = true, damaged = false;
    runInOrder<Piece>(
        pieces, usableCores(),
        [&](std::size_t i, Piece& p) {
            {
                std::lock_guard lock(spareLock);
                if (!spare.empty()) {
                    p = std::move(spare.back());
                    spare.pop_back();
                }
            }
            p.bad = p.unread = false;
            const std::size_t from = i * pieceRows;
            const std::size_t n = std::min(rows, from + pieceRows) - from;
            p.in.resize(n * rl);
            std::size_t used = 0;
            if (!stream->read(from, n, p.in.data())) {
                p.unread = true;
            } else {
                p.bad = formatRecords(fields, p.in.data(), n, rl, lineMax, p.out.bytes, used) < n;
            }
            p.out.len = used;
            return true;
        },
        [&](std::size_t, Piece& p) {
            // The lines before a damaged record go out, as far as a reader would have got.
            written = put(p.out.bytes.data(), p.out.len);
            damaged = p.bad || p.unread;
            std::lock_guard lock(spareLock);
            spare.push_back(std::move(p));
            return written && !damaged;
        });
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) written = false;
    if (damaged) {
        // Reading it whole names the damage as every reader does.
        QString why;
        if (!Table::open(path, OpenMode::ReadOnly, &why)) {
            if (error) *error = why;
            return PrintOutcome::Unreadable;
        }
        if (error) *error = QStringLiteral("文件 %1：无法读取记录：文件在读取时被改动").arg(QFileInfo(path).fileName());
        return PrintOutcome::Unreadable;
    }
    return written ? PrintOutcome::Printed : PrintOutcome::OutputFailed;
}

} // namespace tess::app

#include "app/tsv.h"

#include "store/cores.h"
#include "store/inorder.h"
#include "store/tabletext.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace tess::app {
namespace {

// Values are formatted as bytes, not a QString per cell: the table's bytes to UTF-8, numbers
// straight from their digits.
// One TSV cell: the characters that would break a line or a column are written as escapes.
void appendCell(std::string& line, std::string_view value) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char* rep;
        switch (value[i]) {
        case '\\': rep = "\\\\"; break;
        case '\t': rep = "\\t"; break;
        case '\n': rep = "\\n"; break;
        case '\r': rep = "\\r"; break;
        default: continue;
        }
        line.append(value.data() + from, i - from);
        line.append(rep);
        from = i + 1;
    }
    line.append(value.data() + from, value.size() - from);
}

// Escapes, in place, the value just written at [from, end) (room for twice its bytes);
// returns the new end. Multi-byte UTF-8 never holds these bytes, so a byte scan is enough.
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

// The lines of rows [from, to), as bytes.
void formatRows(const Table& t, int from, int to, std::string& out) {
    std::size_t rowMax = 2;
    for (const Field& f : t.fields()) rowMax += 2 * std::size_t(displayBytes(f)) + 1;
    // Room for a whole row at a time; what is not used is cut off at the end.
    std::size_t used = out.size();
    for (int r = from; r < to; ++r) {
        if (out.size() < used + rowMax) out.resize(std::max(out.size() * 2, used + rowMax));
        char* const start = out.data() + used;
        char* o = start;
        if (t.isDeleted(r)) *o++ = '*';
        for (int f = 0; f < t.fieldCount(); ++f) {
            if (f) *o++ = '\t';
            char* value = o;
            o = escapeInPlace(value, writeDisplay(t, r, f, value));
        }
        *o++ = '\n';
        used += std::size_t(o - start);
    }
    out.resize(used);
}

bool put(const std::string& bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size(); }

} // namespace

bool printTable(const Table& table) {
    std::string head;
    for (int f = 0; f < table.fieldCount(); ++f) {
        if (f) head.push_back('\t');
        const QByteArray name = table.fields()[std::size_t(f)].name.toUtf8();
        appendCell(head, std::string_view(name.constData(), std::size_t(name.size())));
    }
    head.push_back('\n');
    bool ok = put(head);

    // Slices of rows formatted side by side, written in order. Written buffers are used again,
    // so their memory is touched once rather than once per slice.
    constexpr int kSlice = 4096;
    const int rows = table.rowCount();
    const std::size_t slices = std::size_t((rows + kSlice - 1) / kSlice);
    std::mutex spareLock;
    std::vector<std::string> spare;
    if (ok)
        runInOrder<std::string>(
            slices, usableCores(),
            [&](std::size_t i, std::string& out) {
                {
                    std::lock_guard lock(spareLock);
                    if (!spare.empty()) {
                        out = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                out.clear();
                const int from = int(i) * kSlice;
                formatRows(table, from, std::min(rows, from + kSlice), out);
                return true;
            },
            [&](std::size_t, std::string& out) {
                ok = put(out);
                std::lock_guard lock(spareLock);
                spare.push_back(std::move(out));
                return ok;
            });
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
    return ok;
}

} // namespace tess::app

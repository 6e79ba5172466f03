// tessaline dump FILE: a table as UTF-8 TSV, for diffs, scripts and eyes.

#include "app/commands.h"
#include "store/cores.h"
#include "store/table.h"
#include "store/tabletext.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tess::app {
namespace {

constexpr const char* kUsage = "dump FILE";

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

// The lines of rows [from, to), as bytes.
void formatRows(const Table& t, int from, int to, std::string& out) {
    std::string value;
    for (int r = from; r < to; ++r) {
        if (t.isDeleted(r)) out.push_back('*');
        for (int f = 0; f < t.fieldCount(); ++f) {
            if (f) out.push_back('\t');
            value.clear();
            appendDisplay(t, r, f, value);
            appendCell(out, value);
        }
        out.push_back('\n');
    }
}

bool put(const std::string& bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size(); }

int runDump(const Invocation& inv) {
    if (inv.args.size() != 1 || inv.args.front().isEmpty()) return usageError(QString::fromUtf8(kUsage));
    QString error;
    const auto table = Table::open(inv.args.front(), OpenMode::ReadOnly, &error);
    if (!table) {
        err(error);
        return 1;
    }
    std::string head;
    for (int f = 0; f < table->fieldCount(); ++f) {
        if (f) head.push_back('\t');
        const QByteArray name = table->fields()[std::size_t(f)].name.toUtf8();
        appendCell(head, std::string_view(name.constData(), std::size_t(name.size())));
    }
    head.push_back('\n');
    bool ok = put(head);

    // Slices of rows formatted side by side, a round of one slice per core at a time, written
    // in order.
    constexpr int kSlice = 8192;
    const int threads = usableCores();
    std::vector<std::string> bufs(static_cast<std::size_t>(threads));
    for (int start = 0; ok && start < table->rowCount(); start += kSlice * threads) {
        std::vector<std::thread> running;
        for (std::string& b : bufs) b.clear();
        for (int k = 0; k < threads; ++k) {
            const int from = start + k * kSlice, to = std::min(table->rowCount(), from + kSlice);
            if (from >= to) break;
            if (k + 1 == threads || to == table->rowCount()) formatRows(*table, from, to, bufs[std::size_t(k)]);
            else running.emplace_back([&, k, from, to] { formatRows(*table, from, to, bufs[std::size_t(k)]); });
        }
        for (std::thread& th : running) th.join();
        for (const std::string& b : bufs)
            if (ok && !b.empty()) ok = put(b);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
    if (!ok) {
        err(QStringLiteral("输出失败"));
        return 1;
    }
    return 0;
}

const Registration reg{"dump", kUsage, runDump};

} // namespace
} // namespace tess::app

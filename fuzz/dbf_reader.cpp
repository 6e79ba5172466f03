// SPDX-License-Identifier: GPL-3.0-or-later
// The dBase reader and `check`'s verifier on any bytes: open, read every value, look a key up,
// write back and read again. Neither may crash, hang or read outside what it was given. The
// piecewise reader dump uses must take no file the reader refuses (but for a damaged value, which
// it refuses where it stands) and show every value as the reader does.

#include "store/table.h"
#include "store/tablestream.h"
#include "store/tabletext.h"
#include "store/verify.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// In memory: the writer flushes every file to disk, which would be most of each run.
QString scratch(const char* what) {
    return QStringLiteral("/dev/shm/tess-fuzz-%1-%2.dbf").arg(::getpid()).arg(QString::fromLatin1(what));
}

void readAll(const tess::Table& t) {
    for (int r = 0; r < t.rowCount() && r < 64; ++r) {
        (void)t.isDeleted(r);
        for (int f = 0; f < t.fieldCount(); ++f) {
            (void)t.display(r, f);
            (void)t.number(r, f);
            (void)t.date(r, f);
            (void)t.logical(r, f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString in = scratch("in"), out = scratch("out");
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const bool sane = tess::verify::table(in).isEmpty();
    QString error;
    auto t = tess::Table::open(in, tess::OpenMode::ReadOnly, &error);
    // `check` passes exactly what the reader opens.
    if (sane != t.has_value()) std::abort();
    if (auto s = tess::TableStream::open(in)) {
        const std::size_t rl = std::size_t(s->recordLength());
        const std::size_t rows = std::min<std::size_t>(s->rowCount(), 64);
        std::string records(rows * rl, '\0');
        if (!s->read(0, rows, records.data())) std::abort();
        bool refused = false;
        for (std::size_t r = 0; r < rows && !refused; ++r) {
            for (int f = 0; f < int(s->fields().size()) && !refused; ++f) {
                std::string v(std::size_t(2 * tess::displayBytes(s->fields()[std::size_t(f)]) + 16), '\0');
                const char* end =
                    tess::writeDisplay(s->fields()[std::size_t(f)],
                                       records.data() + r * rl + s->fields()[std::size_t(f)].offset, v.data());
                refused = !end;
                if (end && t && QByteArray(v.data(), int(end - v.data())) != t->display(int(r), f).toUtf8())
                    std::abort();
            }
        }
        // A refused value is the only reason the reader may refuse what the stream took.
        if (!t && !refused && rows == s->rowCount()) std::abort();
        if (t && refused) std::abort();
    }
    if (!t) return 0;
    readAll(*t);
    if (t->fieldCount() > 0 && t->rowCount() > 0) {
        (void)t->findFirst(0, t->trimmed(0, 0));
        (void)t->findFirstBytes(0, t->key(t->rowCount() - 1, 0));
    }
    // What we read, we can write and read back the same.
    if (t->saveAs(out, &error)) {
        auto back = tess::Table::open(out, tess::OpenMode::ReadOnly, &error);
        if (!back || back->rowCount() != t->rowCount() || back->fieldCount() != t->fieldCount()) std::abort();
        readAll(*back);
    }
    return 0;
}

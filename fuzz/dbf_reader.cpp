// The dBase reader and `check`'s verifier on any bytes: open, read every value, look a key up,
// write back and read again. Neither may crash, hang or read outside what it was given.

#include "store/table.h"
#include "store/verify.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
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
    (void)tess::verify::table(in);
    QString error;
    auto t = tess::Table::open(in, tess::OpenMode::ReadOnly, &error);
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

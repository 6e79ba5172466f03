// SPDX-License-Identifier: GPL-3.0-or-later
// The worksheet readers of the code import on any bytes: .xlsx (zip and XML) and legacy .xls,
// one target each (TESS_SHEET_KIND 1 and 2), so each corpus stays in its own format.

#include "platform/sheet/reader.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In memory: the readers take a path.
    static const QString path = QStringLiteral("/dev/shm/tess-fuzz-%1-sheet").arg(::getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QString error;
#if TESS_SHEET_KIND == 1
    const auto rows = tess::sheet::readXlsx(path, &error);
#else
    const auto rows = tess::sheet::readXls(path, &error);
#endif
    if (!rows && error.isEmpty()) std::abort(); // a refusal always says why
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/verify.h"

#include "store/catalogue.h"
#include "store/files.h"
#include "store/tablecheck.h"
#include "store/tableheader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tess::verify {

namespace {

// Faults of one field are counted past this many, so a wrecked year file gives a page, not a book.
constexpr int kShownPerField = 5;
// Records are read this many bytes at a time, whatever the file's size.
constexpr std::size_t kPieceBytes = std::size_t(4) << 20;

} // namespace

// The rules are the readers' own (store/tableheader.h, store/tablecheck.h, catalogue::keyFault):
// what a reader refuses is a fault here, and nothing else is.
QStringList table(const QString& path, QStringList* notes) {
    const QString label = QDir::toNativeSeparators(path);
    const QString name = QFileInfo(path).fileName();
    QStringList faults;
    // Both arguments go into one arg() call, so a percent sign followed by a digit in the path is
    // not taken for a placeholder when the reason is filled in.
    auto fault = [&](const QString& why) { faults << QStringLiteral("文件 %1：%2").arg(label, why); };
    // As the reader: never through a link.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // O_NOFOLLOW makes open() fail with ELOOP when the last part of the path is a link, hence the
    // message of its own.
    if (fd < 0) {
        fault(errno == ELOOP ? QStringLiteral("是一个链接，不能作为表打开")
                             : QStringLiteral("无法打开：%1").arg(systemErrorText(errno)));
        return faults;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fault(QStringLiteral("无法读取：%1").arg(systemErrorText(errno)));
        return faults;
    }
    // The type is asked of the open descriptor, so it belongs to the very file read below. A FIFO
    // gets this far because O_NONBLOCK keeps open() from waiting for a writer.
    if (!S_ISREG(st.st_mode)) {
        fault(QStringLiteral("不是普通文件，不能作为表打开"));
        return faults;
    }
    const auto readAt = [fd](void* buf, std::size_t n, std::uint64_t at) { return readAllAt(fd, buf, n, at); };
    QString why;
    // Without a header neither the fields nor the records can be located, so its fault is the only
    // one reported.
    const auto header = tableheader::read(readAt, std::uint64_t(st.st_size), &why);
    if (!header) {
        fault(why);
        return faults;
    }
    // A key fault leaves out the layout note but not the check of the values below, which needs
    // only the header.
    if (const QString key = catalogue::keyFaultReason(name, header->fields); !key.isEmpty())
        fault(key);
    else if (const QString note = catalogue::layoutNote(name, header->fields); notes && !note.isEmpty())
        *notes << note;

    // These point into header->fields, so the header must stay alive and its fields unmoved until
    // the last message is made.
    std::vector<const Field*> checked;
    for (const Field& f : header->fields)
        if (tablecheck::checked(f)) checked.push_back(&f);
    if (checked.empty()) return faults;
    const std::size_t rl = std::size_t(header->recordLength);
    // Whole records only, so no value straddles two pieces: with records of 100 bytes a piece
    // holds 41943 of them. The lower bound of one keeps the loop moving when a single record is
    // longer than a piece.
    const std::size_t perPiece = std::max<std::size_t>(1, kPieceBytes / rl);
    std::string piece(std::min<std::size_t>(perPiece, header->rows) * rl, '\0');
    std::vector<int> bad(checked.size(), 0);
    for (std::size_t first = 0; first < header->rows; first += perPiece) {
        const std::size_t n = std::min<std::size_t>(perPiece, header->rows - first);
        if (!readAt(piece.data(), n * rl, std::uint64_t(header->headerLength) + first * rl)) {
            fault(QStringLiteral("无法读取记录：%1").arg(systemErrorText(errno)));
            return faults;
        }
        for (std::size_t r = 0; r < n; ++r) {
            const char* rec = piece.data() + r * rl;
            for (std::size_t i = 0; i < checked.size(); ++i) {
                const char* p = rec + checked[i]->offset;
                // The count rises for every bad value, also for those no longer shown: with 8 bad
                // values in a field, five get a line and the summary after the loop speaks of 3
                // more.
                if (!tablecheck::readable(*checked[i], p) && ++bad[i] <= kShownPerField)
                    fault(tablecheck::valueFault(first + r, *checked[i], p));
            }
        }
    }
    for (std::size_t i = 0; i < checked.size(); ++i) {
        if (bad[i] > kShownPerField)
            fault(QStringLiteral("字段“%1”另有 %2 个值无效").arg(checked[i]->name).arg(bad[i] - kShownPerField));
    }
    return faults;
}

QStringList tablesOf(const AppDir& dir, QStringList* notes) {
    QStringList faults;
    for (const QString& folder : {dir.root(), dir.data()}) {
        const QDir d(folder);
        // QDir::System lists broken links and special files as well, so a .dbf of that kind is
        // reported by table() and not passed over. Subfolders are not entered, and a folder that
        // does not exist adds no faults.
        for (const QString& name : d.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive)) continue;
            faults << table(d.filePath(name), notes);
        }
    }
    return faults;
}

} // namespace tess::verify

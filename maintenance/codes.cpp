// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/codes.h"

#include "maintenance/tablefile.h"
#include "platform/sheet/reader.h"
#include "platform/sheet/workbook.h"
#include "store/digits.h"
#include "store/ownfiles.h"
#include "store/snapshots.h"
#include "store/tablestream.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace tess::maintenance {

QString defaultExportName() { return QStringLiteral("CLBHKU.xlsx"); }

QString workbookName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0) return path;
    // The old program's type: the same name with the workbook's extension, in the same case.
    if (suffix.compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0)
        return path + (suffix == QStringLiteral("XLS") ? QStringLiteral("X") : QStringLiteral("x"));
    return path + QStringLiteral(".xlsx");
}

QString exportCodes(const Table& codes, const QString& path, Messages& messages) {
    // A name that is one of the folder's own files is refused as asked, not put beside it
    // under the workbook's extension.
    if (const QString own = ownFileRefusal(path); !own.isEmpty()) {
        messages.show(own, BoxKind::Notice);
        return {};
    }
    const QString target = workbookName(path);
    const auto& fields = codes.fields();
    sheet::SheetPlan plan;
    plan.name = QStringLiteral("kmdmku");
    for (int c = 0; c < int(fields.size()); ++c)
        plan.columns.push_back(
            {c, {0, fields[std::size_t(c)].type == FieldType::Char ? sheet::Style::Text : sheet::Style::General}});
    constexpr int kRowsPerPiece = 2048;
    plan.pieces = std::max(1, (codes.rowCount() + kRowsPerPiece - 1) / kRowsPerPiece);
    plan.write = [&](int piece, sheet::SheetXml& x) {
        const auto style = [&](int c) {
            return fields[std::size_t(c)].type == FieldType::Char ? sheet::Style::Text : sheet::Style::General;
        };
        if (piece == 0) {
            x.beginRow(0);
            for (int c = 0; c < int(fields.size()); ++c) {
                const QByteArray name = fields[std::size_t(c)].name.toUtf8();
                x.text(c, std::string_view(name.constData(), std::size_t(name.size())), style(c));
            }
        }
        const int to = std::min(codes.rowCount(), (piece + 1) * kRowsPerPiece);
        for (int r = piece * kRowsPerPiece; r < to; ++r) {
            x.beginRow(r + 1);
            for (int c = 0; c < int(fields.size()); ++c) {
                switch (fields[std::size_t(c)].type) {
                case FieldType::Char: {
                    // As text(): trailing padding removed.
                    std::string_view b = codes.bytes(r, c);
                    while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
                    x.gbkText(c, b, style(c));
                    break;
                }
                case FieldType::Numeric:
                case FieldType::Float:
                    x.number(c, codes.number(r, c));
                    break;
                case FieldType::Date:
                    x.date(c, codes.date(r, c));
                    break;
                case FieldType::Logical:
                    x.logical(c, codes.logical(r, c));
                    break;
                }
            }
        }
    };
    QString e;
    if (!sheet::writeWorkbook(target, {plan}, {}, nullptr, &e)) {
        messages.show(e, BoxKind::Notice);
        return {};
    }
    messages.show(QStringLiteral("导出成功,文件名为:") + target, BoxKind::Notice);
    return target;
}

namespace {

bool whollyEmpty(const QStringList& cells) {
    for (const QString& c : cells)
        if (!c.trimmed().isEmpty()) return false;
    return true;
}

// The heading row the export writes: the field names, in table order.
bool isOwnHeading(const Table& codes, const QStringList& cells) {
    const auto& fields = codes.fields();
    if (cells.isEmpty() || cells.size() > qsizetype(fields.size())) return false;
    for (qsizetype c = 0; c < cells.size(); ++c)
        if (cells[c].trimmed().compare(fields[std::size_t(c)].name, Qt::CaseInsensitive) != 0) return false;
    return true;
}

bool isCode(const QString& text) { return allDigits(text.trimmed()); }

} // namespace

namespace {

// The import itself: the rows are written into a new table file beside `codes`' own as they are
// read, a batch at a time (after `codes`' rows unless the table is cleared), so a sheet of any
// length costs little memory; the file replaces the table's only once every row fitted and the
// snapshot is kept. `codes` itself is not changed.
ImportResult importInto(const AppDir& dir, const Table& codes, const QString& path, const ImportOptions& options,
                        Messages& messages) {
    if (!QFileInfo(path).isFile()) {
        messages.show(path + QStringLiteral("文件不存在!!!"), BoxKind::Notice);
        return ImportResult::Missing;
    }
    // Emptying a table needs it for exclusive use, as Table::zap() does.
    if (options.clear && codes.mode() == OpenMode::Shared) {
        messages.show(QStringLiteral("文件 %1 未以独占方式打开，不能清空").arg(QFileInfo(codes.path()).fileName()),
                      BoxKind::Notice);
        return ImportResult::Failed;
    }
    QString e;
    TableFileWriter out;
    if (!out.begin(codes, codes.path(), &e) || (!options.clear && !out.append(codes, &e))) {
        messages.show(e, BoxKind::Notice);
        return ImportResult::Failed;
    }
    constexpr int kBatch = 4096; // rows built before they are written
    Table batch = codes.emptyCopy();
    batch.reserve(kBatch);
    const int fieldCount = batch.fieldCount();
    bool first = true;
    int withCode = 0;
    QString refusal, failure;
    const bool read = sheet::readFirstSheet(
        path,
        [&](int number, QStringList& cells) {
            if (whollyEmpty(cells)) return true;
            const bool wasFirst = std::exchange(first, false);
            // The export's own heading is known whatever the user said of it; a heading of
            // other words goes when the user says it is still there, but never a row that
            // starts with a code.
            if (wasFirst && (isOwnHeading(batch, cells) || (options.skipFirstRow && !isCode(cells[0])))) return true;
            const int r = batch.appendBlank();
            for (int c = 0; c < fieldCount && c < int(cells.size()); ++c) {
                if (cells[c].isEmpty()) continue;
                if (!batch.setFromText(r, c, cells[c], &e)) {
                    refusal = QStringLiteral("第 %1 行第 %2 列：").arg(number).arg(c + 1) + e;
                    return false;
                }
            }
            if (!cells[0].trimmed().isEmpty()) ++withCode;
            if (batch.rowCount() < kBatch) return true;
            if (!out.append(batch, &failure) || !batch.zap(&failure)) return false;
            return true;
        },
        &e);
    if (read && refusal.isEmpty() && failure.isEmpty()) out.append(batch, &failure);
    if (!failure.isEmpty()) {
        messages.show(failure, BoxKind::Notice);
        return ImportResult::Failed;
    }
    if (!read || !refusal.isEmpty()) {
        messages.show((read ? refusal : e) + QStringLiteral("，材料编号库未改动"), BoxKind::Notice);
        return read ? ImportResult::Refused : ImportResult::Unreadable;
    }
    // Nothing to take: the table stays as it was, cleared or not.
    if (withCode == 0) {
        messages.show(path + QStringLiteral("文件中没有可导入的材料编号!!!"), BoxKind::Notice);
        return ImportResult::Refused;
    }

    // Adding rows changes the table as well: either way the import can be taken back.
    const bool kept = options.clear ? snapshotTable(dir, codes, QStringLiteral("import-codes"),
                                                    QStringLiteral("导入材料库（清除原有数据）"), messages)
                                    : snapshotTable(dir, codes, QStringLiteral("append-codes"),
                                                    QStringLiteral("导入材料库（追加到原有数据）"), messages);
    if (!kept) return ImportResult::Failed;
    if (!out.finish(&e) || !out.commit(&e)) {
        messages.show(e, BoxKind::Notice);
        return ImportResult::Failed;
    }
    messages.show(QStringLiteral("材料编号数据导入成功:"), BoxKind::Notice);
    return ImportResult::Imported;
}

} // namespace

ImportResult importCodes(const AppDir& dir, Table& codes, const QString& path, const ImportOptions& options,
                         Messages& messages) {
    const ImportResult r = importInto(dir, codes, path, options, messages);
    if (r != ImportResult::Imported) return r;
    // The table as its file now is, held as it was.
    QString e;
    auto now = Table::open(codes.path(), codes.mode(), &e);
    if (!now) {
        messages.show(e, BoxKind::Notice);
        return ImportResult::Failed;
    }
    codes = std::move(*now);
    return r;
}

ImportResult importCodes(const AppDir& dir, const QString& tablePath, const QString& path, const ImportOptions& options,
                         Messages& messages, int* rows) {
    // Held for exclusive use while the import runs, as the screen holds it; its rows are read in
    // place, so a table that is cleared costs no memory for them.
    const int lock = ::open(QFile::encodeName(tablePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        messages.show(QStringLiteral("文件 %1：正在被使用，无法独占打开").arg(QFileInfo(tablePath).fileName()),
                      BoxKind::Notice);
        return ImportResult::Failed;
    }
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lock};
    QString e;
    auto codes = Table::openInPlace(tablePath, &e);
    if (!codes) {
        messages.show(e, BoxKind::Notice);
        return ImportResult::Failed;
    }
    const ImportResult r = importInto(dir, *codes, path, options, messages);
    if (r == ImportResult::Imported && rows) {
        const auto written = TableStream::open(tablePath);
        *rows = written ? int(written->rowCount()) : 0;
    }
    return r;
}

bool clearCodes(const AppDir& dir, Table& codes, Messages& messages) {
    // Without a snapshot nothing is cleared.
    if (!snapshotTable(dir, codes, QStringLiteral("import-codes"), QStringLiteral("清除材料编号库"), messages))
        return false;
    QString e;
    if (!codes.zap(&e) || !codes.save(&e)) {
        messages.show(e, BoxKind::Notice);
        return false;
    }
    return true;
}

} // namespace tess::maintenance

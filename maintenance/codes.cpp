// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/codes.h"

#include "maintenance/tablefile.h"
#include "platform/sheet/reader.h"
#include "platform/sheet/workbook.h"
#include "store/snapshots.h"

#include <QFileInfo>

#include <algorithm>

namespace tess::maintenance {

QString defaultExportName() { return QStringLiteral("CLBHKU.xlsx"); }

QString exportCodes(const Table& codes, const QString& path, Messages& messages) {
    QString target = path;
    if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".xlsx");
    const auto& fields = codes.fields();
    sheet::SheetPlan plan;
    plan.name = QStringLiteral("kmdmku");
    for (int c = 0; c < int(fields.size()); ++c)
        if (fields[std::size_t(c)].type == FieldType::Char) plan.columns.push_back({c, {0, sheet::Style::Text}});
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
                case FieldType::Float: x.number(c, codes.number(r, c)); break;
                case FieldType::Date: x.date(c, codes.date(r, c)); break;
                case FieldType::Logical: x.logical(c, codes.logical(r, c)); break;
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

ImportResult importCodes(const AppDir& dir, Table& codes, const QString& path, const ImportOptions& options,
                         Messages& messages) {
    if (!QFileInfo(path).isFile()) {
        messages.show(path + QStringLiteral("文件不存在!!!"), BoxKind::Notice);
        return ImportResult::Missing;
    }
    QString e;
    const auto rows = sheet::readFirstSheet(path, &e);
    if (!rows) {
        messages.show(e + QStringLiteral("，材料编号库未改动"), BoxKind::Notice);
        return ImportResult::Unreadable;
    }

    // The rows are built aside; the table changes only once all of them fit.
    Table next = codes.emptyCopy();
    const int fieldCount = next.fieldCount();
    for (std::size_t i = options.skipFirstRow ? 1 : 0; i < rows->size(); ++i) {
        const QStringList& cells = (*rows)[i];
        bool empty = true;
        for (const QString& c : cells) empty = empty && c.trimmed().isEmpty();
        if (empty) continue;
        const int r = next.appendBlank();
        for (int c = 0; c < fieldCount && c < int(cells.size()); ++c) {
            if (cells[c].isEmpty()) continue;
            if (!next.setFromText(r, c, cells[c], &e)) {
                messages.show(QStringLiteral("第 %1 行第 %2 列：").arg(i + 1).arg(c + 1) + e +
                                  QStringLiteral("，材料编号库未改动"),
                              BoxKind::Notice);
                return ImportResult::Refused;
            }
        }
    }

    // Adding rows changes the table as well: either way the import can be taken back.
    const bool kept = options.clear ? snapshotTable(dir, codes, QStringLiteral("import-codes"),
                                                    QStringLiteral("导入材料库（清除原有数据）"), messages)
                                    : snapshotTable(dir, codes, QStringLiteral("append-codes"),
                                                    QStringLiteral("导入材料库（追加到原有数据）"), messages);
    if (!kept) return ImportResult::Failed;
    if ((options.clear && !codes.zap(&e)) || !codes.appendFrom(next, &e) || !codes.save(&e)) {
        messages.show(e, BoxKind::Notice);
        return ImportResult::Failed;
    }
    messages.show(QStringLiteral("材料编号数据导入成功:"), BoxKind::Notice);
    return ImportResult::Imported;
}

bool clearCodes(const AppDir& dir, Table& codes, Messages& messages) {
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

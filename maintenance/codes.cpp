#include "maintenance/codes.h"

#include "maintenance/tablefile.h"
#include "platform/sheet/reader.h"
#include "platform/sheet/workbook.h"
#include "store/snapshots.h"

#include <QFileInfo>

namespace tess::maintenance {

QString defaultExportName() { return QStringLiteral("CLBHKU.xlsx"); }

QString exportCodes(const Table& codes, const QString& path, Messages& messages) {
    QString target = path;
    if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".xlsx");
    sheet::Workbook wb(target);
    if (!wb.isOpen() || !wb.addSheet(QStringLiteral("kmdmku"))) {
        messages.show(QStringLiteral("无法写入文件 ") + target, BoxKind::Notice);
        return {};
    }
    const auto& fields = codes.fields();
    for (int c = 0; c < int(fields.size()); ++c) {
        if (fields[std::size_t(c)].type == FieldType::Char) wb.setTextColumn(c);
        wb.writeText(0, c, fields[std::size_t(c)].name);
    }
    for (int r = 0; r < codes.rowCount(); ++r) {
        for (int c = 0; c < int(fields.size()); ++c) {
            switch (fields[std::size_t(c)].type) {
            case FieldType::Char:
                wb.writeText(r + 1, c, codes.text(r, c));
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                wb.writeNumber(r + 1, c, codes.number(r, c).toDouble());
                break;
            case FieldType::Date:
                if (codes.date(r, c).isValid()) wb.writeDate(r + 1, c, codes.date(r, c));
                break;
            case FieldType::Logical:
                wb.writeLogical(r + 1, c, codes.logical(r, c));
                break;
            }
        }
    }
    QString e;
    if (!wb.close(&e)) {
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

    if (options.clear && !snapshotTable(dir, codes, QStringLiteral("import-codes"),
                                        QStringLiteral("导入材料库（清除原有数据）"), messages))
        return ImportResult::Failed;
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/required.h"

#include "store/table.h"

#include <QFileInfo>

namespace tess {

// Checks that a table has the fields a caller needs and words the message naming the file and the
// missing field.
QString missingFieldText(const Table& table, QStringView name) {
    const QString file = table.path().isEmpty() ? QStringLiteral("（内存表）") : QFileInfo(table.path()).fileName();
    return QStringLiteral("文件 %1 缺少字段“%2”").arg(file, name.toString());
}

QString missingField(const Table& table, std::initializer_list<QStringView> names) {
    for (const QStringView n : names) {
        // Stops at the first absent name in the caller's order; an empty result means every field
        // was found.
        if (table.fieldIndex(n) < 0) return missingFieldText(table, n);
    }
    return {};
}

} // namespace tess

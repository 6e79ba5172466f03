// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/requiredfields.h"

#include "store/required.h"

#include <QFileInfo>

namespace tess {

// Looks fields up by name and keeps the first complaint only: a later one never replaces it, so a
// reader can do all its lookups and test ok() once.
int RequiredFields::operator()(const QString& name) {
    const int f = table.fieldIndex(name);
    if (f < 0 && missing.isEmpty()) missing = missingFieldText(table, name);
    return f;
}

int RequiredFields::key(const QString& name) {
    const int f = (*this)(name);
    const FieldType type = f >= 0 ? table.fields()[std::size_t(f)].type : FieldType::Char;
    // A missing field counted as Char above, so it keeps its own message.
    if ((type == FieldType::Date || type == FieldType::Logical) && missing.isEmpty())
        missing =
            QStringLiteral("文件 %1 的字段“%2”不是字符型，不能按它查找").arg(QFileInfo(table.path()).fileName(), name);
    return f;
}

} // namespace tess

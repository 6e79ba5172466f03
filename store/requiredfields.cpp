#include "store/requiredfields.h"

#include <QFileInfo>

namespace tess {

QString tableFileName(const Table& table) {
    return table.path().isEmpty() ? QStringLiteral("表") : QFileInfo(table.path()).fileName();
}

int RequiredFields::operator()(const QString& name) {
    const int f = table.fieldIndex(name);
    if (f < 0 && missing.isEmpty()) missing = QStringLiteral("文件 %1 缺少字段“%2”").arg(tableFileName(table), name);
    return f;
}

int RequiredFields::key(const QString& name) {
    const int f = (*this)(name);
    const FieldType type = f >= 0 ? table.fields()[std::size_t(f)].type : FieldType::Char;
    if ((type == FieldType::Date || type == FieldType::Logical) && missing.isEmpty())
        missing = QStringLiteral("文件 %1 的字段“%2”不是字符型，不能按它查找").arg(tableFileName(table), name);
    return f;
}

} // namespace tess

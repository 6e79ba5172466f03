#include "period/monthwork.h"

#include "store/catalogue.h"
#include "store/required.h"

#include <QFileInfo>

namespace tess::period {

int Fields::operator()(const char* name) {
    const int f = table.fieldIndex(QString::fromUtf8(name));
    if (f < 0 && missing.isEmpty())
        missing = missingFieldText(table, QString::fromUtf8(name));
    return f;
}

int Fields::key(const char* name) {
    const int f = (*this)(name);
    const FieldType type = f >= 0 ? table.fields()[std::size_t(f)].type : FieldType::Char;
    if ((type == FieldType::Date || type == FieldType::Logical) && missing.isEmpty())
        missing = QStringLiteral("文件 %1 的字段“%2”不是字符型，不能按它查找").arg(QFileInfo(table.path()).fileName(), QString::fromUtf8(name));
    return f;
}

bool stop(Messages& messages, const QString& text) {
    messages.show(text, BoxKind::Notice);
    return false;
}

std::optional<Table> workingTable(const AppDir& dir, QStringView name, QString* error) {
    const QString path = catalogue::pathOf(dir, name);
    if (QFileInfo::exists(path)) return Table::open(path, OpenMode::Exclusive, error);
    return Table(catalogue::find(name)->fields);
}

} // namespace tess::period

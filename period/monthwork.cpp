#include "period/monthwork.h"

#include "store/catalogue.h"

#include <QFileInfo>

namespace tess::period {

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

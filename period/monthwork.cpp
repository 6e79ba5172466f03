// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/monthwork.h"

#include "store/catalogue.h"

namespace tess::period {

// Opens the named working table exclusively through the catalogue, leaving any failure's reason in
// `error`.
std::optional<Table> workingTable(const AppDir& dir, QStringView name, QString* error) {
    return catalogue::openOrEmpty(dir, name, OpenMode::Exclusive, error);
}

} // namespace tess::period

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/readtable.h"

#include "store/catalogue.h"
#include "ui/messageboxes.h"

#include <QFileInfo>

namespace tess::ui {

// Gives back the catalogue table as read, or a blank one; `when` decides whether a missing file
// skips the read and whether a failure is shown.
Table readTable(const AppDir& dir, QStringView tableName, Unreadable when) {
    if (when == Unreadable::SayUnlessMissing && !QFileInfo::exists(catalogue::pathOf(dir, tableName)))
        return catalogue::blank(tableName);
    QString error;
    if (auto t = catalogue::read(dir, tableName, &error)) return std::move(*t);
    if (when != Unreadable::Silent) say(error);
    return catalogue::blank(tableName);
}

} // namespace tess::ui

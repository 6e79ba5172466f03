// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/screens/caller.h"

#include "ui/messageboxes.h"

namespace tess::master {

// Puts values from a list or dialog into the one line the caller named; both writers quietly
// return false when that line does not exist, report a refused value to the user, and call
// lineChanged only after a successful write.
bool CallerLine::write(const QString& field, const QString& value) const {
    if (!hasLine()) return false;
    QString error;
    if (!lines->setText(row, field, value, &error)) {
        ui::say(error);
        return false;
    }
    if (lineChanged) lineChanged(row);
    return true;
}

bool CallerLine::writeNumber(const QString& field, const tess::Table& from, int fromRow,
                             const QString& fromField) const {
    if (!hasLine()) return false;
    const int f = lines->fieldIndex(field);
    const int src = from.fieldIndex(fromField);
    QString error;
    bool ok = true;
    if (f < 0 || src < 0) {
        error = QStringLiteral("找不到字段 %1").arg(f < 0 ? field : fromField);
        ok = false;
    } else if (from.key(fromRow, src).empty()) {
        // An empty source cell blanks the target, so a missing number stays distinct from an
        // entered 0.
        lines->setBlank(row, f);
    } else {
        ok = lines->setNumber(row, f, from.number(fromRow, src), &error);
    }
    if (!ok) {
        ui::say(error);
        return false;
    }
    if (lineChanged) lineChanged(row);
    return true;
}

} // namespace tess::master

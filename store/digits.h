// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Typed text made of ASCII digits only: years, months, codes and numbers typed into boxes
// or cells (full-width digits and signs are not digits here).

#include <QStringView>

namespace tess {

// At least one digit and, when `maxLength` is given, at most that many.
inline bool allDigits(QStringView s, qsizetype maxLength = 0) {
    if (s.isEmpty() || (maxLength > 0 && s.size() > maxLength)) return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace tess

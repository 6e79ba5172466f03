// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte helpers the parts of the table engine share (store/table*.cpp); not for other code.

#include "store/files.h"

#include <QDate>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace tess::tablebytes {

// Blank as a field stores it: spaces or NULs only.
inline bool isBlank(const char* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0') return false;
    }
    return true;
}

// A stored date (yyyyMMdd); blank and 00000000 are the null date. False when it is no date.
inline bool parseDateBytes(const char* p, QDate* out) {
    if (isBlank(p, 8)) {
        *out = QDate();
        return true;
    }
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v[i] = p[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    if (y == 0 && m == 0 && d == 0) {
        *out = QDate();
        return true;
    }
    const QDate date(y, m, d);
    if (!date.isValid()) return false;
    *out = date;
    return true;
}

inline std::string_view trimBytes(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return s.substr(b, e - b);
}

// The table's file name as messages give it.
inline QString fileLabel(const QString& path) {
    return path.isEmpty() ? QStringLiteral("（内存表）") : QFileInfo(path).fileName();
}

// The system's reason in Chinese, as every file error of the program is worded.
inline QString sysError() { return systemErrorText(errno); }

} // namespace tess::tablebytes

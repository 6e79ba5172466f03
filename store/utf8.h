// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Captions and messages are written in the source as UTF-8 literals: utf8("材料编号").

#include <QString>

namespace tess {

inline QString utf8(const char* text) { return QString::fromUtf8(text); }

} // namespace tess

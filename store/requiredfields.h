// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Field positions a reader needs, looked up by name once; the first missing one is kept as
// the message that stops the work (missingFieldText() of store/required.h):
//
//     RequiredFields f{table};
//     const int code = f(fld::材料编号), qty = f(fld::数量);
//     if (!f.ok()) return fail(error, f.missing);

#include "store/table.h"

#include <QString>

namespace tess {

struct RequiredFields {
    const Table& table;
    QString missing; // "文件 … 缺少字段“…”", empty while every field was found

    // The field's position, or -1 (remembered as missing).
    int operator()(const QString& name);
    // A field rows are looked up by (a code): a date or logical one is a damaged table.
    int key(const QString& name);
    bool ok() const { return missing.isEmpty(); }
};

} // namespace tess

// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/storequery.h"
#include "store/monthfile.h"
#include "store/fields.h"

#include "queries/bytematch.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/period.h"

namespace tess::queries {

// Loads one month's slip file into the table a screen shows, builds the title and makes the short
// code filter. The file is looked for before `wzku` is touched, so a missing month costs a message
// and nothing else.
bool loadStoreMonth(const AppDir& dir, const Period& p, Table& wzku, Messages& messages) {
    const QString path = findFile(dir.data(), p.slipFile());
    if (path.isEmpty()) {
        messages.show(p.yearAsTyped().trimmed() + QStringLiteral("年") + p.monthAsTyped().trimmed() +
                          QStringLiteral("月物资库不存在!!!"),
                      BoxKind::PlainOk);
        return false;
    }
    return loadRowsInto(path, wzku, messages);
}

QString storeTitle(const Period& p) {
    return p.yearAsTyped().trimmed() + QStringLiteral(" 年") + p.monthAsTyped().trimmed() +
           QStringLiteral("月物资库查询");
}

namespace store {

ledger::Filter shortCode(const Table& t, const QString& typed) {
    const int f = t.fieldIndex(fld::JM);
    std::string key;
    // A blank text, or one that GBK cannot hold, gives a filter that rejects every row.
    if (!gbk::encode(typed.trimmed(), key) || key.empty()) return RowPredicate([](const Table&, int) { return false; });
    // The encoded key and field index are captured by value, so the filter outlives this call.
    return RowPredicate([key, f](const Table& tb, int r) { return gbkContains(tb.key(r, f), key); });
}

} // namespace store
} // namespace tess::queries

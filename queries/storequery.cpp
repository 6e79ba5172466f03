// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/storequery.h"
#include "store/monthfile.h"
#include "store/fields.h"

#include "queries/bytematch.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/period.h"

namespace tess::queries {

bool loadStoreMonth(const AppDir& dir, const QString& yearText, const QString& monthText, Table& wzku,
                    Messages& messages) {
    const auto p = Period::fromBoxes(yearText, monthText);
    const QString path = p ? findFile(dir.data(), p->slipFile()) : QString();
    if (path.isEmpty()) {
        messages.show(
            yearText.trimmed() + QStringLiteral("年") + monthText.trimmed() + QStringLiteral("月物资库不存在!!!"),
            BoxKind::PlainOk);
        return false;
    }
    return loadRowsInto(path, wzku, messages);
}

QString storeTitle(const QString& yearText, const QString& monthText) {
    return yearText.trimmed() + QStringLiteral(" 年") + monthText.trimmed() + QStringLiteral("月物资库查询");
}

namespace store {

ledger::Filter shortCode(const Table& t, const QString& typed) {
    const int f = t.fieldIndex(fld::JM);
    std::string key;
    if (!gbk::encode(typed.trimmed(), key) || key.empty()) return RowPredicate([](const Table&, int) { return false; });
    return RowPredicate([key, f](const Table& tb, int r) { return gbkContains(tb.key(r, f), key); });
}

} // namespace store
} // namespace tess::queries

// SPDX-License-Identifier: GPL-3.0-or-later
// The custom query condition on any typed text (UTF-8), parsed against a table with a field
// of every type and evaluated on each of its rows.

#include "queries/condition.h"

#include <QDate>

#include <cstdint>

namespace {

// Feeds any bytes to the condition parser as text and, where they parse, evaluates the condition
// on five fixed rows. The table is built on the first call and shared by all later runs, which
// only read it. Results are thrown away, since the runs look for crashes and hangs, not for right
// answers.
const tess::Table& sample() {
    static const tess::Table t = [] {
        using tess::FieldType;
        tess::Table s({{QStringLiteral("材料编号"), FieldType::Char, 7, 0},
                       {QStringLiteral("摘要"), FieldType::Char, 20, 0},
                       {QStringLiteral("数量"), FieldType::Numeric, 14, 3},
                       {QStringLiteral("金额"), FieldType::Numeric, 18, 2},
                       {QStringLiteral("单价"), FieldType::Float, 20, 9},
                       {QStringLiteral("日期"), FieldType::Date, 8, 0},
                       {QStringLiteral("OK"), FieldType::Logical, 1, 0}});
        // Zero, a plain negative, and the largest figures of either sign with eleven digits before
        // the point and three after it.
        const char* figures[] = {"0", "-12.5", "99999999999.999", "-99999999999.999", "1"};
        for (int i = 0; i < 5; ++i) {
            const int r = s.appendBlank();
            s.setText(r, 0, QStringLiteral("010100%1").arg(i), nullptr);
            s.setText(r, 1, i % 2 ? QStringLiteral("进货号") : QString(), nullptr);
            s.setNumber(r, 2, *tess::Decimal::parse(figures[i]), nullptr);
            s.setNumber(r, 3, tess::Decimal(INT64_C(999999999999999) * (i % 2 ? 1 : -1), 2), nullptr);
            s.setNumber(r, 4, tess::Decimal(INT64_C(99999999999) * i, 9), nullptr);
            // Row 0 keeps its date blank, so comparisons meet an empty date too; the others run
            // from 1 January to 4 April.
            if (i) s.setDate(r, 5, QDate(2025, i, i), nullptr);
            s.setLogical(r, 6, i % 2, nullptr);
        }
        return s;
    }();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const auto c = tess::queries::Condition::parse(text, sample(), &why);
    // Text that does not parse is an ordinary outcome, not a finding.
    if (!c) return 0;
    for (int r = 0; r < sample().rowCount(); ++r) (void)c->holds(sample(), r);
    return 0;
}

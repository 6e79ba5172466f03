// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The custom query condition ("自定义条件"): a logical expression over the fields of a line,
// parsed once and then evaluated, as data, for every row. Nothing typed is ever run as code.
//
//     QString why;
//     auto c = queries::Condition::parse(QStringLiteral("数量 >= 10 .AND. 收支 = \"收\""), ledger, &why);
//     if (c) grid->setFilter(c->predicate());
//
// The grammar (the manual page "自定义条件" shows it to users):
//     condition  := or
//     or         := and { (OR | .OR. | "||") and }
//     and        := not { (AND | .AND. | "&&") not }
//     not        := (NOT | .NOT. | "!") not | comparison
//     comparison := sum [ ("=" | "==" | "<>" | "#" | "!=" | "<" | "<=" | ">" | ">=" | "$") sum ]
//     sum        := product { ("+" | "-") product }
//     product    := unary { "*" unary }
//     unary      := "-" unary | primary
//     primary    := field | number | text | date | .T. | .F. | "(" or ")"
// Field names are those of the table, letter case ignored. Texts are written "…", '…' or […]
// (also “…” and ‘…’), dates {^2005-03-07} or {2005-03-07} ({} is the blank date). Full-width
// brackets and signs typed by a Chinese input method count as their ASCII forms.
// Texts compare with trailing blanks ignored. a = b on texts is non-exact, as everywhere in
// the system: a equals a shorter b it begins with ("0101001" = "0101"; anything = ""), and
// a <> b is its negation; a == b compares the whole texts. a $ b: a (not empty) stands inside b.
// Numbers compare exactly (the ledgers' decimals, never binary floating point).

#ifndef Q_MOC_RUN
#include "store/table.h"
#endif

#include <QString>

#include <memory>
#include <optional>

namespace tess::queries {

class Condition {
public:
    struct Node;

    // Parses `text` against the fields of `table`. nullopt, with the reason in `why`, when the
    // text is not a logical expression over those fields.
    static std::optional<Condition> parse(const QString& text, const Table& table, QString* why = nullptr);

    // Whether the condition holds for a row of a table with the structure it was parsed for.
    // A row on which it cannot be worked out (a product too large, say) does not meet it.
    bool holds(const Table& t, int row) const;
    RowPredicate predicate() const;

private:
    explicit Condition(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
    std::shared_ptr<const Node> root_;
};

// "自定义查询条件" + the typed text without surrounding blanks + "错误!"
QString conditionErrorMessage(const QString& typed);

} // namespace tess::queries

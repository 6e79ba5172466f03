// SPDX-License-Identifier: GPL-3.0-or-later
// The field handles and the catalogue name the same fields.

#include "store/catalogue.h"
#include "store/fields.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace tess;

// The check runs both ways: the loop over the tables finds fields without a handle and collects
// the names it met, and the last loop finds handles that no table uses. Numbered fields stay out
// of both sets.
TEST(FieldHandles, EveryCatalogueFieldHasItsHandleAndEveryHandleIsAField) {
    const QStringList handles = fld::named();
    const QSet<QString> named(handles.begin(), handles.end());
    EXPECT_EQ(named.size(), handles.size()) << "a handle is listed twice";
    // Anchored at both ends, so a name such as BYJZSL, which merely ends in SL, is not taken for a
    // numbered one.
    const QRegularExpression numbered(QStringLiteral("^(权限|SL|JE|DWBH)([0-9]+)$"));
    QSet<QString> used;
    for (const TableDef& t : catalogue::tables()) {
        for (const FieldDef& f : t.fields) {
            const auto m = numbered.match(f.name);
            if (m.hasMatch()) {
                const int n = m.captured(2).toInt();
                const QString viaFunction = m.captured(1) == QStringLiteral("权限") ? fld::权限(n)
                                            : m.captured(1) == QStringLiteral("SL") ? fld::SL(n)
                                            : m.captured(1) == QStringLiteral("JE") ? fld::JE(n)
                                                                                    : fld::DWBH(n);
                // Comparing the built name with the catalogue's also fixes how the number is
                // spelled, as the digits went through an int.
                EXPECT_EQ(viaFunction, f.name);
                continue;
            }
            EXPECT_TRUE(named.contains(f.name))
                << t.name.toStdString() << "." << f.name.toStdString() << " has no handle";
            used.insert(f.name);
        }
    }
    for (const QString& h : handles) EXPECT_TRUE(used.contains(h)) << h.toStdString() << " is in no table";
    EXPECT_EQ(fld::材料编号, QStringLiteral("材料编号"));
    EXPECT_EQ(fld::BYJZSL, QStringLiteral("BYJZSL"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An initialised application folder with a few operators, and fresh globals.

#include "shell/accounts.h"
#include "store/catalogue.h"
#include "shell/session.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

namespace tess::testing {

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override { freshFolder(); }

    // A new, initialised application folder and fresh globals.
    void freshFolder() {
        tmp_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(tmp_->isValid());
        dir_ = AppDir(tmp_->path());
        QString error;
        ASSERT_TRUE(catalogue::init(dir_, nullptr, &error)) << error.toStdString();
        shell::Session& g = shell::session();
        g.appDir = dir_;
        g.vnf.clear();
        g.vyf.clear();
        g.vczy.clear();
        g.vdwmc.clear();
        g.b.fill(false);
        g.lockForLogin();
    }

    // Appends an operator row with the stored password as given (plain or hashed).
    void addOperator(const QString& name, const QString& stored, const QString& level,
                     std::initializer_list<int> rights) {
        QString error;
        auto zcb = shell::accounts::open(dir_, OpenMode::Exclusive, &error);
        ASSERT_TRUE(zcb) << error.toStdString();
        const int row = zcb->appendBlank();
        ASSERT_TRUE(zcb->setText(row, QStringLiteral("操作员"), name, &error));
        ASSERT_TRUE(zcb->setText(row, QStringLiteral("密码"), stored, &error));
        ASSERT_TRUE(zcb->setText(row, QStringLiteral("级别"), level, &error));
        for (int n = 1; n <= 10; ++n) {
            bool on = false;
            for (int r : rights) on = on || r == n;
            ASSERT_TRUE(zcb->setNumber(row, QStringLiteral("权限%1").arg(n), Decimal::fromInt(on ? 1 : 0), &error));
        }
        ASSERT_TRUE(zcb->save(&error)) << error.toStdString();
    }

    Table operators() {
        QString error;
        auto zcb = shell::accounts::open(dir_, OpenMode::ReadOnly, &error);
        EXPECT_TRUE(zcb) << error.toStdString();
        return zcb ? std::move(*zcb) : Table();
    }

    // What a later run would read back from the saved variable file.
    shell::Session savedVars() {
        shell::Session g;
        g.appDir = dir_;
        g.restoreVars();
        return g;
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    AppDir dir_;
};

} // namespace tess::testing

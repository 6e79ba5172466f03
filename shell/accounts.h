// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Operator accounts over the table zcb: finding an operator, matching a password, and the
// writes of registration, password change, deletion and the upgrade of a plain password.
// Plain functions, so the rules are the same for the screens, the first start and tests.

#include "store/appdir.h"
#include "store/table.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>

namespace tess::shell::accounts {

// Cost of the Argon2id hash. The interactive limits are the default; tests lower them.
struct HashLimits {
    unsigned long long opsLimit;
    std::size_t memLimit;
};
HashLimits interactiveLimits();
HashLimits minimalLimits();
void setHashLimits(const HashLimits& limits);
HashLimits hashLimits();

// rights[1] … rights[10]; index 0 unused, as in the gate flags.
using Rights = std::array<bool, 11>;

// The stored form of a password: an Argon2id hash string ("$argon2id$…") of the trimmed
// text, with a fresh random salt. Empty when hashing failed (out of memory).
QString hashPassword(QStringView password);
// A stored value in the hashed form (anything else is a plain password from before).
bool isHashed(QStringView stored);
// The typed text, trimmed, is not empty and matches the stored form: the hash, or for a
// plain stored password the plain comparison (both trimmed, equal).
bool passwordMatches(QStringView stored, QStringView typed);

// The operator table of the application folder.
std::optional<Table> open(const AppDir& dir, OpenMode mode, QString* error);
// An operator table from an older installation may have narrower columns (a 密码 of ten
// characters cannot hold a hash): rewrite it with the catalogue's structure, every row kept.
// True when nothing needed doing or the rewrite succeeded.
bool widenToCatalogue(const AppDir& dir, QString* error);

// First row (not removed) whose 操作员, trimmed, equals the name, trimmed; -1 when none or the
// name is empty.
int findOperator(const Table& zcb, QStringView name);
// Every operator name, in table order.
QStringList operatorNames(const Table& zcb);
bool hasOperators(const Table& zcb);
// 级别 is "A" or "a".
bool isAdministrator(const Table& zcb, int row);
Rights rightsOf(const Table& zcb, int row);
QString storedPassword(const Table& zcb, int row);

// Login check of one row: a match against a plain stored password rewrites the row in the
// hashed form and saves the table. False when the password does not match; a failed
// rewrite still logs in (the row stays plain) and reports the cause in `error`.
bool checkLogin(Table& zcb, int row, QStringView typed, QString* error);

struct NewOperator {
    QString name;
    QString password;
    QString level;
    Rights rights{};
};
// Appends the operator (name, level trimmed; password hashed) and saves the table.
// Does not look for duplicates: the screens say when they do.
bool registerOperator(Table& zcb, const NewOperator& op, QString* error);
// Rewrites the row's password in the hashed form of the trimmed new password and saves.
bool changePassword(Table& zcb, int row, QStringView newPassword, QString* error);
// Removes the row for good (needs exclusive use) and saves.
bool removeOperator(Table& zcb, int row, QString* error);

} // namespace tess::shell::accounts

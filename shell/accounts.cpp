// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/accounts.h"
#include "store/fields.h"

#include "store/catalogue.h"

#include <QFileInfo>

#include <sodium.h>

#include <atomic>

namespace tess::shell::accounts {

namespace {

// Keeps operator accounts as rows of the table zcb, with passwords as Argon2id strings made and
// checked by libsodium. Callers open the table, look up a row with findOperator() and pass both to
// the other functions, which change the table in memory and then save it. A password cell may hold
// a hash or older plain text; passwordMatches() handles both, and checkLogin() turns the second
// into the first. The hash cost is state shared by the whole process.
const QString kName = fld::操作员;
const QString kPassword = fld::密码;
const QString kLevel = fld::级别;

QString rightField(int n) { return QStringLiteral("权限%1").arg(n); }

// Cost for new hashes only. Verification reads the cost out of the stored string, so changing
// these leaves existing passwords usable.
std::atomic<unsigned long long> gOps{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<std::size_t> gMem{crypto_pwhash_MEMLIMIT_INTERACTIVE};

// The static runs sodium_init() once and remembers the outcome, a failure included. It returns 0
// the first time and 1 when already initialised, so both count as ready.
bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

} // namespace

HashLimits interactiveLimits() { return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE}; }
HashLimits minimalLimits() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }
void setHashLimits(const HashLimits& limits) {
    gOps = limits.opsLimit;
    gMem = limits.memLimit;
}
HashLimits hashLimits() { return {gOps.load(), gMem.load()}; }

// Trims just as passwordMatches() does, and the two must stay alike: " ab1 " is hashed as "ab1".
// The salt differs on each call, so two hashes of one password are not equal and can't be compared
// as strings.
QString hashPassword(QStringView password) {
    if (!sodiumReady()) return {};
    const QByteArray pw = password.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, pw.constData(), static_cast<unsigned long long>(pw.size()), gOps.load(), gMem.load(),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool isHashed(QStringView stored) { return stored.trimmed().startsWith(QLatin1String("$argon2id$")); }

bool passwordMatches(QStringView stored, QStringView typed) {
    const QStringView t = typed.trimmed();
    // Blank input is refused before the stored value is looked at, so a row with an empty password
    // can't be logged into.
    if (t.isEmpty()) return false;
    const QStringView s = stored.trimmed();
    if (!isHashed(s)) return !s.isEmpty() && s == t;
    if (!sodiumReady()) return false;
    const QByteArray hash = s.toLatin1();
    const QByteArray pw = t.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

std::optional<Table> open(const AppDir& dir, OpenMode mode, QString* error) {
    return Table::open(catalogue::pathOf(dir, QStringLiteral("zcb")), mode, error);
}

// Compares the file with the catalogue and, when a column is missing or too narrow, builds a new
// table in memory and saves it over the same path. A missing file counts as nothing to do. Wider
// columns alone cause no rewrite, and columns the catalogue doesn't name are not carried over.
bool widenToCatalogue(const AppDir& dir, QString* error) {
    const TableDef* def = catalogue::find(u"zcb");
    const QString path = catalogue::pathOf(dir, *def);
    if (!QFileInfo::exists(path)) return true;
    auto zcb = Table::open(path, OpenMode::Exclusive, error);
    if (!zcb) return false;
    bool narrower = false;
    for (const FieldDef& want : def->fields) {
        const int f = zcb->fieldIndex(want.name);
        // A 密码 column of width 10 where the catalogue wants more sets the flag; so does a column
        // that is absent.
        if (f < 0 || zcb->fields()[std::size_t(f)].width < want.width) narrower = true;
    }
    if (!narrower) return true;
    // Every row comes across, a row marked for removal still marked.
    Table wide(def->fields);
    for (int r = 0; r < zcb->rowCount(); ++r) {
        const int w = wide.appendBlank();
        for (int f = 0; f < int(def->fields.size()); ++f) {
            const FieldDef& field = def->fields[std::size_t(f)];
            const int from = zcb->fieldIndex(field.name);
            // A column the old file lacks stays blank in the new row.
            if (from < 0) continue;
            const bool ok = field.type == FieldType::Numeric ? wide.setNumber(w, f, zcb->number(r, from), error)
                                                             : wide.setText(w, f, zcb->text(r, from), error);
            // Leaving before saveAs() means a value that won't fit keeps the old file as it was.
            if (!ok) return false;
        }
        wide.setDeleted(w, zcb->isDeleted(r));
    }
    return wide.saveAs(path, error);
}

int findOperator(const Table& zcb, QStringView name) {
    if (name.trimmed().isEmpty()) return -1;
    return zcb.findFirst(zcb.fieldIndex(kName), name);
}

QStringList operatorNames(const Table& zcb) {
    QStringList out;
    const int f = zcb.fieldIndex(kName);
    for (int r = 0; r < zcb.rowCount(); ++r)
        if (!zcb.isDeleted(r)) out << zcb.text(r, f);
    return out;
}

// Rows with a blank name don't count, so a table holding only such rows still leads to the first
// administrator's registration.
bool hasOperators(const Table& zcb) {
    const int f = zcb.fieldIndex(kName);
    for (int r = 0; r < zcb.rowCount(); ++r)
        if (!zcb.isDeleted(r) && !zcb.trimmed(r, f).isEmpty()) return true;
    return false;
}

bool isAdministrator(const Table& zcb, int row) {
    const QString level = zcb.trimmed(row, kLevel);
    return level == QLatin1String("A") || level == QLatin1String("a");
}

Rights rightsOf(const Table& zcb, int row) {
    Rights r{};
    // n is both the index and the number in the column name, 权限1 to 权限10. A value other than
    // exactly 1 means the right is not held.
    for (int n = 1; n <= 10; ++n) r[n] = zcb.number(row, rightField(n)) == Decimal::fromInt(1);
    return r;
}

QString storedPassword(const Table& zcb, int row) { return zcb.text(row, kPassword); }

bool checkLogin(Table& zcb, int row, QStringView typed, QString* error) {
    if (row < 0 || row >= zcb.rowCount()) return false;
    const QString stored = storedPassword(zcb, row);
    if (!passwordMatches(stored, typed)) return false;
    // The plain text has just been confirmed, so it can be hashed here without asking the user
    // again. A failure from here on only fills `error`; the login stands.
    if (!isHashed(stored)) {
        QString e;
        const QString hashed = hashPassword(typed);
        bool ok = !hashed.isEmpty();
        if (!ok) e = QStringLiteral("密码散列失败");
        // The table layer's message would quote the hash: say what happened instead.
        else if (!zcb.setText(row, kPassword, hashed, &e))
            ok = false, e = QStringLiteral("操作员表的密码栏太窄，密码未能加密保存");
        else
            ok = zcb.save(&e);
        if (!ok && error) *error = e;
    }
    return true;
}

bool registerOperator(Table& zcb, const NewOperator& op, QString* error) {
    // Hashing comes before the row is appended, so a failure here leaves the table untouched.
    const QString hashed = hashPassword(op.password);
    if (hashed.isEmpty()) return fail(error, QStringLiteral("密码散列失败"));
    const int row = zcb.appendBlank();
    bool ok = zcb.setText(row, kName, op.name.trimmed(), error);
    // nullptr drops the table's own message, which would quote the hash. The `ok &&` chain that
    // follows stops at the first failure and keeps its cause in `error`.
    if (ok && !zcb.setText(row, kPassword, hashed, nullptr))
        ok = fail(error, QStringLiteral("操作员表的密码栏太窄，无法保存密码"));
    ok = ok && zcb.setText(row, kLevel, op.level.trimmed(), error);
    for (int n = 1; ok && n <= 10; ++n)
        ok = zcb.setNumber(row, rightField(n), Decimal::fromInt(op.rights[n] ? 1 : 0), error);
    if (!ok) {
        // Leave nothing half-written behind: the new row goes again.
        zcb.setDeleted(row, true);
        // A failing pack must not overwrite the cause already in `error`.
        QString ignored;
        zcb.pack(&ignored);
        return false;
    }
    return zcb.save(error);
}

// The row must be valid; unlike checkLogin() and removeOperator(), this does not check its range.
bool changePassword(Table& zcb, int row, QStringView newPassword, QString* error) {
    if (newPassword.trimmed().isEmpty()) return fail(error, QStringLiteral("密码不能为空！！！"));
    const QString hashed = hashPassword(newPassword);
    if (hashed.isEmpty()) return fail(error, QStringLiteral("密码散列失败"));
    if (!zcb.setText(row, kPassword, hashed, nullptr))
        return fail(error, QStringLiteral("操作员表的密码栏太窄，无法保存密码"));
    return zcb.save(error);
}

bool removeOperator(Table& zcb, int row, QString* error) {
    if (row < 0 || row >= zcb.rowCount()) return fail(error, QStringLiteral("操作员不存在"));
    // Marking comes first because pack() drops the marked rows. Later rows then move up (row 3
    // becomes row 2 when row 2 goes), so look row numbers up again afterwards.
    zcb.setDeleted(row, true);
    if (!zcb.pack(error)) {
        // Takes the mark back, so that after a failed pack the operator still counts as present in
        // this table.
        zcb.setDeleted(row, false);
        return false;
    }
    return zcb.save(error);
}

} // namespace tess::shell::accounts

// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/catalogue.h"

#include <algorithm>

#include "store/commit.h"
#include "store/files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace tess::catalogue {

// Field widths of every table, in one place.
//
// Text that may hold Chinese gets two bytes per character the entry boxes accept (a Chinese
// character takes two bytes in GBK): material name 36 characters → 72, supplier name 40 → 80,
// operator 10 → 20, slip number 6 → 12, receiver and issuer 8 → 16. Digit codes take their
// digits: material code 7, supplier number 3, team number N(2). The balance tables' code field
// is 10 wide so "0101小计" (8 bytes) and "总  计" fit. Figures:
//   unit price      N(14,4)      slip quantity   N(14,3)     slip amount    N(14,2)
//   balance figures N(16,3) quantities and N(16,2) amounts (they accumulate over years)
//   summary figures likewise; payments N(14,2) (mask 9999999999.99).
// The operator password column holds an Argon2id encoded hash (up to 128 bytes).

namespace {

// `width` counts bytes in the file, not characters, so a column for Chinese text needs two per
// character. The name literals in this file are UTF-8 and are decoded here.
FieldDef C(const char* name, int width) { return {QString::fromUtf8(name), FieldType::Char, width, 0}; }
FieldDef N(const char* name, int width, int decimals = 0) {
    return {QString::fromUtf8(name), FieldType::Numeric, width, decimals};
}
FieldDef D(const char* name) { return {QString::fromUtf8(name), FieldType::Date, 8, 0}; }

// Declared apart from kBalanceCode because the code columns of slips and code tables hold only a
// plain 7-digit code, with no subtotal or total labels.
constexpr int kCode = 7;
constexpr int kBalanceCode = 10;
FieldDef price(const char* name) { return N(name, 14, 4); }
FieldDef quantity(const char* name) { return N(name, 14, 3); }
FieldDef amount(const char* name) { return N(name, 14, 2); }
FieldDef bigQuantity(const char* name) { return N(name, 16, 3); }
FieldDef bigAmount(const char* name) { return N(name, 16, 2); }

// Shared by wzku and wzmxzku, and through structureOf by the slip and detail period files, so a
// change here alters all of them.
std::vector<FieldDef> slipFields() {
    return {D("日期"),     C("料单编号", 12), C("摘要", 40),  C("材料编号", kCode), N("队伍编号", 2), C("收支", 2),
            price("单价"), quantity("数量"),  amount("金额"), C("收料人", 16),      C("发料人", 16),  C("HYSBH", 3),
            C("JM", 10),   N("fz", 4)};
}

// One list serves yeku, mxzyeku and the balance period files, which keeps their columns identical
// in name, order and width.
std::vector<FieldDef> balanceFields() {
    return {C("材料编号", kBalanceCode), bigQuantity("NCYESL"), bigAmount("NCYEJE"), bigQuantity("SYJZSL"),
            bigAmount("SYJZJE"),         bigQuantity("BNSRSL"), bigAmount("BNSRJE"), bigQuantity("BYSRSL"),
            bigAmount("BYSRJE"),         bigQuantity("BNCKSL"), bigAmount("BNCKJE"), bigQuantity("BYCKSL"),
            bigAmount("BYCKJE"),         bigQuantity("BYJZSL"), bigAmount("BYJZJE"), C("JM", 10)};
}

// The row has 5 leading fields, a quantity and amount pair for each team, one team number for each
// team, and 2 closing fields. With kReportTeams at 60 that is 5 + 120 + 60 + 2 = 187 fields.
std::vector<FieldDef> reportFields() {
    std::vector<FieldDef> f = {C("材料编号", kBalanceCode), bigQuantity("SYJZSL"), bigAmount("SYJZJE"),
                               bigQuantity("BYSRSL"), bigAmount("BYSRJE")};
    for (int i = 1; i <= kReportTeams; ++i) {
        // The temporary byte array behind constData() lives until the end of the full expression,
        // long enough because the helper copies the name into a QString. Keeping the pointer in a
        // variable for a later statement would leave it dangling.
        f.push_back(bigQuantity(QStringLiteral("SL%1").arg(i).toUtf8().constData()));
        f.push_back(bigAmount(QStringLiteral("JE%1").arg(i).toUtf8().constData()));
    }
    // The team numbers form their own block after all the pairs: the order is SL1, JE1, SL2, JE2
    // and so on, then DWBH1, DWBH2 and so on.
    for (int i = 1; i <= kReportTeams; ++i) f.push_back(N(QStringLiteral("DWBH%1").arg(i).toUtf8().constData(), 2));
    f.push_back(bigQuantity("BYJZSL"));
    f.push_back(bigAmount("BYJZJE"));
    return f;
}

// The order of the entries is the order in which stageMissing adds missing tables to a save. Names
// must differ in more than letter case, since find returns the first match.
std::vector<TableDef> build() {
    std::vector<TableDef> t;
    // Application folder: operators and the working tables.
    {
        std::vector<FieldDef> f = {C("操作员", 20), C("密码", 128), C("级别", 1)};
        for (int i = 1; i <= 10; ++i) f.push_back(N(QStringLiteral("权限%1").arg(i).toUtf8().constData(), 1));
        t.push_back({QStringLiteral("zcb"), Folder::App, f});
    }
    t.push_back({QStringLiteral("wzku"), Folder::App, slipFields()});
    {
        auto f = slipFields();
        // The detail table is the slip layout with the month added at the end, so the slip fields
        // keep the same positions in both.
        f.push_back(N("月份", 2));
        t.push_back({QStringLiteral("wzmxzku"), Folder::App, f});
    }
    t.push_back({QStringLiteral("yeku"), Folder::App, balanceFields()});
    t.push_back({QStringLiteral("mxzyeku"), Folder::App, balanceFields()});
    t.push_back(
        {QStringLiteral("hzku"),
         Folder::App,
         {C("材料编号", kBalanceCode), N("队伍编号", 2), C("收支", 2), bigQuantity("本月数量"), bigAmount("本月金额"),
          bigQuantity("本年数量"), bigAmount("本年金额"), bigQuantity("累计数量"), bigAmount("累计金额")}});
    t.push_back({QStringLiteral("wzbb"), Folder::App, reportFields()});
    t.push_back({QStringLiteral("dymxzku"),
                 Folder::App,
                 {D("日期"), C("料单编号", 12), C("摘要", 40), C("材料编号", kBalanceCode), N("队伍编号", 2),
                  price("单价"), bigQuantity("收入数量"), bigAmount("收入金额"), bigQuantity("支出数量"),
                  bigAmount("支出金额"), bigQuantity("结存数量"), bigAmount("结存金额")}});

    // Data folder: codes.
    t.push_back({QStringLiteral("kmdmku"),
                 Folder::Data,
                 {C("材料编号", kCode), C("材料名称", 72), C("规格", 40), C("单位", 10), C("JM", 10)}});
    t.push_back({QStringLiteral("sgdwku"),
                 Folder::Data,
                 {N("队伍编号", 2), C("队伍名称", 60), C("法人代表", 20), C("手机号码", 20), C("办公电话", 20),
                  C("bp机号杩", 20), C("承包工程", 80)}});
    t.push_back({QStringLiteral("hysbmku"), Folder::Data, {C("hysbh", 3), C("hysmc", 80), C("hysjm", 10)}});

    // Data folder: payments, prices, plans.
    t.push_back({QStringLiteral("hysfkku"),
                 Folder::Data,
                 {D("rq"), C("hysbh", 3), C("fkfs", 12), amount("fkje"), C("hysjm", 10), C("nf", 4), C("yf", 2)}});
    t.push_back({QStringLiteral("hfjs"),
                 Folder::Data,
                 {D("rq"), C("hysbh", 3), C("zy", 40), C("ldbh", 12), C("clbh", kCode), price("dj"), quantity("sl"),
                  amount("je"), C("hysjm", 10), C("cljm", 10), C("nf", 4), C("yf", 2)}});
    t.push_back(
        {QStringLiteral("hkhz"), Folder::Data, {C("hysbh", 3), bigAmount("je"), bigAmount("fkje"), C("hysjm", 10)}});
    t.push_back({QStringLiteral("hkfkhz"), Folder::Data, {C("hysbh", 3), bigAmount("fkje")}});
    t.push_back({QStringLiteral("ysdj"), Folder::Data, {C("材料编号", kCode), price("dj")}});
    t.push_back({QStringLiteral("clyscj"),
                 Folder::Data,
                 {C("材料编号", kCode), bigQuantity("bysrsl"), bigAmount("bysrje"), bigAmount("byclcj"),
                  bigQuantity("ljsrsl"), bigAmount("ljsrje"), bigAmount("ljclcj")}});
    t.push_back({QStringLiteral("cljhku"),
                 Folder::Data,
                 {C("nf", 4), C("yf", 2), C("材料编号", kCode), bigQuantity("sjsl"), N("dwbh", 2), C("bz", 60),
                  C("jhbh", 20), C("jm", 10)}});
    t.push_back(
        {QStringLiteral("cljhclku"),
         Folder::Data,
         {C("nf", 4), C("yf", 2), C("材料编号", kCode), bigQuantity("sjsl"), bigQuantity("ljsrsl"), C("jm", 10)}});
    return t;
}

} // namespace

// Built on the first call and never changed afterwards. The pointers and references that find,
// structureOf and defOfFile hand out therefore stay valid until the program exits.
const std::vector<TableDef>& tables() {
    static const std::vector<TableDef> all = build();
    return all;
}

// The whole base name must match: "WZKU" finds wzku, but "wzku.dbf" finds nothing. defOfFile takes
// the extension off before it asks.
const TableDef* find(QStringView name) {
    for (const TableDef& d : tables()) {
        if (QStringView(d.name).compare(name, Qt::CaseInsensitive) == 0) return &d;
    }
    return nullptr;
}

// The results of find are dereferenced unchecked, so these four names must stay in build(). The
// return after the switch is reached only by a value outside the enumeration.
const TableDef& structureOf(PeriodKind kind) {
    switch (kind) {
    case PeriodKind::Slip:
        return *find(u"wzku");
    case PeriodKind::Balance:
        return *find(u"yeku");
    case PeriodKind::Detail:
        return *find(u"wzmxzku");
    case PeriodKind::Summary:
        return *find(u"hzku");
    }
    return *find(u"wzku");
}

QString periodFileName(PeriodKind kind, const Period& p) {
    switch (kind) {
    case PeriodKind::Slip:
        return p.slipFile();
    case PeriodKind::Balance:
        return p.balanceFile();
    case PeriodKind::Detail:
        return p.detailFile();
    case PeriodKind::Summary:
        return p.summaryFile();
    }
    return {};
}

// For 2005WZ3.dbf the base is "2005WZ3", the rest after the year is "WZ3", the infix "WZ" and the
// month "3", which gives the structure of wzku.
const TableDef* defOfFile(QStringView fileName) {
    if (!fileName.endsWith(u".dbf", Qt::CaseInsensitive)) return nullptr;
    const QStringView base = fileName.chopped(4);
    if (const TableDef* d = find(base)) return d;
    // A period file: four digits of the year, its infix, then the month (none for the year's ledger).
    if (base.size() < 6) return nullptr;
    for (int i = 0; i < 4; ++i)
        if (!base[i].isDigit()) return nullptr;
    const QStringView rest = base.mid(4);
    // The year's ledger, such as 2005MXKU.dbf, has to be matched before the month is parsed: its
    // "KU" would sit where the month is expected and be rejected.
    if (rest.compare(u"MXKU", Qt::CaseInsensitive) == 0) return &structureOf(PeriodKind::Detail);
    const QStringView month = rest.mid(2);
    bool ok = false;
    const int m = month.toInt(&ok);
    // The order of the tests matters: month[0] is read only once toInt has succeeded, so an empty
    // month as in "2005WZ" never reaches it. The digit test turns away a signed "+3", which toInt
    // accepts. "3" and "03" both pass, while "003" is too long.
    if (!ok || m < 1 || m > 12 || month.size() > 2 || !month[0].isDigit()) return nullptr;
    const QStringView infix = rest.left(2);
    if (infix.compare(u"WZ", Qt::CaseInsensitive) == 0) return &structureOf(PeriodKind::Slip);
    if (infix.compare(u"YE", Qt::CaseInsensitive) == 0) return &structureOf(PeriodKind::Balance);
    if (infix.compare(u"HZ", Qt::CaseInsensitive) == 0) return &structureOf(PeriodKind::Summary);
    return nullptr;
}

// The outer loop runs over the key names, so 材料编号 wins wherever it stands: cljhku is keyed by it
// although nf and yf come first. hfjs falls to hysbh, and zcb to its first field, 操作员. The result
// refers into `def`, which must outlive it and have at least one field.
const FieldDef& keyField(const TableDef& def) {
    for (const QStringView key : {QStringView(u"材料编号"), QStringView(u"hysbh")})
        for (const FieldDef& f : def.fields)
            if (QStringView(f.name).compare(key, Qt::CaseInsensitive) == 0) return f;
    return def.fields.front();
}

namespace {

// Names read from a file are trimmed before the comparison, and letter case is ignored. declares
// makes the same comparison in the other direction, so the two agree on what counts as the same
// field.
bool hasField(const std::vector<Field>& fields, QStringView name) {
    return std::any_of(fields.begin(), fields.end(), [&](const Field& f) {
        return QStringView(f.name).trimmed().compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool declares(const TableDef& def, QStringView name) {
    return std::any_of(def.fields.begin(), def.fields.end(),
                       [&](const FieldDef& f) { return name.trimmed().compare(f.name, Qt::CaseInsensitive) == 0; });
}

QString quoted(const QStringList& names) {
    QStringList q;
    for (const QString& n : names) q << QStringLiteral("“%1”").arg(n);
    return q.join(QStringLiteral("、"));
}

QStringList unknownNames(const TableDef& def, const std::vector<Field>& fields) {
    QStringList out;
    for (const Field& f : fields)
        if (!declares(def, f.name)) out << f.name.trimmed();
    return out;
}

} // namespace

// An empty result means either that the name belongs to no known table or that the key field is
// present. Other missing fields don't count here. If kmdmku.dbf has CODE in place of 材料编号, the
// text names the missing key and then lists CODE as unknown.
QString keyFaultReason(QStringView fileName, const std::vector<Field>& fields) {
    const TableDef* def = defOfFile(fileName);
    if (!def) return {};
    const FieldDef& key = keyField(*def);
    if (hasField(fields, key.name)) return {};
    QString why = QStringLiteral("缺少字段“%1”").arg(key.name);
    const QStringList unknown = unknownNames(*def, fields);
    if (!unknown.isEmpty())
        why += QStringLiteral("（表中的字段 %1 不是本表的字段，可能被别的程序改了名）").arg(quoted(unknown));
    return why;
}

QString keyFault(QStringView fileName, const std::vector<Field>& fields) {
    const QString why = keyFaultReason(fileName, fields);
    return why.isEmpty() ? why : QStringLiteral("文件 %1 %2").arg(fileName.toString(), why);
}

// Missing fields are mentioned only beside an unknown one. A file that merely lacks some declared
// fields gives an empty note.
QString layoutNote(QStringView fileName, const std::vector<Field>& fields) {
    const TableDef* def = defOfFile(fileName);
    if (!def) return {};
    const QStringList unknown = unknownNames(*def, fields);
    if (unknown.isEmpty()) return {};
    QStringList missing;
    for (const FieldDef& f : def->fields)
        if (!hasField(fields, f.name)) missing << f.name;
    QString note = QStringLiteral("文件 %1：字段 %2 不是本表的字段").arg(fileName.toString(), quoted(unknown));
    if (!missing.isEmpty()) note += QStringLiteral("，缺少字段 %1").arg(quoted(missing));
    return note;
}

QString pathOf(const AppDir& dir, const TableDef& def) {
    return def.folder == Folder::App ? dir.appFile(def.fileName()) : dir.dataFile(def.fileName());
}

// An unknown table name gives an empty path.
QString pathOf(const AppDir& dir, QStringView tableName) {
    const TableDef* def = find(tableName);
    return def ? pathOf(dir, *def) : QString();
}

std::optional<Table> read(const AppDir& dir, QStringView tableName, QString* error) {
    return Table::open(pathOf(dir, tableName), OpenMode::ReadOnly, error);
}

// The name must be one from the catalogue, because the result of find is used unchecked.
Table blank(QStringView tableName) { return Table(find(tableName)->fields); }

std::optional<Table> openOrEmpty(const AppDir& dir, QStringView tableName, OpenMode mode, QString* error) {
    const QString path = pathOf(dir, tableName);
    // Only a file that does not exist is replaced by an empty table. One that exists but cannot be
    // opened comes back as nullopt, so a later save cannot put an empty table over its data.
    if (QFileInfo::exists(path)) return Table::open(path, mode, error);
    return Table(find(tableName)->fields);
}

// A table with no path of its own, as openOrEmpty makes for an absent file, is written to `path`.
// One opened from a file goes back to that file, and `path` is not used.
bool saveInFolder(Table& table, const QString& path, QString* error) {
    return table.path().isEmpty() ? table.saveAs(path, error) : table.save(error);
}

// The folders are made on disk at once, whereas the tables only join `save` and appear when the
// caller commits it. After a false return the caller should drop `save`, whose destructor removes
// the temporary files already written.
bool stageMissing(const AppDir& dir, commit::MultiSave& save, const QStringList& except, QStringList* created,
                  QString* error) {
    for (const QString& folder : {dir.root(), dir.data(), dir.help(), dir.excel()}) {
        if (!QDir().mkpath(folder)) {
            if (error) *error = QStringLiteral("无法建立文件夹 %1").arg(folder);
            return false;
        }
    }
    for (const TableDef& def : tables()) {
        const QString folder = def.folder == Folder::App ? dir.root() : dir.data();
        if (fileExists(folder, def.fileName())) continue;
        const QString path = QDir(folder).filePath(def.fileName());
        // This is an exact, case-sensitive comparison, so the entries of `except` must be spelled
        // as the folder joined with fileName() gives them.
        if (except.contains(path)) continue;
        const QString why = Table::checkFields(def.fields);
        if (!why.isEmpty()) {
            if (error) *error = QStringLiteral("文件 %1：%2").arg(def.fileName(), why);
            return false;
        }
        // addFinal starts writing on another thread straight away, so the table is handed over as
        // a shared pointer that keeps it alive after this loop turn ends.
        save.addFinal(std::make_shared<const Table>(def.fields), path);
        if (created) *created << path;
    }
    // The operators' password hashes are kept from other users, also in a file made before.
    const QByteArray operators = QFile::encodeName(pathOf(dir, u"zcb"));
    // lstat does not follow a link, so only a regular file owned by the effective user has its
    // mode changed. A zcb staged just above is not there yet and is skipped; commit sets its mode
    // from modeForFile.
    struct stat st {};
    if (::lstat(operators.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        const mode_t want = mode_t(modeForFile(QFile::decodeName(operators)));
        // The mask keeps the permission bits and drops the file type, which st_mode also carries
        // and which would make the comparison fail every time.
        if ((st.st_mode & 07777) != want) ::chmod(operators.constData(), want);
    }
    return true;
}

bool init(const AppDir& dir, QStringList* created, QString* error) {
    commit::MultiSave save(dir);
    QStringList made;
    // The names are gathered in `made` and passed on only after the commit succeeds, so `created`
    // does not list files from a failed run. When no table is missing, the commit has no items and
    // returns true.
    if (!stageMissing(dir, save, {}, &made, error) || !save.commit(error)) return false;
    if (created) *created << made;
    return true;
}

} // namespace tess::catalogue

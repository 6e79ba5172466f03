/*
 * Holds shared state: four text variables saved to and restored from gdbl.json in the root folder,
 * and the flags a[1] to a[11], where true means locked. grant() fills a[1] to a[10] and copies
 * them to b; after lockAll(), giveBack() restores them from b, so it relies on an earlier grant().
 */
#include "store/globals.h"

#include "store/files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tess {

namespace {
// Paired by index with `targets` in restoreVars(), and the same keys saveVars() writes.
const char* const kVarNames[] = {"vnf", "vyf", "vczy", "vdwmc"};
}

QString Globals::savedFile() const { return QDir(appDir.root()).filePath(QStringLiteral("gdbl.json")); }

bool Globals::saveVars(QString* error) const {
    QJsonObject o;
    o.insert(QStringLiteral("vnf"), vnf);
    o.insert(QStringLiteral("vyf"), vyf);
    o.insert(QStringLiteral("vczy"), vczy);
    o.insert(QStringLiteral("vdwmc"), vdwmc);
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    QString e;
    const bool ok = writeFileAtomic(savedFile(), std::string_view(bytes.constData(), std::size_t(bytes.size())), &e);
    if (!ok && error) *error = e;
    return ok;
}

bool Globals::restoreVars() {
    QFile f(savedFile());
    if (!f.open(QIODevice::ReadOnly)) return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    QString* targets[] = {&vnf, &vyf, &vczy, &vdwmc};
    for (int i = 0; i < 4; ++i) {
        const auto v = o.value(QLatin1String(kVarNames[i]));
        // A missing or non-string key leaves its variable unchanged, and the call still succeeds.
        if (v.isString()) *targets[i] = v.toString();
    }
    return true;
}

void Globals::lockForLogin() {
    for (int i = 1; i <= 10; ++i) a[i] = true;
    a[11] = false;
    zjhys = false;
}

void Globals::lockAll() {
    for (int i = 1; i <= 11; ++i) a[i] = true;
}

void Globals::giveBack() {
    for (int i = 1; i <= 10; ++i) a[i] = b[i];
    a[11] = false;
}

// Inverts: rights[3] = true makes a[3] and b[3] false, so open; rights[0] is ignored.
void Globals::grant(const std::array<bool, 11>& rights) {
    for (int i = 1; i <= 10; ++i) a[i] = !rights[i];
    for (int i = 1; i <= 10; ++i) b[i] = a[i];
}

Globals& globals() {
    static Globals g;
    return g;
}

} // namespace tess

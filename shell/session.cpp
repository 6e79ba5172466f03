// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/session.h"

#include "store/files.h"
#include "ui/sessionhooks.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tess::shell {

namespace {
// Keeps the session's state: four saved variables written to and read from a JSON file, and the
// gate flags that disable menu pads. Login sets the flags through grant(), a screen locks them
// all, and giveBack() restores them from the copy in b. At program start the file also installs
// hooks through which the widget kit reaches all this.
const char* const kVarNames[] = {"vnf", "vyf", "vczy", "vdwmc"};
}

QString Session::savedFile() const { return QDir(appDir.root()).filePath(QStringLiteral("gdbl.json")); }

// The four are always written together, so saving one changed variable also stores the current
// values of the others.
bool Session::saveVars(QString* error) const {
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

bool Session::restoreVars() {
    QFile f(savedFile());
    if (!f.open(QIODevice::ReadOnly)) return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    // Must stay in the same order as kVarNames, as the two are paired by index.
    QString* targets[] = {&vnf, &vyf, &vczy, &vdwmc};
    for (int i = 0; i < 4; ++i) {
        const auto v = o.value(QLatin1String(kVarNames[i]));
        // A key that is missing or not a string leaves its variable as it was.
        if (v.isString()) *targets[i] = v.toString();
    }
    return true;
}

void Session::lockForLogin() {
    for (int i = 1; i <= 10; ++i) a[i] = true;
    a[11] = false;
}

void Session::lockAll() {
    for (int i = 1; i <= 11; ++i) a[i] = true;
}

void Session::giveBack() {
    for (int i = 1; i <= 10; ++i) a[i] = b[i];
    a[11] = false;
}

void Session::grant(const std::array<bool, 11>& rights) {
    // Rights and gates are opposites: rights[3] = true gives a[3] = false, an enabled pad. The
    // exit flag a[11] is not touched.
    for (int i = 1; i <= 10; ++i) a[i] = !rights[i];
    for (int i = 1; i <= 10; ++i) b[i] = a[i];
}

Session& session() {
    static Session s;
    return s;
}

namespace {
// The kit's screens lock the menu and remember the period through the session.
const bool hooksInstalled = [] {
    // Runs during static initialisation; the hooks only call session() later, when they are used.
    ui::SessionHooks h;
    h.lockMenu = [] { session().lockAll(); };
    h.giveBackMenu = [] { session().giveBack(); };
    h.savedPeriod = [] {
        Session& s = session();
        // Replaces all four variables, not just the period. If the file cannot be read, the year
        // and month already in the session are returned.
        s.restoreVars();
        return std::pair{s.vnf, s.vyf};
    };
    h.rememberYear = [](const QString& year, QString* error) {
        session().vnf = year;
        return session().saveVars(error);
    };
    h.rememberMonth = [](const QString& month, QString* error) {
        session().vyf = month;
        return session().saveVars(error);
    };
    ui::setSessionHooks(std::move(h));
    return true;
}();
} // namespace

} // namespace tess::shell

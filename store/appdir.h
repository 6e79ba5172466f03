// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application folder and the fixed folders below it.

#include <QString>

namespace tess {

class AppDir {
public:
    AppDir() = default;
    explicit AppDir(QString root);

    // --app-dir, else $TESSALINE_HOME, else the current folder when it already holds an
    // installation (zcb.dbf), else the per-user data folder.
    static AppDir locate(const QString& commandLineDir);

    const QString& root() const { return root_; }
    QString data() const;  // data/
    QString help() const;  // help/
    QString excel() const; // excel/
    // A file of the application folder / the data folder, found without regard to case.
    QString appFile(const QString& name) const;
    QString dataFile(const QString& name) const;

private:
    QString root_;
};

} // namespace tess

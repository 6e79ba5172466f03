// GUI start. The shell replaces this with the full start-up sequence.

#include "store/appdir.h"

#include <QApplication>
#include <QMainWindow>

namespace tess::app {

int runGui(int argc, char** argv, const QString& appDirOption) {
    QApplication app(argc, argv);
    (void)AppDir::locate(appDirOption);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Tessaline"));
    w.showMaximized();
    return app.exec();
}

} // namespace tess::app

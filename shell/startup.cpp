// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/startup.h"

#include "platform/os/instancelock.h"
#include "shell/aboutbox.h"
#include "shell/accounts.h"
#include "shell/consolemessages.h"
#include "shell/firststart.h"
#include "shell/help.h"
#include "shell/loginscreen.h"
#include "shell/mainwindow.h"
#include "shell/menu.h"
#include "shell/operatorscreens.h"
#include "shell/orgnamescreen.h"
#include "shell/session.h"
#include "shell/unfinished.h"
#include "store/catalogue.h"
#include "store/commit.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QPointer>
#include <QScreen>
#include <QTranslator>

namespace tess::shell {

namespace {
QPointer<MainWindow> g_main;
}

QString alreadyRunningText() { return QStringLiteral("本系统已运行，请结束此次运行！"); }

QString commandWorkingText(const QString& root) {
    return QStringLiteral("一个命令正在处理应用文件夹 %1，请等它结束后再启动本系统")
        .arg(QDir::toNativeSeparators(root));
}

bool installChineseTranslation() {
    // Calendars, number boxes and Qt's own dialogs speak Chinese whatever the desktop's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    auto* t = new QTranslator(qApp);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QStringLiteral("qtbase_zh_CN"), dir)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}

void registerShellBars(const AppDir& dir) {
    registerAction(QStringLiteral("shell.help"), [dir] { showHelp(dir, g_main); });
    registerAction(QStringLiteral("shell.about"), [] {
        auto* box = new AboutBox(g_main);
        box->open();
    });
    registerScreen(QStringLiteral("shell.orgName"), [] { return new OrgNameScreen; });
    registerScreen(QStringLiteral("shell.register"), [dir] { return new RegistrationScreen(dir); });
    registerScreen(QStringLiteral("shell.password"), [dir] { return new PasswordScreen(dir); });
    registerScreen(QStringLiteral("shell.deregister"), [dir] { return new DeletionScreen(dir); });
}

int runGui(const QString& appDirOption) {
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    installChineseTranslation();
    // Without a display nobody can press a button: messages go to standard error.
    static ConsoleMessages console;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) ui::setMessages(&console);

    const AppDir dir = AppDir::locate(appDirOption);
    QDir().mkpath(dir.root());

    // One copy per application folder, the command line's runs included: a command that is
    // about to finish is waited for, a running window is said at once. The lock lives as long
    // as this process; a folder that cannot be locked is not worked on.
    static os::InstanceLock lock;
    QString lockError;
    const auto held =
        lock.acquireWaiting(dir.root(), os::InstanceLock::kWaitMs, &lockError, os::InstanceLock::Holder::Window);
    if (held == os::InstanceLock::Result::HeldElsewhere) {
        ui::messages().show(lock.heldByWindow() ? alreadyRunningText() : commandWorkingText(dir.root()),
                            BoxKind::OkExclamation, QStringLiteral("系统提示"));
        return 1;
    }
    if (held == os::InstanceLock::Result::Failed) {
        ui::messages().show(lockError, BoxKind::OkExclamation, QStringLiteral("系统提示"));
        return 1;
    }
    // A save cut short by a kill is finished before anything is read.
    QString recoverError;
    if (!commit::prepareFolder(dir, nullptr, &recoverError)) ui::say(recoverError);

    shell::Session& g = shell::session();
    g.appDir = dir;
    QString error;
    QStringList created;
    if (!catalogue::init(dir, &created, &error)) ui::say(error);
    if (!accounts::widenToCatalogue(dir, &error)) ui::say(error);
    QString helpError;
    installHelpFile(dir, &helpError); // a missing manual is said when the help bar is used

    MainWindow w(dir);
    g_main = &w;
    g.lockForLogin();
    g.restoreVars(); // a missing or unreadable file leaves the values empty
    registerShellBars(dir);
    w.refreshGates();
    QObject::connect(
        &w, &MainWindow::exitChosen, qApp,
        [] {
            if (exitAllowed()) QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    // Without a window manager a maximise request is not acted on: take the screen ourselves.
    if (QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
    w.showMaximized();

    if (needsFirstAdministrator(dir)) {
        if (!obtainFirstAdministrator(dir, &w, [](FirstStartDialog& d) { return d.exec(); })) return 0;
        runFirstStartOffer(dir, ui::messages());
    }

    auto* login = new LoginScreen(dir, &w);
    QObject::connect(login, &LoginScreen::loggedIn, &w, [&w, dir] {
        w.refreshGates();
        // Once the login screen is gone: work a crash left is offered back.
        QTimer::singleShot(0, &w, [dir] { offerUnfinishedWork(dir, ui::messages()); });
    });
    QObject::connect(login, &LoginScreen::closed, &w, [&w] { w.refreshGates(); });
    login->open();

    const int rc = QApplication::exec();
    g_main = nullptr;
    return rc;
}

} // namespace tess::shell

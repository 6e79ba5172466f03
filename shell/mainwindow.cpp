// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/mainwindow.h"

#include "shell/menu.h"
#include "store/files.h"
#include "shell/session.h"
#include "ui/keys.h"
#include "ui/messageboxes.h"
#include "ui/screen.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QShortcut>
#include <QStatusBar>

// The icons live in a static library: their resource is registered by hand, outside any namespace.
static void registerIcons() { Q_INIT_RESOURCE(icons); }

namespace tess::shell {

namespace {
// Alt+letter opens a pad. These letters are kept out of the screens' buttons (ui/keys.h), so a
// screen's Alt+letter never meets a pad's, enabled or not.
QChar padLetter(int number) {
    static const char letters[] = "SZCTBKAJUOHQ"; // pads 1 … 12
    return number >= 1 && number <= 12 ? QChar::fromLatin1(letters[number - 1]) : QChar();
}

// Inside an open drop-down a bar is chosen by its place: 1 … 9, then A, B, ….
QString barCaption(const QString& caption, int place) {
    const QChar key = place < 9 ? QChar(u'1' + place) : QChar(u'A' + (place - 9));
    return ui::withMnemonic(caption, key);
}
} // namespace

// The resource has to be registered before the first :/icons path is used, otherwise no picture
// would be found there.
QIcon appIcon() {
    // The program's icon, drawn once in packaging/icons and built in at each size.
    registerIcons();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/icons/tessaline-%1.png").arg(size));
    return icon;
}

// The name counts before the folder: 27.bmp in the application folder wins over 27.jpg in the
// current one. For the same name the current folder wins.
QString MainWindow::findBackground(const AppDir& dir) {
    const QStringList names = {QStringLiteral("27.bmp"), QStringLiteral("27.jpg"), QStringLiteral("27.gif")};
    for (const QString& name : names) {
        for (const QString& folder : {QDir::currentPath(), dir.root()}) {
            const QString f = findFile(folder, name);
            if (!f.isEmpty()) return f;
        }
    }
    return {};
}

MainWindow::MainWindow(const AppDir& dir, QWidget* parent) : QMainWindow(parent), dir_(dir) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tessaline"));
    setWindowIcon(appIcon());

    area_ = new QMdiArea(this);
    area_->setObjectName(QStringLiteral("mdiArea"));
    background_ = findBackground(dir);
    QPixmap picture;
    if (!background_.isEmpty() && picture.load(background_))
        area_->setBackground(QBrush(picture));
    else
        area_->setBackground(QColor(236, 236, 236));
    setCentralWidget(area_);
    ui::Screen::setHost(area_);

    buildMenu();
    // Status lines (what a screen saved, a long run's progress) stay on the window's foot.
    statusBar()->setObjectName(QStringLiteral("statusLine"));
    ui::guiMessages().statusSink = [bar = statusBar()](const QString& text) { bar->showMessage(text); };
    setGateListener([this] { refreshGates(); });
    refreshGates();

    // F1 opens the help file, as the help bar does.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::ApplicationShortcut);
    connect(f1, &QShortcut::activated, this, [] { runBar(QStringLiteral("shell.help")); });
}

MainWindow::~MainWindow() {
    setGateListener({});
    ui::guiMessages().statusSink = {};
    if (ui::Screen::host() == area_) ui::Screen::setHost(nullptr);
}

void MainWindow::buildMenu() {
    // Replaces whatever menu bar there was.
    auto* mb = new QMenuBar(this);
    mb->setObjectName(QStringLiteral("mainMenu"));
    setMenuBar(mb);
    mb->installEventFilter(this);
    for (const PadDef& p : mainMenu()) {
        QAction* action = nullptr;
        const QString caption = ui::withMnemonic(p.caption, padLetter(p.number));
        if (p.bars.empty()) {
            action = mb->addAction(caption);
            connect(action, &QAction::triggered, this, [this] {
                refreshGates();
                if (shell::session().a[11]) return;
                quitting_ = true;
                emit exitChosen();
            });
        } else {
            auto* menu = new QMenu(caption, mb);
            menu->setObjectName(QStringLiteral("pad%1").arg(p.number));
            int place = 0;
            for (const BarDef& b : p.bars) fill(menu, b, place++, p.gate);
            connect(menu, &QMenu::aboutToShow, this, &MainWindow::refreshGates);
            action = mb->addMenu(menu);
            menus_.insert(p.number, menu);
        }
        action->setObjectName(QStringLiteral("padAction%1").arg(p.number));
        pads_.insert(p.number, action);
    }
}

void MainWindow::fill(QMenu* menu, const BarDef& b, int place, int gate) {
    if (!b.children.empty()) {
        auto* sub = menu->addMenu(barCaption(b.caption, place));
        sub->setObjectName(menu->objectName() + QStringLiteral("_list"));
        int inner = 0;
        for (const BarDef& c : b.children) fill(sub, c, inner++, gate);
        connect(sub, &QMenu::aboutToShow, this, &MainWindow::refreshGates);
        return;
    }
    QString caption = barCaption(b.caption, place);
    // F1 opens the help from anywhere (the shortcut is the window's); the bar shows the key.
    if (b.id == QStringLiteral("shell.help")) caption += QStringLiteral("\tF1");
    QAction* a = menu->addAction(caption);
    a->setObjectName(QStringLiteral("bar_") + b.id);
    a->setEnabled(hasAction(b.id));
    const QString id = b.id;
    connect(a, &QAction::triggered, this, [this, id, gate] {
        // The flags are looked at again when the bar is chosen: a screen may have opened in
        // between, and a bar can be triggered without its drop-down (accessibility, scripts).
        refreshGates();
        if (gate != 0 && shell::session().a[std::size_t(gate)]) return;
        runBar(id);
    });
    bars_.insert(b.id, a);
}

void MainWindow::refreshGates() {
    const shell::Session& g = shell::session();
    for (const PadDef& p : mainMenu()) {
        QAction* a = pads_.value(p.number);
        if (!a) continue;
        // A set flag closes its pad: with a[3] true, pad 3 is grey. Gate 0 stands for no gate, so
        // slot 0 of the flags is not consulted.
        a->setEnabled(p.gate == 0 || !g.a[std::size_t(p.gate)]);
    }
    // Screens register as their subsystems come up; a bar is usable once it has one.
    for (auto it = bars_.cbegin(); it != bars_.cend(); ++it) it.value()->setEnabled(hasAction(it.key()));
}

QAction* MainWindow::pad(int number) const { return pads_.value(number); }
QMenu* MainWindow::padMenu(int number) const { return menus_.value(number); }
QAction* MainWindow::bar(const QString& id) const { return bars_.value(id); }

// Relies on buildMenu having entered an action for each pad of mainMenu(); the pointer is used
// without a test.
QStringList MainWindow::usablePads() {
    refreshGates();
    QStringList out;
    for (const PadDef& p : mainMenu())
        if (pads_.value(p.number)->isEnabled()) out << p.caption;
    return out;
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // Only the exit pad ends the program.
    if (quitting_)
        e->accept();
    else
        e->ignore();
}

// Flags can change without a call of gatesChanged. Looking at them on mouse, key and focus events,
// before the menu bar handles the event, means it acts on the current state. The event is then
// passed on.
bool MainWindow::eventFilter(QObject* o, QEvent* e) {
    if (o == menuBar()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::FocusIn:
            refreshGates();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

} // namespace tess::shell

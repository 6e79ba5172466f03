// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/screens/operationscreen.h"

#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/readtable.h"
#include "ui/sessionhooks.h"
#include "ui/tablegrid.h"
#include "ui/yearmonthboxes.h"

#include <QFileDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tess::ops {

namespace {

// Builds and runs a screen from an Operation's declaration, so one class serves many operations.
// At static initialisation two sources are registered, which give a menu bar either a screen
// factory or an action that runs at once. The constructor lays out the declared inputs and hooks
// their steps to focus and key events. A step then goes through run, which copies the boxes into
// job_, calls the step and moves the cursor as its outcome says. job_ is the state that steps,
// report and grid share; its messages pointer is set for the length of a step or report and
// cleared after.
QLabel* label(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

void addCentredRow(QBoxLayout* into, const std::vector<QWidget*>& widgets) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    into->addLayout(row);
}

// Every declared operation's bar opens its screen.
const bool barsDeclared = [] {
    // The operation is looked up inside the lambda, when a bar asks, so this registration does not
    // depend on the declarations having been initialised first. The factory keeps the pointer and
    // the screen a reference, so an Operation must outlive both.
    shell::registerScreenSource([](const QString& id) -> shell::ScreenFactory {
        const Operation* op = find(id);
        if (!op || op->ownScreen) return {};
        if (op->atOnce) return {};
        return [op]() -> ui::Screen* { return OperationScreen::make(*op); };
    });
    // A job without a screen runs as its bar is chosen.
    shell::registerActionSource([](const QString& id) -> shell::BarAction {
        const Operation* op = find(id);
        if (!op || !op->atOnce) return {};
        return [op] {
            // Each choice of the bar gets a fresh job, so nothing carries over from the run
            // before. atOnce is called only when hold has succeeded.
            Job job;
            job.dir = shell::session().appDir;
            job.messages = &ui::messages();
            if (QString e; !hold(*op, job, &e))
                ui::say(e);
            else
                op->atOnce(job);
        };
    });
    return true;
}();

} // namespace

OperationScreen::OperationScreen(const Operation& op, QWidget* parent) : ui::ReportScreen(op.title, parent), op_(op) {
    setObjectName(op.objectName);
    job_.dir = shell::session().appDir;
    job_.keepYear = [](const QString& y) { ui::rememberYear(y); };
    job_.keepMonth = [](const QString& m) { ui::rememberMonth(m); };
    // askPath below calls choosePath at the moment a step asks, so a replacement assigned after
    // construction takes effect. A key that no input declares gives an empty path, the same answer
    // as a cancelled dialog.
    choosePath = [this](const Input& in) {
        return in.folder ? QFileDialog::getExistingDirectory(this, in.dialogTitle, QDir::homePath())
                         : QFileDialog::getOpenFileName(this, in.dialogTitle, QDir::homePath());
    };
    job_.askPath = [this](const QString& key) {
        for (const Input& in : op_.inputs)
            if (in.key == key) return choosePath ? choosePath(in) : QString();
        return QString();
    };
    if (!op.printTable.isEmpty()) job_.table = catalogue::blank(op.printTable);

    auto* lay = new QVBoxLayout(this);
    if (op.view) {
        // A code table shown whole, printed as it stands.
        const Operation::View& v = *op.view;
        // Read before the grid is built, because the columns work on job_.table through the
        // pointer handed over below. The table takes the place of a blank one set above.
        job_.table = ui::readTable(job_.dir, v.table, ui::Unreadable::Say);
        lay->setContentsMargins(20, 16, 20, 16);
        auto* title = label(this, QStringLiteral("titleLabel"), v.title);
        QFont f = title->font();
        f.setPointSize(f.pointSize() + 4);
        f.setBold(true);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        lay->addWidget(title);
        std::vector<ui::Column> cols;
        for (const QString& c : v.columns) cols.push_back(ui::Column(c, c).readOnly());
        grid_ = new ui::TableGrid(&job_.table, cols, this);
        grid_->setObjectName(QStringLiteral("grid"));
        grid_->setRowHeights(25);
        // Widths go by position; columns beyond the end of the list keep the grid's own width.
        for (int c = 0; c < int(v.widths.size()); ++c) grid_->setColumnWidth(c, v.widths[std::size_t(c)]);
        grid_->setMinimumSize(v.minWidth, v.minHeight);
        lay->addWidget(grid_);
    } else {
        lay->setContentsMargins(30, 24, 30, 20);
        lay->setSpacing(14);
    }
    if (!op.heading.isEmpty()) lay->addWidget(ui::makeHeading(this, op.heading));
    if (!op.status.isEmpty()) {
        status_ = label(this, QStringLiteral("statusLine"), op.status);
        status_->setAlignment(Qt::AlignCenter);
        status_->setMinimumWidth(op.statusWidth);
    }
    if (status_ && op.statusFirst) lay->addWidget(status_);
    if (!op.prompt.isEmpty()) {
        auto* prompt = label(this, QStringLiteral("promptLabel"), op.prompt);
        prompt->setAlignment(Qt::AlignCenter);
        lay->addWidget(prompt);
    }

    // The boxes, row by row, each after its label.
    std::map<int, std::vector<QWidget*>> rows;
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Flag || in.kind == Input::Kind::Path ||
            (in.kind == Input::Kind::Text && in.boxName.isEmpty()))
            continue;
        // The map orders the rows by number, not by declaration: inputs declared with rows 2, 1, 1
        // give a first line with the second and third input and a second line with the first.
        auto& row = rows[in.row];
        if (!in.label.isEmpty()) row.push_back(label(this, in.labelName, in.label));
        if (in.kind == Input::Kind::Period && in.plainBoxes) {
            addPlainPeriod(in, row);
        } else if (in.kind == Input::Kind::Period) {
            // Both kinds of period set yearBox_ and monthBox_, so takeBoxes and the cursor moves
            // need not tell them apart. boxes_ stays null for plain boxes.
            boxes_ = new ui::YearMonthBoxes(this);
            yearBox_ = boxes_->yearBox();
            monthBox_ = boxes_->monthBox();
            row.push_back(boxes_);
        } else if (in.kind == Input::Kind::Text) {
            row.push_back(addBox(in));
            if (!in.after.isEmpty()) row.push_back(label(this, in.afterName, in.after));
        }
    }
    for (const auto& [n, widgets] : rows) addCentredRow(lay, widgets);

    if (status_ && !op.statusFirst) lay->addWidget(status_);
    if (!op.escLine.isEmpty()) {
        auto* esc = label(this, QStringLiteral("escLine"), op.escLine);
        esc->setAlignment(Qt::AlignCenter);
        lay->addWidget(esc);
    }
    if (op.produces == Produces::Report) addButtons(lay);

    if (yearBox_)
        setFocusProxy(yearBox_);
    else if (!texts_.isEmpty())
        setFocusProxy(texts_.value(op.inputs.front().key));
    else if (grid_)
        setFocusProxy(grid_);

    // Plain period boxes and text boxes were hooked up as they were made; only the combined period
    // widget is left. Its steps pass no box to run, so a SelectHere outcome selects nothing here.
    for (const Input& in : op.inputs) {
        if (in.kind != Input::Kind::Period || in.plainBoxes) continue;
        if (in.entered) ui::onEnter(boxes_->yearBox(), [this, step = in.entered] { run(step); });
        if (in.left && in.whenMonthLeft)
            ui::onLeave(boxes_->monthBox(), [this, step = in.left] { run(step); });
        else if (in.left)
            connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this, [this, step = in.left] { runPeriodStep(step); });
        if (!op.escLine.isEmpty())
            connect(boxes_, &ui::YearMonthBoxes::escapePressed, this, &OperationScreen::closeScreen);
    }
}

OperationScreen::~OperationScreen() = default;

OperationScreen* OperationScreen::make(const Operation& op) {
    auto* s = new OperationScreen(op);
    QString e;
    // The table is held in the screen's own job, so it stays held until closeTables or the end of
    // the screen. On failure the screen is deleted before the message is shown, and the caller
    // must expect nullptr.
    if (!hold(op, s->job_, &e)) {
        delete s;
        ui::say(e);
        return nullptr;
    }
    return s;
}

QLineEdit* OperationScreen::addBox(const Input& in) {
    const QByteArray name = in.boxName.toUtf8();
    QLineEdit* box = in.digits > 0 ? ui::digitBox(this, name.constData(), in.digits, in.width)
                                   : ui::formBox(this, name.constData(), in.maxLength, ui::BoxWidth::pixels(in.width));
    // A digit box that is the only one has no next box for Enter to move to; its leave step is
    // hooked to keys further down instead.
    if (in.digits > 0 && !in.onlyBox) ui::enterMovesOn(box);
    if (!in.pattern.isEmpty()) box->setValidator(new QRegularExpressionValidator(QRegularExpression(in.pattern), box));
    // The validator restrains typing only: setText puts the initial text in without checking it.
    // The step hooks come later, so filling the box cannot start a step.
    box->setText(in.initial);
    // takeBoxes copies the text into job_.values under this key, so keys must be unique: a second
    // insert would replace the first box here.
    texts_.insert(in.key, box);
    if (!op_.escLine.isEmpty()) ui::onEscape(box, [this] { closeScreen(); });
    if (in.entered) ui::onEnter(box, [this, step = in.entered] { run(step); });
    if (in.left) {
        auto leave = [this, step = in.left, box] { runPeriodStep(step, box); };
        if (in.onlyBox) ui::leaveOnKeys(box, leave);
        ui::onLeave(box, leave);
    }
    return box;
}

void OperationScreen::addPlainPeriod(const Input& in, std::vector<QWidget*>& row) {
    const auto [savedYear, savedMonth] = ui::savedPeriod();
    yearBox_ = ui::digitBox(this, "yearBox", 4, 5);
    monthBox_ = ui::digitBox(this, "monthBox", 2, 3);
    // Filled before the hooks are attached, as in addBox.
    if (in.startsSaved) {
        yearBox_->setText(savedYear);
        monthBox_->setText(savedMonth);
    }
    row.insert(row.end(), {yearBox_, label(this, QStringLiteral("yearLabel"), QStringLiteral("年")), monthBox_,
                           label(this, QStringLiteral("monthLabel"), QStringLiteral("月"))});
    for (QLineEdit* b : {yearBox_, monthBox_}) {
        ui::enterMovesOn(b);
        ui::onEscape(b, [this] { closeScreen(); });
    }
    // Each hook passes its own box, so SelectHere can mark the text the step refused. Only the
    // month's leave step goes through runPeriodStep and can be put off; the year's steps run at
    // once.
    if (in.entered) ui::onEnter(yearBox_, [this, step = in.entered] { run(step, yearBox_); });
    if (in.yearLeft) ui::onLeave(yearBox_, [this, step = in.yearLeft] { run(step, yearBox_); });
    if (in.monthEntered) ui::onEnter(monthBox_, [this, step = in.monthEntered] { run(step, monthBox_); });
    if (in.left) ui::onLeave(monthBox_, [this, step = in.left] { runPeriodStep(step, monthBox_); });
}

void OperationScreen::addButtons(QBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    // The captions in op_.buttons are matched by position: 0 preview, 1 print, 2 end. The first
    // button is remembered as the target of Cursor::Buttons.
    const struct {
        const char* name;
        void (OperationScreen::*slot)();
    } buttons[] = {{"previewButton", &OperationScreen::preview},
                   {"printButton", &OperationScreen::print},
                   {"endButton", &OperationScreen::closeScreen}};
    for (int k = 0; k < 3; ++k) {
        auto* button = new QPushButton(op_.buttons.value(k), this);
        button->setObjectName(QString::fromUtf8(buttons[k].name));
        button->setMinimumWidth(90);
        connect(button, &QPushButton::clicked, this, buttons[k].slot);
        row->addWidget(button);
        if (k == 0) previewButton_ = button;
    }
    row->addStretch();
    into->addLayout(row);
}

void OperationScreen::run(const Step& step, QLineEdit* from) {
    // A batch run is never started twice at once, nor after the screen began to close.
    if (op_.queued && (running_ || isClosing())) return;
    // The guard drops a step instead of keeping it for later, and it covers all steps of a queued
    // operation, the year's included. Other operations may enter run again while a step is still
    // going.
    running_ = true;
    takeBoxes();
    // Declared outside the call because job_.messages points at it during the step; the pointer is
    // cleared before this object goes.
    std::unique_ptr<ui::StatusLineMessages> line;
    if (status_)
        line = std::make_unique<ui::StatusLineMessages>(
            ui::messages(), status_,
            op_.statusAlso ? ui::StatusLineMessages::Status::AlsoInner : ui::StatusLineMessages::Status::LineOnly);
    job_.messages = line ? static_cast<Messages*>(line.get()) : &ui::messages();
    const Outcome o = step(job_);
    job_.messages = nullptr;
    // Saved values go back and running_ is cleared before the cursor moves, since a focus change
    // can start another step. That step reads the session's values first, and in a queued
    // operation it would be dropped if running_ were still set.
    giveSaved();
    running_ = false;
    switch (o.cursor) {
    case Outcome::Cursor::Year:
        ui::sendFocus(yearBox_);
        break;
    case Outcome::Cursor::Month:
        ui::sendFocus(monthBox_);
        break;
    case Outcome::Cursor::SelectHere:
        if (from) from->selectAll();
        break;
    case Outcome::Cursor::Close:
        closeScreen();
        break;
    case Outcome::Cursor::Buttons:
        if (previewButton_) ui::sendFocus(previewButton_);
        break;
    case Outcome::Cursor::Stay:
        break;
    }
}

void OperationScreen::runPeriodStep(const Step& step, QLineEdit* from) {
    if (!op_.queued) return run(step, from);
    // Run after the focus move that accepted the month, never inside it.
    QTimer::singleShot(0, this, [this, step, from] { run(step, from); });
}

namespace {
// The session's saved values an operation keeps in its job, by name.
int* savedValue(const QString& name) {
    // A name not listed here gives nullptr and both callers skip it, so a new saved value needs
    // its own line. The pointer leads into the live session, which lets giveSaved write through
    // it.
    if (name == QLatin1String("dyldyh")) return &shell::session().dyldyh;
    return nullptr;
}
} // namespace

void OperationScreen::takeBoxes() {
    if (yearBox_) {
        job_.yearText = yearBox_->text();
        job_.monthText = monthBox_->text();
    }
    // The boxes win over the job: a value a step wrote under a box's key is overwritten at the
    // next run unless the box shows it too.
    for (auto it = texts_.cbegin(); it != texts_.cend(); ++it) job_.values.insert(it.key(), it.value()->text());
    for (const QString& name : op_.saved)
        if (const int* v = savedValue(name)) job_.notes.insert(name, QString::number(*v));
}

void OperationScreen::giveSaved() {
    // Runs after a stopped step as well. A note that is missing or not a number is stored as 0.
    for (const QString& name : op_.saved)
        if (int* v = savedValue(name)) *v = job_.notes.value(name).toInt();
}

ReportPtr OperationScreen::makeReport(QString* warning, QString* error) {
    // The code tables as they are now: a material added meanwhile prints with its name.
    for (const QString& name : op_.reads)
        job_.tables[name] = std::make_shared<const Table>(
            ui::readTable(job_.dir, name, op_.readsQuietly ? ui::Unreadable::Silent : ui::Unreadable::Say));
    job_.vdwmc = shell::session().vdwmc;
    // The boxes may have been edited since the last step, so the report takes them afresh. An
    // operation without a report function gives nullptr.
    takeBoxes();
    job_.messages = &ui::messages();
    ReportPtr r = op_.report ? op_.report(job_, warning, error) : nullptr;
    job_.messages = nullptr;
    giveSaved();
    return r;
}

void OperationScreen::closeTables() {
    // Without a print table nothing is emptied, so a code table on view keeps its rows under the
    // grid. The held table is released either way.
    if (!op_.printTable.isEmpty()) job_.table.zap(nullptr);
    job_.held.reset();
}

// Also nullptr when the bar opens a screen of another class, as an operation with ownScreen may.
OperationScreen* openOperation(const QString& id) { return qobject_cast<OperationScreen*>(shell::openScreen(id)); }

} // namespace tess::ops

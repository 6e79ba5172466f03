// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/screens/operationscreen.h"

#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/readtable.h"
#include "ui/tablegrid.h"
#include "ui/yearmonthboxes.h"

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
    shell::registerScreenSource([](const QString& id) -> shell::ScreenFactory {
        const Operation* op = find(id);
        if (!op || op->ownScreen) return {};
        return [op]() -> ui::Screen* { return new OperationScreen(*op); };
    });
    return true;
}();

} // namespace

OperationScreen::OperationScreen(const Operation& op, QWidget* parent) : ui::ReportScreen(op.title, parent), op_(op) {
    setObjectName(op.objectName);
    job_.dir = shell::session().appDir;
    if (!op.printTable.isEmpty()) job_.table = catalogue::blank(op.printTable);

    auto* lay = new QVBoxLayout(this);
    if (op.view) {
        // A code table shown whole, printed as it stands.
        const Operation::View& v = *op.view;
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
        for (int c = 0; c < int(v.widths.size()); ++c) grid_->setColumnWidth(c, v.widths[std::size_t(c)]);
        grid_->setMinimumSize(v.minWidth, v.minHeight);
        lay->addWidget(grid_);
    } else {
        lay->setContentsMargins(30, 24, 30, 20);
        lay->setSpacing(14);
    }
    if (!op.status.isEmpty()) {
        status_ = label(this, QStringLiteral("statusLine"), op.status);
        status_->setAlignment(Qt::AlignCenter);
        status_->setMinimumWidth(op.statusWidth);
    }
    if (status_ && op.statusFirst) lay->addWidget(status_);

    // The boxes, row by row, each after its label.
    std::map<int, std::vector<QWidget*>> rows;
    for (const Input& in : op.inputs) {
        if (in.kind == Input::Kind::Flag || (in.kind == Input::Kind::Text && in.boxName.isEmpty())) continue;
        auto& row = rows[in.row];
        if (!in.label.isEmpty()) row.push_back(label(this, in.labelName, in.label));
        if (in.kind == Input::Kind::Period) {
            boxes_ = new ui::YearMonthBoxes(this);
            row.push_back(boxes_);
        } else {
            row.push_back(addBox(in));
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

    if (boxes_)
        setFocusProxy(boxes_->yearBox());
    else if (!texts_.isEmpty())
        setFocusProxy(texts_.value(op.inputs.front().key));
    else if (grid_)
        setFocusProxy(grid_);

    for (const Input& in : op.inputs) {
        if (in.kind != Input::Kind::Period) continue;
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

QLineEdit* OperationScreen::addBox(const Input& in) {
    QLineEdit* box = ui::formBox(this, in.boxName.toUtf8().constData(), in.maxLength, ui::BoxWidth::pixels(in.width));
    if (!in.pattern.isEmpty()) box->setValidator(new QRegularExpressionValidator(QRegularExpression(in.pattern), box));
    box->setText(in.initial);
    texts_.insert(in.key, box);
    if (in.entered) ui::onEnter(box, [this, step = in.entered] { run(step); });
    if (in.left) ui::onLeave(box, [this, step = in.left] { run(step); });
    return box;
}

void OperationScreen::addButtons(QBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->addStretch();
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

void OperationScreen::run(const Step& step) {
    // A batch run is never started twice at once, nor after the screen began to close.
    if (op_.queued && (running_ || isClosing())) return;
    running_ = true;
    takeBoxes();
    std::unique_ptr<ui::StatusLineMessages> line;
    if (status_)
        line = std::make_unique<ui::StatusLineMessages>(
            ui::messages(), status_,
            op_.statusAlso ? ui::StatusLineMessages::Status::AlsoInner : ui::StatusLineMessages::Status::LineOnly);
    job_.messages = line ? static_cast<Messages*>(line.get()) : &ui::messages();
    const Outcome o = step(job_);
    job_.messages = nullptr;
    giveSaved();
    running_ = false;
    switch (o.cursor) {
    case Outcome::Cursor::Year:
        ui::sendFocus(boxes_->yearBox());
        break;
    case Outcome::Cursor::Month:
        ui::sendFocus(boxes_->monthBox());
        break;
    case Outcome::Cursor::Buttons:
        if (previewButton_) ui::sendFocus(previewButton_);
        break;
    case Outcome::Cursor::Stay:
        break;
    }
}

void OperationScreen::runPeriodStep(const Step& step) {
    if (!op_.queued) return run(step);
    // Run after the focus move that accepted the month, never inside it.
    QTimer::singleShot(0, this, [this, step] { run(step); });
}

namespace {
// The session's saved values an operation keeps in its job, by name.
int* savedValue(const QString& name) {
    if (name == QLatin1String("dyldyh")) return &shell::session().dyldyh;
    return nullptr;
}
} // namespace

void OperationScreen::takeBoxes() {
    if (boxes_) {
        job_.yearText = boxes_->yearText();
        job_.monthText = boxes_->monthText();
    }
    for (auto it = texts_.cbegin(); it != texts_.cend(); ++it) job_.values.insert(it.key(), it.value()->text());
    for (const QString& name : op_.saved)
        if (const int* v = savedValue(name)) job_.notes.insert(name, QString::number(*v));
}

void OperationScreen::giveSaved() {
    for (const QString& name : op_.saved)
        if (int* v = savedValue(name)) *v = job_.notes.value(name).toInt();
}

ReportPtr OperationScreen::makeReport(QString* warning, QString* error) {
    // The code tables as they are now: a material added meanwhile prints with its name.
    for (const QString& name : op_.reads)
        job_.tables[name] = std::make_shared<const Table>(
            ui::readTable(job_.dir, name, op_.readsQuietly ? ui::Unreadable::Silent : ui::Unreadable::Say));
    job_.vdwmc = shell::session().vdwmc;
    takeBoxes();
    job_.messages = &ui::messages();
    ReportPtr r = op_.report ? op_.report(job_, warning, error) : nullptr;
    job_.messages = nullptr;
    giveSaved();
    return r;
}

void OperationScreen::closeTables() {
    if (!op_.printTable.isEmpty()) job_.table.zap(nullptr);
}

OperationScreen* openOperation(const QString& id) { return qobject_cast<OperationScreen*>(shell::openScreen(id)); }

} // namespace tess::ops

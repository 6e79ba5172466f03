// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/screens/quickadd.h"
#include "store/fields.h"
#include "store/utf8.h"
#include "ui/formkit.h"
#include "ui/callerblock.h"
#include "ui/placement.h"

#include "ui/focus.h"
#include "ui/messageboxes.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tess::master {

namespace {

// Every box of the quick-add dialogs is at least this wide.
const ui::BoxWidth kBoxWidth = ui::BoxWidth::atLeastZeros(36);

// Adds a missing material or supplier from a small dialog that has no OK button. open() takes the
// code or number from the caller line and puts the cursor in the first box; rules on entering a
// box send the cursor back while an earlier box isn't acceptable. Leaving the short code box runs
// lastBoxLeft(), which checks all boxes again, appends the record through appendRecord(), returns
// to the caller and calls finish(). The code tables are held by reference, so they must outlive
// the dialog.
void addRow(QGridLayout* grid, QWidget* parent, const QString& label, QLineEdit* b) {
    auto* l = new QLabel(label, parent);
    l->setObjectName(b->objectName() + QStringLiteral("Label"));
    l->setBuddy(b);
    // An empty QGridLayout already counts one row, so the first pair lands in row 1 and the later
    // ones follow below it.
    const int row = grid->rowCount();
    grid->addWidget(l, row, 0);
    grid->addWidget(b, row, 1);
}

// The box that must be filled before `b` may take the cursor.
void filledBefore(QLineEdit* b, QLineEdit* before) {
    // The cursor has already arrived in `b` when this runs and is then sent back. Chained over
    // several boxes, it leads back to the first empty one.
    ui::onEnter(b, [before] {
        if (before->text().trimmed().isEmpty()) ui::sendFocus(before);
    });
}

} // namespace

// ---------------------------------------------------------------- frame

QuickAddDialog::QuickAddDialog(QWidget* over)
    : QDialog(over ? over->window() : nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(utf8("添加科目"));
    // The dialog deletes itself once a close is accepted, so a caller must not use its pointer
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the calling screen is blocked, so the help pad stays usable.
    ui::blockCallerWhileOpen(this, over);
}

// The size is settled before centring, as the position is worked out from it. show() returns at
// once, so the result reaches the caller through the caller line and onClosed, not as a return
// value.
void QuickAddDialog::open() {
    adjustSize();
    ui::centreOverParent(this);
    show();
    raise();
    activateWindow();
}

void QuickAddDialog::finish() {
    if (finishing_) return;
    // Must be set before close(), because closeEvent() refuses a close without it; it also makes a
    // second finish() or a late Esc do nothing.
    finishing_ = true;
    close();
    // Still valid after close(): Qt defers the deletion asked for by WA_DeleteOnClose to the event
    // loop.
    if (onClosed) onClosed();
}

void QuickAddDialog::reject() {
    if (finishing_) return;
    if (ui::say(giveUpQuestion(), BoxKind::YesNoDefaultNo) != Answer::Yes) return;
    // Runs before finish(), so the caller has its place back by the time onClosed is called.
    gaveUp();
    finish();
}

// `code_` is filled by open(). For a line holding 0999001 the question reads "放弃增加科目代号0999001吗？".
QString MaterialQuickAdd::giveUpQuestion() const { return utf8("放弃增加科目代号") + code_ + utf8("吗？"); }

QString SupplierQuickAdd::giveUpQuestion() const { return utf8("放弃增加供应商") + caller_.handed + utf8("吗？"); }

// A close asked for by the window system, such as Alt+F4, is refused; only finish() lets the
// window go.
void QuickAddDialog::closeEvent(QCloseEvent* e) {
    if (finishing_)
        e->accept();
    else
        e->ignore();
}

// All values are tried in a row of an empty copy first, so a refused value leaves `t` without a
// half-filled row. The result is an index into `values`, which callers turn into the box to go
// back to, so their box arrays must keep the same order.
int QuickAddDialog::appendRecord(tess::Table& t, const std::vector<std::pair<QString, QString>>& values) {
    QString error;
    tess::Table scratch = t.emptyCopy();
    const int probe = scratch.appendBlank();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!scratch.setText(probe, values[i].first, values[i].second, &error)) {
            ui::say(error);
            return int(i);
        }
    }
    const int row = t.appendBlank();
    // Errors are not asked for here, since the scratch row has just taken the same values.
    for (const auto& [field, value] : values) t.setText(row, field, value, nullptr);
    // A failed save is reported, but the row stays in the table in memory and the result is still
    // -1.
    if (!t.path().isEmpty() && !t.save(&error)) ui::say(error);
    return -1;
}

// ---------------------------------------------------------------- materials

MaterialQuickAdd::MaterialQuickAdd(Member member, tess::Table& kmdmku, CallerLine caller)
    : QuickAddDialog(caller.over), member_(member), kmdmku_(kmdmku), caller_(std::move(caller)) {
    setObjectName(utf8("materialQuickAdd"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(10);
    name_ = ui::formBox(this, "nameBox", 36, kBoxWidth);
    spec_ = ui::formBox(this, "specBox", 0, kBoxWidth);
    unit_ = ui::formBox(this, "unitBox", 0, kBoxWidth);
    jm_ = ui::formBox(this, "jmBox", 0, kBoxWidth);
    addRow(grid, this, utf8("材料名称"), name_);
    addRow(grid, this, utf8("规   格"), spec_);
    addRow(grid, this, utf8("单    位"), unit_);
    addRow(grid, this, utf8("简    码"), jm_);
    filledBefore(spec_, name_);
    filledBefore(unit_, spec_);
    filledBefore(jm_, unit_);
    // Leaving this box is what submits the dialog.
    ui::onLeave(jm_, [this] { lastBoxLeft(); });
}

void MaterialQuickAdd::open() {
    code_ = caller_.text(utf8("材料编号"));
    if (member_ == Slip) slip_ = caller_.text(utf8("料单编号")).trimmed();
    caller_.lookup(false);
    QuickAddDialog::open();
    ui::sendFocus(name_);
}

void MaterialQuickAdd::lastBoxLeft() {
    const QString name = name_->text().trimmed(), spec = spec_->text().trimmed(), unit = unit_->text().trimmed(),
                  jm = jm_->text().trimmed();
    if (jm.isEmpty()) {
        ui::say(utf8("简码不能为空！"));
        // From the unit box the user moves on into the short code box again, and leaving that
        // repeats the check.
        ui::sendFocus(unit_);
        return;
    }
    // The order rule keeps these filled; a box emptied afterwards is sent back to as well.
    for (QLineEdit* b : {name_, spec_, unit_})
        if (b->text().trimmed().isEmpty()) {
            ui::sendFocus(b);
            return;
        }
    const int fName = kmdmku_.fieldIndex(fld::材料名称), fSpec = kmdmku_.fieldIndex(fld::规格),
              fUnit = kmdmku_.fieldIndex(fld::单位), fCode = kmdmku_.fieldIndex(fld::材料编号);
    // A material counts as present only when name, specification and unit all match a row that
    // isn't marked deleted. The first such row's code is reported, nothing is added, and the
    // dialog still closes.
    int existing = -1;
    for (int r = 0; r < kmdmku_.rowCount() && existing < 0; ++r)
        if (!kmdmku_.isDeleted(r) && sameCode(kmdmku_.text(r, fName), name) && sameCode(kmdmku_.text(r, fSpec), spec) &&
            sameCode(kmdmku_.text(r, fUnit), unit))
            existing = r;
    if (existing >= 0) {
        ui::say(name + QLatin1Char(' ') + spec + QLatin1Char(' ') + unit + utf8(" 已经存在，材料编号为：") +
                kmdmku_.trimmed(existing, fCode));
    } else {
        const int bad = appendRecord(kmdmku_, {{utf8("材料编号"), code_},
                                               {utf8("材料名称"), name},
                                               {utf8("规格"), spec},
                                               {utf8("单位"), unit},
                                               {utf8("JM"), jm}});
        if (bad >= 0) {
            // Value 0 is the code, which has no box, so the name box stands in for it. A unit that
            // doesn't fit gives 3, and boxes[3] is `unit_`.
            QLineEdit* boxes[] = {name_, name_, spec_, unit_, jm_};
            ui::sendFocus(boxes[bad]);
            return;
        }
    }
    back();
    finish();
}

// Serves an added record, an existing one and giving up alike, so the lookup paused in open() is
// resumed on each way out. Plan and BudgetPrice both return by row.
void MaterialQuickAdd::back() {
    caller_.lookup(true);
    if (member_ == Slip) {
        if (caller_.showSlip) caller_.showSlip(slip_);
    } else if (caller_.goToRow) {
        caller_.goToRow(caller_.row);
    }
}

// ---------------------------------------------------------------- suppliers

SupplierQuickAdd::SupplierQuickAdd(tess::Table& hysbmku, CallerLine caller)
    : QuickAddDialog(caller.over), hysbmku_(hysbmku), caller_(std::move(caller)) {
    setObjectName(utf8("supplierQuickAdd"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 16, 24, 20);
    // The dialog is held at the layout's size hint, so the user can't resize it.
    lay->setSizeConstraint(QLayout::SetFixedSize);
    auto* heading = new QLabel(utf8("增加供应商信息"), this);
    heading->setObjectName(utf8("headingLabel"));
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    heading->setFont(f);
    lay->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    lay->addLayout(grid);
    number_ = ui::formBox(this, "numberBox", 3, kBoxWidth);
    number_->setValidator(new QRegularExpressionValidator(QRegularExpression(utf8("[0-9]*")), number_));
    name_ = ui::formBox(this, "nameBox", 40, kBoxWidth);
    jm_ = ui::formBox(this, "jmBox", 0, kBoxWidth);
    addRow(grid, this, utf8("供应商编号"), number_);
    addRow(grid, this, utf8("供应商名称"), name_);
    addRow(grid, this, utf8("简    码"), jm_);

    // Each time the cursor enters, the caller's number is put back, so a number edited here is
    // lost when the box is entered again.
    ui::onEnter(number_, [this] { number_->setText(caller_.handed); });
    ui::onEnter(name_, [this] {
        if (!numberFree()) ui::sendFocus(number_);
    });
    ui::onEnter(jm_, [this] {
        if (!nameFree()) ui::sendFocus(name_);
    });
    ui::onLeave(jm_, [this] { lastBoxLeft(); });
    setFocusProxy(number_);
}

void SupplierQuickAdd::open() {
    number_->setText(caller_.handed);
    QuickAddDialog::open();
    ui::sendFocus(number_);
}

// An empty number is refused without a message; a taken one is reported with the name of the
// supplier that holds it.
bool SupplierQuickAdd::numberFree() {
    const QString number = number_->text().trimmed();
    if (number.isEmpty()) return false;
    const int row = hysbmku_.findFirst(hysbmku_.fieldIndex(fld::hysbh), number);
    if (row < 0) return true;
    ui::say(utf8("简码 ") + number + utf8("已经存在 单位名称：") + hysbmku_.trimmed(row, fld::hysmc));
    return false;
}

bool SupplierQuickAdd::nameFree() {
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) return false;
    const int row = hysbmku_.findFirst(hysbmku_.fieldIndex(fld::hysmc), name);
    if (row < 0) return true;
    ui::say(utf8("单位名称：") + name + utf8("已经存在 简码 ") + hysbmku_.trimmed(row, fld::hysjm));
    return false;
}

void SupplierQuickAdd::lastBoxLeft() {
    // The boxes' own rules stop a taken number or name on the way in; a box changed and
    // passed by mouse is held to the same rules here.
    if (!numberFree()) {
        ui::sendFocus(number_);
        return;
    }
    if (!nameFree()) {
        ui::sendFocus(name_);
        return;
    }
    const QString number = number_->text().trimmed();
    const int bad = appendRecord(
        hysbmku_,
        {{utf8("hysbh"), number}, {utf8("hysmc"), name_->text().trimmed()}, {utf8("hysjm"), jm_->text().trimmed()}});
    if (bad >= 0) {
        // Same order as the values above: a name that doesn't fit gives 1, and boxes[1] is
        // `name_`. The short code isn't checked for being empty.
        QLineEdit* boxes[] = {number_, name_, jm_};
        ui::sendFocus(boxes[bad]);
        return;
    }
    // Handed back before finish(), so the caller already has the number when onClosed runs.
    caller_.handBack(number);
    finish();
}

} // namespace tess::master

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quick-add dialogs "添加科目": a material whose code the user typed in a line but the
// code table lacks, or a supplier whose number the slip header names but the supplier
// table lacks. Boxes are filled in order; leaving the last box adds the record (or says
// why not) and closes. A record they add is written to the table's file at once, so the
// code table has it whether or not the calling screen's work is ended.
//
//     auto* q = new master::MaterialQuickAdd(master::MaterialQuickAdd::Slip, kmdmku, line);
//     q->open();

#include "master/screens/caller.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

namespace tess::master {

// Dialog frame shared by the quick-adds: centred over the caller, no close box; it closes
// through finish(), or when Esc is answered Yes to "give up the new code?" (nothing added).
class QuickAddDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuickAddDialog(QWidget* over);
    void open() override;
    void finish();
    // Runs when the dialog has closed (after the record was added or refused).
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* e) override;
    // Esc: asks whether to give up the new code.
    void reject() override;
    virtual QString giveUpQuestion() const = 0;
    // The caller is given its place back after giving up.
    virtual void gaveUp() {}
    // Checks that the values fit the table's fields (in a scratch row) and appends them;
    // a value that does not fit is reported and nothing is added. Saves the table when it
    // has a file. Returns the field that did not fit (-1: added).
    int appendRecord(tess::Table& t, const std::vector<std::pair<QString, QString>>& values);

private:
    bool finishing_ = false;
};

class MaterialQuickAdd : public QuickAddDialog {
    Q_OBJECT
public:
    enum Member { Slip, Plan, BudgetPrice };
    MaterialQuickAdd(Member member, tess::Table& kmdmku, CallerLine caller);
    // Takes the line's code, remembers the caller's place, pauses its lookup, shows the dialog.
    void open() override;

    QLineEdit* nameBox() const { return name_; }
    QLineEdit* specBox() const { return spec_; }
    QLineEdit* unitBox() const { return unit_; }
    QLineEdit* jmBox() const { return jm_; }
    // The code the dialog adds: the caller's line's, taken when it opened.
    const QString& code() const { return code_; }

protected:
    QString giveUpQuestion() const override;
    void gaveUp() override { back(); }

private:
    void lastBoxLeft();
    void back();

    Member member_;
    tess::Table& kmdmku_;
    CallerLine caller_;
    QString code_, slip_;
    QLineEdit *name_, *spec_, *unit_, *jm_;
};

// "增加供应商信息": the number is the one the caller hands over; the new supplier's number is
// handed back, to wait for the slip header's supplier box.
class SupplierQuickAdd : public QuickAddDialog {
    Q_OBJECT
public:
    // The caller hands the typed number over; the number added is handed back.
    SupplierQuickAdd(tess::Table& hysbmku, CallerLine caller);
    // Shows the dialog with the number box holding the number handed over, and the cursor.
    void open() override;

    QLineEdit* numberBox() const { return number_; }
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* jmBox() const { return jm_; }

protected:
    QString giveUpQuestion() const override;

private:
    // The refusals of the number and the name; true when the box may be passed.
    bool numberFree();
    bool nameFree();
    void lastBoxLeft();

    tess::Table& hysbmku_;
    CallerLine caller_;
    QLineEdit *number_, *name_, *jm_;
};

} // namespace tess::master

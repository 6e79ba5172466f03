// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The slip screens: "输入(修改)料单" and its price-difference variant "调整材料差价", one
// class with a mode. A month slip file is loaded into the working slip table wzku, slips
// are opened by number, their header and lines edited in the table, and "结束" writes the
// table back over the month slip file. Every change of the working table reaches the disk
// as it is made (slips/slipbook.h, startMonth): a month left without "结束" by a crash is
// offered back the next time a slip screen loads it. The line rules
// themselves are plain functions in slips/slipbook.h; this class wires them to the widgets.
//
// States, and what moves the screen from one to the next:
//
//     state          entered by                           cursor in       lines editable
//     ChoosingMonth  opening the screen                   year box        no
//     NoSlip         a month accepted; Esc in 摘要        slip box        no
//     Header         a slip number left                   the header      no
//     Lines          the issuer box left, receiver given  the grid        yes
//
//     Esc in the year box (ChoosingMonth only) closes without writing.
//     结束 is on in NoSlip, off in ChoosingMonth; the date box receiving the cursor on a slip
//     takes it away until the next NoSlip. 结束 writes the month back and closes.
//     插入 / 删除 / 恢复 are on once a slip's lines have been opened.

#include "slips/negativestock.h"
#include "store/appdir.h"
#include "store/period.h"
#include "store/table.h"
#include "store/worklog.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/screen.h"

#include <QDate>
#include <QPointer>

#include <optional>
#include <set>

class QCalendarWidget;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tess::ui {
class DisplayModeBox;
class EntryGrid;
class HintLine;
class YearMonthBoxes;
} // namespace tess::ui

namespace tess::slips {

class SlipScreen : public ui::Screen {
    Q_OBJECT
public:
    enum class Mode {
        Ordinary,   // amount = price × quantity
        Adjustment, // no quantity column; the amount is typed
    };
    enum class State { ChoosingMonth, NoSlip, Header, Lines };

    explicit SlipScreen(Mode mode, const AppDir& dir);
    explicit SlipScreen(Mode mode);

    Mode mode() const { return mode_; }
    State state() const { return state_; }
    tess::Table& lines() { return wzku_; }
    ui::EntryGrid* grid() const { return grid_; }
    QDate slipDate() const { return date_; }
    // Grid columns of this mode; -1 when the mode has none.
    int column(const QString& heading) const;

    // For shots: loads a period and opens a slip as a user would have.
    void showSlipForShot(const Period& p, const QString& slipNumber);

protected:
    void closeTables() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build();
    QGridLayout* buildHeader();
    ui::EntryGrid* buildGrid();
    bool openTables();
    void monthAccepted(const Period& p);
    void openSlip();
    void narrowTo(const QString& slipNumber, bool keepMarked);
    void setState(State s);
    void updateTotal();
    void writeHeader(int row);
    QString checkEdit(int row, int col, const QString& text) const;
    bool refusesDigit(int col, QKeyEvent* k) const;
    bool recompute(int row);
    bool adjustmentRow(int row) const;
    void endSlip();
    void finish();
    void quit();

    // Grid rules.
    void arrive(int row, int col);
    void leave(int fromRow, int fromCol, int toRow, int toCol);
    void checkCode(int row);
    QString teamName(int row) const;
    QString materialField(int row, const QString& field) const;

    // Header rules.
    void dateEntered();
    void supplierEntered();
    void receiverEntered();
    void issuerEntered();
    void issuerLeft();
    void dayChosen(const QDate& d);
    void showCalendar();
    void setSlipDate(const QDate& d);
    QString receiverHint() const;

    // Windows opened over the screen.
    void cursorBack(int row, int col);
    void pickMaterial(int row, const QString& cellText);
    void addMaterial(int row);
    void pickTeam(int row);
    void pickSupplier();
    void addSupplier(const QString& number);

    void insertLine();
    void deleteLine();
    void restoreLine();
    // An issue line left with its material's stock below nothing: said once per line.
    void warnShortfall(int row);

    Mode mode_;
    AppDir dir_;
    WorkLog log_; // the working table's changes, until "结束"
    std::function<void()> flushNow_;
    State state_ = State::ChoosingMonth;
    std::optional<Period> period_;
    std::optional<slips::Openings> openings_; // the month's posted opening, when there is one
    QHash<int, QString> warned_;              // per line, what its shortfall was said for
    QString slip_;                            // the open slip's number
    QDate date_;
    bool lookupOn_ = true;
    // A supplier number picked or added, waiting for the supplier box to take it.
    std::optional<QString> pendingSupplier_;
    ui::ProgramMoves moves_{this}; // a leave rule sent the cursor back: the arrival rules wait
    bool linesOpened_ = false;
    // Adjustment lines of the ordinary screen (quantity 0 with an amount when loaded):
    // their amount is kept until a quantity is typed.
    std::set<int> adjustments_;

    tess::Table wzku_, kmdmku_, sgdwku_, hysbmku_;
    bool tablesOpen_ = false;

    ui::YearMonthBoxes* period_boxes_ = nullptr;
    QLabel* heading_ = nullptr;
    QLineEdit* slipBox_ = nullptr;
    QLineEdit* dateBox_ = nullptr;
    QPushButton* calendarButton_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    QLineEdit* supplierBox_ = nullptr;
    QLineEdit* receiverBox_ = nullptr;
    QLineEdit* issuerBox_ = nullptr;
    ui::EntryGrid* grid_ = nullptr;
    QLabel* total_ = nullptr;
    ui::HintLine* hint_ = nullptr;
    ui::EditButtons buttons_;
    ui::DisplayModeBox* display_ = nullptr;

    // Grid columns; the name, specification and unit columns (2 to 4) are passed by.
    int cSummary_ = 0, cCode_ = 1, cPrice_ = 5, cTeam_ = 6, cDir_ = 7;
    int cQty_ = 8, cAmount_ = 9;
};

} // namespace tess::slips

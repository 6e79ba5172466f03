// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The form pieces screens are built from: boxes, labels, label-box rows, the heading and
// the 插入/删除/恢复/结束 button row.

#include <QLineEdit>
#include <QString>

#include <functional>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tess::ui {

// A text box with a length limit; password boxes show "*" for each character.
QLineEdit* makeBox(QWidget* parent, const char* objectName, int maxLength, bool password = false);
QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& text);

// How wide a form box is, fixed unless said: `pixels`; `digits`, the text of n zeros and 12 pixels
// for the frame; `zeros`, n times one zero's width and the frame (a little narrower where the
// font's advances are fractional); `atLeastZeros`, n times one zero's width as its least width.
struct BoxWidth {
    enum class Kind { Pixels, Digits, Zeros, AtLeastZeros };
    Kind kind;
    int n;
    static BoxWidth pixels(int px) { return {Kind::Pixels, px}; }
    static BoxWidth digits(int n) { return {Kind::Digits, n}; }
    static BoxWidth zeros(int n) { return {Kind::Zeros, n}; }
    static BoxWidth atLeastZeros(int n) { return {Kind::AtLeastZeros, n}; }
};
void setBoxWidth(QLineEdit* box, BoxWidth width);

// An entry box of a form: at most `maxLength` characters (no limit when 0), as wide as `width`,
// and Enter moves on like Tab.
QLineEdit* formBox(QWidget* parent, const char* objectName, int maxLength, BoxWidth width);
// Only the digits 0-9 can be typed into the box.
void digitsOnly(QLineEdit* box);
// A box for a number of at most `digits` digits (a year, a month, a team), `widthDigits` zeros
// wide; Enter is left to the screen (some move on, some run the screen's work).
QLineEdit* digitBox(QWidget* parent, const char* objectName, int digits, int widthDigits);
// Adds "label  box" as the next row of a grid.
void addRow(QGridLayout* grid, QLabel* label, QWidget* box);

// On a box that is the only place the cursor can go (Tab would not move it), Tab, Shift+Tab,
// Enter and Return count as leaving it: `fn` runs and the key is eaten.
void leaveOnKeys(QWidget* box, std::function<void()> fn);

// A box that takes no more than `bytes` bytes of GBK text, counted as it is typed (a Chinese
// character takes two): what the table field holds, never more.
void limitToBytes(QLineEdit* box, int bytes);
// Bytes `text` takes in GBK (two for every character beyond ASCII).
int gbkBytes(QStringView text);

// The screen's heading: large bold text, centred. `scale` enlarges the font.
QLabel* makeHeading(QWidget* parent, const QString& text, const char* objectName = "headingLabel", double scale = 1.5);

// A button of a screen's button row: its text, objectName and tooltip; Enter in the screen
// never presses it by default.
QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& text, const QString& tip = {});

// The entry screens' button row: 插入 (insertButton), 删除 (deleteButton), 恢复
// (restoreButton, "恢复当前记录删除标记") and 结束 (endButton, "结束操作退出").
struct EditButtons {
    QPushButton* insert = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* restore = nullptr;
    QPushButton* end = nullptr;

    // `deleteTip` is the tooltip of 删除, if any. Buttons that take the focus on a click only
    // (`clickFocus`) leave the cursor where it was for Tab.
    static EditButtons make(QWidget* parent, const QString& deleteTip = {}, bool clickFocus = false);
    // Adds the four buttons to a row, in order.
    void addTo(QBoxLayout* row) const;
    // 插入, 删除 and 恢复 together (结束 follows its own rules).
    void setEditingEnabled(bool on) const;
};

} // namespace tess::ui

#pragma once
// Small helpers the shell's own screens share.

#include <QLineEdit>
#include <QString>

#include <functional>

class QGridLayout;
class QLabel;
class QWidget;

namespace tess::shell {

// A text box with a length limit; password boxes show "*" for each character.
QLineEdit* makeBox(QWidget* parent, const char* objectName, int maxLength, bool password = false);
QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& text);
// Adds "label  box" as the next row of a grid.
void addRow(QGridLayout* grid, QLabel* label, QWidget* box);

// On a box that is the only place the cursor can go (Tab would not move it), Tab, Shift+Tab,
// Enter and Return count as leaving it: `fn` runs and the key is eaten.
void leaveOnKeys(QWidget* box, std::function<void()> fn);

} // namespace tess::shell

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys that reach every control of a screen without the mouse.
//
// Each button of a screen gets an Alt+letter shown on it ("结束(&E)"), chosen so that no two
// buttons of the window share one and none meets a menu pad's (the pads take the letters
// outside buttonLetters()). Ctrl+Tab leaves a grid for the next control, Ctrl+Shift+Tab for
// the one before. A Screen and a PickList do both when they are first shown.

#include <QDate>
#include <QString>

#include <functional>

class QCalendarWidget;
class QWidget;

namespace tess::ui {

// "结束" with key E gives "结束(&E)"; a caption that has its key already, or a null key,
// stays as it is.
QString withMnemonic(const QString& caption, QChar key);
// The caption without its "(&X)" or "&": what the system's text is.
QString plainCaption(const QString& text);
// The letters buttons may take; the menu pads use the others.
const QString& buttonLetters();

// Gives every push button of `top` that has none an Alt+letter, unique within the window.
// Buttons inside grids, calendars and message boxes keep their own.
void giveMnemonics(QWidget* top);
// Ctrl+Tab (Ctrl+Shift+Tab) in `top` moves the cursor out of the grid it is in, to the next
// (previous) control; an open cell is written first, and a refused one keeps the cursor.
void ctrlTabLeavesGrids(QWidget* top);
// Both of the above, once per window.
void keyboardReach(QWidget* top);

// A month calendar by keyboard: the arrows move the day (the calendar's own keys), Enter
// chooses the day as a click does (`choose`), Esc closes it (`close`).
void calendarKeys(QCalendarWidget* calendar, std::function<void(const QDate&)> choose, std::function<void()> close);

// A month calendar that drops down under `anchor` (a date cell, a box) on `day`: a day chosen
// (click or Enter) goes to `choose`; Esc or a click elsewhere closes it; the cursor goes back
// to `anchor` either way.
QCalendarWidget* dropCalendar(QWidget* anchor, const QDate& day, std::function<void(const QDate&)> choose);

} // namespace tess::ui

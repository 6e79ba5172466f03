#pragma once
// "打印料单": a slip of a month printed on its form, ten lines a page.

#ifndef Q_MOC_RUN
#include "slips/slipprint.h"
#include "store/appdir.h"
#endif

#include "ui/screen.h"

#include <memory>

class QLineEdit;
class QPrintPreviewDialog;

namespace tess::ui {
class YearMonthBoxes;
}

namespace tess::slips {

class SlipPrintScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit SlipPrintScreen(QWidget* parent = nullptr);
    ~SlipPrintScreen() override;

    const Table& workTable() const { return wzku_; }
    const SlipPrint& prepared() const { return slip_; }
    // The preview window over the slip as it stands (for pictures); it closes the screen when it goes.
    QPrintPreviewDialog* previewWindow();

public slots:
    void preview();
    void print();

protected:
    void closeTables() override;

private:
    report::Report* ready();
    void loadMonth();
    void prepare();

    AppDir dir_;
    ui::YearMonthBoxes* boxes_;
    QLineEdit* slipBox_;
    Table wzku_;
    Table kmdmku_;
    SlipPrint slip_;
    QString preparedText_;
    bool prepared_ = false;
    std::unique_ptr<report::Report> report_;
};

} // namespace tess::slips

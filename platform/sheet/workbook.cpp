#include "platform/sheet/workbook.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFileInfo>

#include <map>

namespace tess::sheet {

struct Workbook::Impl {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;
    lxw_format* date = nullptr;
    std::map<int, bool> textColumns;  // of the current sheet
    QByteArray tmpdir;
};

Workbook::Workbook(const QString& path) : d_(std::make_unique<Impl>()), path_(path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    // The row files go beside the workbook, not into a shared temporary folder.
    d_->tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = d_->tmpdir.data();
    d_->book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!d_->book) {
        error_ = QStringLiteral("无法建立工作簿文件：%1").arg(path);
        return;
    }
    d_->text = workbook_add_format(d_->book);
    format_set_num_format(d_->text, "@");
    d_->date = workbook_add_format(d_->book);
    format_set_num_format(d_->date, "yyyy-mm-dd");
}

Workbook::~Workbook() {
    if (d_->book) workbook_close(d_->book);
}

bool Workbook::isOpen() const { return d_->book != nullptr; }

bool Workbook::check(int code) {
    if (code == LXW_NO_ERROR) return true;
    if (error_.isEmpty()) error_ = QStringLiteral("写入工作簿出错：%1").arg(QString::fromUtf8(lxw_strerror(lxw_error(code))));
    return false;
}

bool Workbook::addSheet(const QString& name) {
    if (!d_->book) return false;
    lxw_worksheet* ws = workbook_add_worksheet(d_->book, name.toUtf8().constData());
    if (!ws) {
        if (error_.isEmpty()) error_ = QStringLiteral("无法添加工作表：%1").arg(name);
        return false;
    }
    d_->sheet = ws;
    d_->textColumns.clear();
    ++sheets_;
    return true;
}

void Workbook::setColumn(int column, double width, bool text) {
    if (!d_->sheet) return;
    if (text) d_->textColumns[column] = true;
    check(worksheet_set_column(d_->sheet, lxw_col_t(column), lxw_col_t(column), width, text ? d_->text : nullptr));
}

void Workbook::setTextColumn(int column) { setColumn(column, LXW_DEF_COL_WIDTH, true); }

bool Workbook::writeText(int row, int column, const QString& value) {
    if (!d_->sheet) return false;
    lxw_format* f = d_->textColumns.count(column) ? d_->text : nullptr;
    return check(worksheet_write_string(d_->sheet, lxw_row_t(row), lxw_col_t(column), value.toUtf8().constData(), f));
}

bool Workbook::writeNumber(int row, int column, double value) {
    if (!d_->sheet) return false;
    return check(worksheet_write_number(d_->sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
}

bool Workbook::writeDate(int row, int column, const QDate& value) {
    if (!d_->sheet || !value.isValid()) return false;
    lxw_datetime dt{value.year(), value.month(), value.day(), 0, 0, 0.0};
    return check(worksheet_write_datetime(d_->sheet, lxw_row_t(row), lxw_col_t(column), &dt, d_->date));
}

bool Workbook::writeLogical(int row, int column, bool value) {
    if (!d_->sheet) return false;
    return check(worksheet_write_boolean(d_->sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
}

bool Workbook::close(QString* error) {
    if (!d_->book) {
        if (error) *error = error_;
        return false;
    }
    const lxw_error rc = workbook_close(d_->book);
    d_->book = nullptr;
    d_->sheet = nullptr;
    if (rc != LXW_NO_ERROR && error_.isEmpty())
        error_ = QStringLiteral("写入工作簿出错：%1").arg(QString::fromUtf8(lxw_strerror(rc)));
    if (!error_.isEmpty()) {
        if (error) *error = error_;
        return false;
    }
    return true;
}

} // namespace tess::sheet

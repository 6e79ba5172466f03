// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/screens/chartwindow.h"

#include "ops/operation.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/savefolder.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <any>

namespace tess::queries {

namespace {

// Shows consumption charts in a dialog and saves them as PNG pictures. The input boxes are the
// window's only record of the request: each change is read back from them, checked, run as a
// declared operation, and the resulting figures are converted into chart data for the panel.
// Saving draws from the panel's data, so the picture matches what was last shown. The save path
// comes from a replaceable chooser, and a painter registered here draws the same figures without a
// window.
QString askForPath(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("导出图片"), suggested,
                                        QStringLiteral("PNG 图片 (*.png)"));
}

// Created on first use, so a chooser can be set before any window exists.
PicturePathChooser& chooser() {
    static PicturePathChooser c = askForPath;
    return c;
}

// A missing value stays missing instead of turning into 0, so the chart can tell a gap from a true
// zero.
std::optional<double> toDouble(const std::optional<Decimal>& v) {
    if (!v) return std::nullopt;
    return v->toDouble();
}

} // namespace

// Passing an empty chooser brings the file dialog back.
void setPicturePathChooser(PicturePathChooser c) { chooser() = c ? std::move(c) : PicturePathChooser(askForPath); }

chart::ChartData chartData(const ChartFigures& f) {
    chart::ChartData d;
    d.kind = f.kind == ChartKind::TeamIssues       ? chart::Kind::HorizontalBars
             : f.kind == ChartKind::ReceiptsIssues ? chart::Kind::GroupedBars
                                                   : chart::Kind::Lines;
    d.title = f.title;
    d.note = f.note;
    d.valueTitle = f.valueTitle;
    d.categories = f.categories;
    // A non-empty `missing` text travels as the reason there is no chart; `savePicture` refuses on
    // the same text.
    d.empty = f.missing;
    // The rest bar is the last category: with 11 categories, index 10 is muted.
    if (f.restBar) d.mutedCategory = int(f.categories.size()) - 1;
    for (const ChartSeries& s : f.series) {
        chart::Series out{s.name, {}};
        for (const auto& v : s.values) out.values.push_back(toDouble(v));
        d.series.push_back(std::move(out));
    }
    return d;
}

ChartWindow::ChartWindow(const AppDir& dir, const ChartRequest& request, QWidget* parent) : QDialog(parent), dir_(dir) {
    setObjectName(QStringLiteral("chartWindow"));
    setWindowTitle(QStringLiteral("材料消耗图表"));
    // The window deletes itself when closed, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lay->addLayout(top);

    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("chartKind"));
    kind_->addItems(chartNames());
    kind_->setToolTip(QStringLiteral("选择图表"));
    top->addWidget(kind_);
    year_ = ui::digitBox(this, "chartYear", 4, 6);
    top->addWidget(year_);
    top->addWidget(new QLabel(QStringLiteral("年"), this));
    month_ = ui::digitBox(this, "chartMonth", 2, 4);
    top->addWidget(month_);
    monthLabel_ = new QLabel(QStringLiteral("月"), this);
    top->addWidget(monthLabel_);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("材料类别"), this));
    prefix_ = ui::digitBox(this, "chartPrefix", 4, 6);
    prefix_->setToolTip(QStringLiteral("材料编号的前两位或前四位；空为全部材料"));
    top->addWidget(prefix_);
    teamLabel_ = new QLabel(QStringLiteral("队伍编号"), this);
    top->addSpacing(12);
    top->addWidget(teamLabel_);
    team_ = ui::digitBox(this, "chartTeam", 2, 4);
    top->addWidget(team_);
    top->addStretch();
    auto* save = new QPushButton(QStringLiteral("导出图片"), this);
    save->setObjectName(QStringLiteral("savePicture"));
    // Buttons in a dialog are auto-default, so without this Enter in a digit box could press one
    // instead of just finishing the edit.
    save->setAutoDefault(false);
    top->addWidget(save);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeCharts"));
    close->setAutoDefault(false);
    top->addWidget(close);

    panel_ = new chart::ChartPanel(this);
    lay->addWidget(panel_, 1);

    // Needs the boxes and the panel to exist already, since it fills the former and draws into the
    // latter.
    setRequest(request);
    // `activated` and `editingFinished` come from the user, not from setting values in code, so
    // `setRequest` has to arrange and refresh by itself.
    connect(kind_, &QComboBox::activated, this, [this] {
        arrange();
        refresh();
    });
    for (QLineEdit* box : {year_, month_, prefix_, team_})
        connect(box, &QLineEdit::editingFinished, this, &ChartWindow::refresh);
    connect(save, &QPushButton::clicked, this, &ChartWindow::saveChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Fits a 1366×768 screen with its panel and title bar.
    resize(1180, 660);
}

ChartRequest ChartWindow::request() const {
    ChartRequest r;
    // An empty selection gives index -1, which is raised to the first chart. The combo order must
    // follow the ChartKind values, as the index is cast directly.
    r.kind = ChartKind(std::max(0, kind_->currentIndex()));
    r.year = year_->text().trimmed().toInt();
    r.month = month_->text().trimmed().toInt();
    r.prefix = prefix_->text().trimmed();
    r.team = team_->text().trimmed().toInt();
    return r;
}

void ChartWindow::setRequest(const ChartRequest& r) {
    kind_->setCurrentIndex(int(r.kind));
    // Zero means not given and shows as an empty box, which `request` reads back as 0.
    year_->setText(r.year ? QString::number(r.year) : QString());
    month_->setText(r.month ? QString::number(r.month) : QString());
    prefix_->setText(r.prefix);
    team_->setText(r.team ? QString::number(r.team) : QString());
    arrange();
    refresh();
}

// Hidden boxes keep their text and still enter the request, so `refresh` checks month and team
// only for the chart that uses them.
void ChartWindow::arrange() {
    const ChartKind k = request().kind;
    month_->setVisible(k == ChartKind::TeamIssues);
    monthLabel_->setVisible(k == ChartKind::TeamIssues);
    team_->setVisible(k == ChartKind::TeamMonthly);
    teamLabel_->setVisible(k == ChartKind::TeamMonthly);
}

void ChartWindow::refresh() {
    const ChartRequest r = request();
    ChartFigures f;
    f.title = chartNames()[int(r.kind)];
    // The first failing check supplies the message shown in place of a chart: typing 25 as the
    // year stops here, whatever the month.
    if (r.year < 2000)
        f.missing = QStringLiteral("请输入 2000 年以后的四位年份");
    else if (r.kind == ChartKind::TeamIssues && (r.month < 1 || r.month > 12))
        f.missing = QStringLiteral("请输入 1 到 12 的月份");
    else if (r.kind == ChartKind::TeamMonthly && r.team <= 0)
        f.missing = QStringLiteral("请输入队伍编号");
    else {
        // The declared chart's step, as `tessaline chart` runs it.
        const ops::Operation* op = ops::find(chartOperationId(r.kind));
        ops::Job job;
        job.dir = dir_;
        job.values = {{QStringLiteral("year"), QString::number(r.year)},
                      {QStringLiteral("month"), QString::number(r.month)},
                      {QStringLiteral("team"), QString::number(r.team)},
                      {QStringLiteral("class"), r.prefix}};
        // The step must leave a ChartFigures in `job.prepared`; those figures replace the title
        // set above.
        ops::runStep(*op, QStringLiteral("year"), job);
        f = std::any_cast<ChartFigures>(job.prepared);
    }
    panel_->setData(chartData(f));
}

bool ChartWindow::savePicture(const QString& path, QString* error) {
    if (!panel_->data().empty.isEmpty()) {
        if (error) *error = QStringLiteral("没有可导出的图表");
        return false;
    }
    // Uses the default picture size, so the window's current size has no effect on the file.
    return chart::savePng(panel_->data(), path, chart::defaultPictureSize(), error);
}

void ChartWindow::saveChosen() {
    // Into the folder workbooks and printed PDFs go.
    const QString folder = ui::saveFolder();
    QDir().mkpath(folder);
    const QString suggested = ui::savePath(folder, panel_->data().title, QStringLiteral("png"));
    QString path = chooser()(this, suggested);
    // An empty path means the user cancelled, so nothing is said.
    if (path.isEmpty()) return;
    // A name ending in .PNG is kept, while "chart" becomes "chart.png".
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    QString error;
    if (savePicture(path, &error))
        ui::say(QStringLiteral("图片已保存：%1").arg(QDir::toNativeSeparators(path)), BoxKind::PlainOk);
    else
        ui::say(error, BoxKind::PlainOk);
}

namespace {
// Draws a declared chart's figures (`tessaline chart`) as the window's "导出图片" does.
const ops::Painter chartPainter{QStringLiteral("queries.chart"),
                                [](const ops::Job& job, const QString& path, QString* error) {
                                    return chart::savePng(chartData(std::any_cast<const ChartFigures&>(job.prepared)),
                                                          path, chart::defaultPictureSize(), error);
                                }};
} // namespace

// The returned pointer is good only until the user closes the window, which then deletes itself;
// callers must not keep it beyond that.
ChartWindow* openConsumptionCharts(QWidget* parent, const AppDir& dir, const ChartRequest& request) {
    auto* w = new ChartWindow(dir, request, parent);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace tess::queries

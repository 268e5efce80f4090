/*
 * Plots value lists as line series against their index, with one row per series (a colour box, a
 * label and a check box) in a grid beside the chart. prepare() must run before addData() and
 * plotAll(), since both use the chart it makes. Each row's widgets carry the series' index as a
 * property, so the shared hover and check slots find their series through sender(); each series
 * carries its full and faded pens as properties, which highlighting swaps. The context menu
 * exports the view as PNG or the first series as CSV.
 */
#include "lineplot.h"

#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QMenu>
#include <QMessageBox>
#include <QPen>
#include <QPixmap>
#include <QSet>
#include <QTextStream>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QValueAxis>

#include "colormap.h"
#include "mylabel.h"
#include "savefiledialog.h"
#include "titledchart.h"
#include "ui_LinePlot.h"

using namespace QtCharts;

namespace {

// Names of dynamic properties: the two pens are stored on each series, the row index on each of
// its widgets.
const char *kDefaultPen = "default-pen";
const char *kFadeinPen = "fadein-pen";
const char *kRow = "row";

// Both pens are solid and 2 wide; the faded one keeps the colour at a quarter opacity, e.g. opaque
// red becomes red with alpha 0.25.
QPen series_pen(QColor c, bool faded) {
  if (faded)
    c.setAlphaF(0.25);
  QPen pen(c);
  pen.setStyle(Qt::SolidLine);
  pen.setWidth(2);
  return pen;
}

// Only the RGB channels are written, so a colour's alpha never reaches the box.
QString colorbox_style(const QColor &c) {
  return QString("background-color: rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue());
}

void report_write_failure(QWidget *parent, const QString &path) {
  QMessageBox::warning(parent, "Caution.", QString("The file \"%1\" could not be written.").arg(path));
}

} // namespace

LinePlot::LinePlot(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(new Ui::LinePlot) {
  ui->setupUi(this);
  ui->dw_Sources->hide();
}

LinePlot::LinePlot(QString title, QWidget *parent) : LinePlot(parent) { this->title = title; }

LinePlot::~LinePlot() { delete ui; }

// Must be called once before addData() or plotAll(), which both use the chart set here.
void LinePlot::prepare() {
  chartView = makeTitledChartView(title, ui->horizontalLayout);
  chart = chartView->chart();
  connect(chartView, &QChartView::customContextMenuRequested, this, &LinePlot::showContextMenu);
}

void LinePlot::addData(std::vector<float> &values, QString name, Subject::Protocol::Condition::Type type) {
  auto *series = new QLineSeries();
  // x is the value's index, so series of equal length share their x positions.
  for (std::size_t i = 0; i < values.size(); ++i)
    series->append(double(i), double(values[i]));

  // Unnamed series are numbered from 1 by position: the third one added gets "Series 3".
  if (name.isEmpty())
    name = QString("Series %1").arg(seriesList.size() + 1);
  series->setName(name);
  series->setPointsVisible(true);
  chart->addSeries(series);
  seriesList.append(series);
  // The row is the series' index in seriesList; the slots use it to find the series again.
  const int row = seriesList.size() - 1;

  // The chart gives the series its theme colour on adding; the pens are derived from it.
  const QColor c = series->color();
  series->setProperty(kDefaultPen, series_pen(c, false));
  series->setProperty(kFadeinPen, series_pen(c, true));

  const bool trigger = type == Subject::Protocol::Condition::Trigger;

  auto *colorbox = new MyLabel(this);
  colorbox->setObjectName(QString("Colorbox%1").arg(row));
  colorbox->setProperty(kRow, row);
  colorbox->setStyleSheet(colorbox_style(c));

  auto *label = new MyLabel(this);
  label->setProperty(kRow, row);
  label->setText(trigger ? QString("Trigger: %1").arg(name) : name);

  auto *check = new QCheckBox(this);
  check->setProperty(kRow, row);
  check->setText("");
  check->setTristate(false);
  check->setChecked(true);

  // A trigger row is shown but inert: its series is hidden, its check box is gone and hovering its
  // labels does nothing.
  if (trigger) {
    colorbox->enableMouseEvents(false);
    label->enableMouseEvents(false);
    check->hide();
    series->hide();
  }

  ui->gridLayoutAll->addWidget(colorbox, row, 0, Qt::AlignVCenter);
  ui->gridLayoutAll->addWidget(label, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
  ui->gridLayoutAll->addWidget(check, row, 2, Qt::AlignRight | Qt::AlignVCenter);

  // Only ordinary rows get their slots; rows of other types show their series but are not wired.
  if (type == Subject::Protocol::Condition::Ordinary) {
    connect(colorbox, &MyLabel::hoverLabel, this, &LinePlot::highlightLineSeries);
    connect(label, &MyLabel::hoverLabel, this, &LinePlot::highlightLineSeries);
    connect(check, &QCheckBox::stateChanged, this, &LinePlot::toggleLineSeries);
  }
}

void LinePlot::plotAll(QStringList labels, bool colorByName) {
  chart->createDefaultAxes();
  chart->legend()->hide();

  // Without series there is nothing to fit an axis to; the default axes are all there is.
  if (!seriesList.isEmpty()) {
    // Ticks follow the first series only; e.g. 30 points give 30 ticks, 120 points give 10.
    const int n = seriesList.first()->count();
    if (labels.isEmpty()) {
      const auto horizontal = chart->axes(Qt::Horizontal);
      if (auto *axis = horizontal.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(horizontal.first())) {
        axis->setTickCount(n <= 50 ? n : 10);
        axis->setLabelFormat("%i");
        axis->setTitleText("Voxels");
      }
    } else {
      auto *axis = new QBarCategoryAxis();
      axis->append(labels);
      axis->setTitleText("VOIs");
      axis->setRange(labels.first(), labels.last());
      axis->setLabelsAngle(90);
      // The category axis replaces every horizontal axis and is attached to each series, so all
      // plot against the labels.
      for (QAbstractAxis *old : chart->axes(Qt::Horizontal)) {
        chart->removeAxis(old);
        delete old;
      }
      chart->addAxis(axis, Qt::AlignBottom);
      for (QLineSeries *s : seriesList)
        s->attachAxis(axis);
    }
  }

  const auto vertical = chart->axes(Qt::Vertical);
  if (!vertical.isEmpty())
    vertical.first()->setTitleText(title);

  if (colorByName) {
    QStringList names;
    for (QLineSeries *s : seriesList)
      if (!names.contains(s->name()))
        names.append(s->name());

    ui->cbox_Conditions->addItem("All", QString("All"));
    QStringList sorted = names;
    sorted.sort(Qt::CaseSensitive);
    for (const QString &n : sorted)
      ui->cbox_Conditions->addItem(n, n);

    const QHash<QString, QColor> colors = Colormap::palette(names);
    for (int i = 0; i < seriesList.size(); ++i) {
      QLineSeries *s = seriesList[i];
      const QColor c = colors.value(s->name());
      s->setColor(c);
      // The box is found by the object name addData gave it, so row i's box matches seriesList[i].
      if (auto *box = findChild<QLabel *>(QString("Colorbox%1").arg(i)))
        box->setStyleSheet(colorbox_style(c));
      // Only the colour of the stored pens changes; their width and style stay as addData set
      // them.
      QPen pen = s->property(kDefaultPen).value<QPen>();
      pen.setColor(c);
      s->setProperty(kDefaultPen, pen);
      QColor faded = c;
      faded.setAlphaF(0.25);
      pen = s->property(kFadeinPen).value<QPen>();
      pen.setColor(faded);
      s->setProperty(kFadeinPen, pen);
    }
  }

  chartView->update();
}

void LinePlot::disableConditionsActions() {
  ui->cbox_Conditions->setEnabled(false);
  ui->btn_Hide->setEnabled(false);
  ui->btn_Show->setEnabled(false);
}

void LinePlot::highlightLineSeries(bool state) {
  // A call not from a row's widget, or with a row out of range, is ignored.
  const int row = sender() ? sender()->property(kRow).toInt() : -1;
  if (row < 0 || row >= seriesList.size())
    return;
  QLineSeries *s = seriesList[row];
  if (!s->isVisible())
    return;
  // Every series is faded first and the hovered one restored afterwards; in the other order it
  // would end faded too. Leaving restores every full pen.
  if (state) {
    for (QLineSeries *other : seriesList)
      other->setPen(other->property(kFadeinPen).value<QPen>());
    s->setPen(s->property(kDefaultPen).value<QPen>());
  } else {
    for (QLineSeries *other : seriesList)
      other->setPen(other->property(kDefaultPen).value<QPen>());
  }
}

void LinePlot::toggleLineSeries(int state) {
  const int row = sender() ? sender()->property(kRow).toInt() : -1;
  if (row < 0 || row >= seriesList.size())
    return;
  // The check box is not tristate, so any non-zero state means checked.
  seriesList[row]->setVisible(state != 0);
}

void LinePlot::setConditionsVisible(bool visible) {
  const QString selected = ui->cbox_Conditions->currentData().toString();
  // The combo box's data is "All" or a series name; "All" applies to every series.
  for (QLineSeries *s : seriesList)
    if (selected == "All" || s->name() == selected)
      s->setVisible(visible);
}

void LinePlot::conditionsShow() { setConditionsVisible(true); }

void LinePlot::conditionsHide() { setConditionsVisible(false); }

void LinePlot::showContextMenu(const QPoint &pos) {
  QMenu menu(QString(), this);
  auto *image = new QAction("Export to image...", this);
  auto *csv = new QAction("Export to CSV...", this);
  connect(image, &QAction::triggered, this, &LinePlot::saveImage);
  connect(csv, &QAction::triggered, this, &LinePlot::saveCSV);
  menu.addAction(image);
  menu.addAction(csv);
  // exec() blocks until the menu closes, and a chosen action has run its slot by then, so both
  // actions can be deleted after it.
  menu.exec(chartView->viewport()->mapToGlobal(pos));
  delete image;
  delete csv;
}

void LinePlot::saveImage() {
  if (!chartView)
    return;
  const QString path = askSavePath(this, "PNG (*.png)", ".png");
  if (path.isEmpty())
    return;
  // The image is what the view shows now, at its widget size.
  const QPixmap pixmap = chartView->grab(chartView->rect());
  if (!pixmap.save(path, "PNG"))
    report_write_failure(this, path);
}

void LinePlot::saveCSV() {
  const QString path = askSavePath(this, "Comma-separated values (*.csv)", ".csv");
  if (path.isEmpty())
    return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    report_write_failure(this, path);
    return;
  }
  // A plot without series exports an empty file rather than nothing, so that the user's
  // choice of file is still honoured.
  QTextStream out(&file);
  if (!seriesList.isEmpty()) {
    // Only the first series is written, as one line of y values separated by commas; e.g. values
    // 1, 2.5, 3 give "1,2.5,3".
    const QVector<QPointF> points = seriesList.first()->pointsVector();
    for (int i = 0; i < points.size(); ++i) {
      if (i > 0)
        out << ",";
      out << points[i].y();
    }
  }
  out.flush();
  file.close();
  // The stream and the file are both checked after closing, so a failure reported at flush or
  // close still warns.
  if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
    report_write_failure(this, path);
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_lineplot.cpp"

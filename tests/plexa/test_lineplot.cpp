/*
 * Exercises LinePlot, a window that plots float series against their index or against VOI labels,
 * lists each series in a legend grid of colour box, name label and check box, and exports the
 * first series as CSV or the chart as PNG. make_plot follows the order the plot needs: prepare,
 * addData for each series, then plotAll. Helpers reach the chart's line series and the legend
 * cells by grid position, while the modal_driver helpers answer the file dialogs, message boxes
 * and menus that exports open. Hovering legend widgets, check boxes and the conditions combo with
 * its Show and Hide buttons change series visibility and pen alpha.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include "colormap.h"
#include "lineplot.h"
#include "modal_driver.h"
#include "mylabel.h"
#include "screenshot.h"

using namespace QtCharts;

namespace {

// Condition types given to addData; a trigger series starts hidden and ignores hovering.
const auto kOrdinary = Subject::Protocol::Condition::Ordinary;
const auto kTrigger = Subject::Protocol::Condition::Trigger;

// One series for addData: its values, a name that may be empty to get a default, and its condition
// type.
struct Series {
  std::vector<float> values;
  QString name;
  Subject::Protocol::Condition::Type type = kOrdinary;
};

// A prepared plot filled with `series` and plotted; the caller owns it.
LinePlot *make_plot(const QList<Series> &series, QStringList labels = {}, bool colorByName = false,
                    QString title = "Degree") {
  // prepare must come before any addData, and plotAll after the last one turns the added data into
  // chart series and legend rows.
  auto *plot = new LinePlot(title, nullptr);
  plot->prepare();
  for (Series s : series)
    plot->addData(s.values, s.name, s.type);
  plot->plotAll(labels, colorByName);
  return plot;
}

// Casts each chart series to QLineSeries in the chart's order, which the tests take to match the
// order of addData; a non-line series would appear as null.
QList<QLineSeries *> series_of(LinePlot *plot) {
  QList<QLineSeries *> out;
  for (QAbstractSeries *s : plot->findChild<QChartView *>()->chart()->series())
    out << qobject_cast<QLineSeries *>(s);
  return out;
}

// The legend grid is found by object name; row r belongs to series r, column 0 is the colour box,
// 1 the name label, 2 the check box, and an empty cell gives null.
QWidget *legend_cell(LinePlot *plot, int row, int column) {
  auto *grid = plot->findChild<QGridLayout *>("gridLayoutAll");
  QLayoutItem *item = grid->itemAtPosition(row, column);
  return item ? item->widget() : nullptr;
}

// A faded pen carries alpha 0.25, which the colour stores as 64 of 255.
bool faded(QLineSeries *s) { return s->pen().color().alpha() == 64; }
// Full alpha marks a series that is not faded.
bool opaque(QLineSeries *s) { return s->pen().color().alpha() == 255; }

// A bare Enter or Leave event is enough for a legend widget to report hovering.
void hover(QWidget *w, bool enter) {
  QEvent e(enter ? QEvent::Enter : QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

} // namespace

class TestLinePlot : public QObject {
  Q_OBJECT

private slots:
  void window_has_legend_dock_and_hidden_sources() {
    LinePlot plot("Degree", nullptr);
    // The window offers maximize and close buttons but no minimize button.
    QVERIFY(plot.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(plot.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(plot.windowFlags() & Qt::WindowMinimizeButtonHint));
    plot.show();
    // Once the window is shown the legend dock is visible and the sources dock stays hidden.
    QVERIFY(plot.findChild<QDockWidget *>("dw_Legend")->isVisible());
    QVERIFY(!plot.findChild<QDockWidget *>("dw_Sources")->isVisible());
  }

  void series_hold_points_over_the_index_and_default_names() {
    std::unique_ptr<LinePlot> plot(
        make_plot({{{0.5f, 0.25f, 1.0f}, ""}, {{}, ""}, {{7.0f}, "mine"}, {{}, ""}}));
    const auto series = series_of(plot.get());
    QCOMPARE(series.size(), 4);
    // Each value becomes a point whose x is its position in the vector.
    QCOMPARE(series[0]->pointsVector(), (QVector<QPointF>{{0, 0.5}, {1, 0.25}, {2, 1.0}}));
    QCOMPARE(series[1]->count(), 0);
    QStringList names;
    for (auto *s : series)
      names << s->name();
    // The default name counts the series already there, given names included.
    QCOMPARE(names, (QStringList{"Series 1", "Series 2", "mine", "Series 4"}));
    // An empty series still gets its legend row.
    QCOMPARE(qobject_cast<QLabel *>(legend_cell(plot.get(), 1, 1))->text(), QString("Series 2"));
    // The colour box's object name carries its row number.
    QCOMPARE(legend_cell(plot.get(), 1, 0)->objectName(), QString("Colorbox1"));
    // Check boxes start checked.
    QVERIFY(qobject_cast<QCheckBox *>(legend_cell(plot.get(), 3, 2))->isChecked());
  }

  void horizontal_axis_ticks_depend_on_point_count_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("ticks");
    // Up to 50 points give one tick per point; at 51 the tick count drops to 10.
    QTest::newRow("few") << 3 << 3;
    QTest::newRow("fifty") << 50 << 50;
    QTest::newRow("fifty-one") << 51 << 10;
  }
  void horizontal_axis_ticks_depend_on_point_count() {
    QFETCH(int, points);
    QFETCH(int, ticks);
    std::unique_ptr<LinePlot> plot(make_plot({{std::vector<float>(points, 1.0f), ""}}));
    QChart *chart = plot->findChild<QChartView *>()->chart();
    auto *x = qobject_cast<QValueAxis *>(chart->axes(Qt::Horizontal).value(0));
    QVERIFY(x);
    QCOMPARE(x->tickCount(), ticks);
    // Index axis labels are whole numbers under the title Voxels; the plot title becomes the
    // vertical axis title, and the chart's built-in legend stays hidden.
    QCOMPARE(x->labelFormat(), QString("%i"));
    QCOMPARE(x->titleText(), QString("Voxels"));
    QCOMPARE(chart->axes(Qt::Vertical).value(0)->titleText(), QString("Degree"));
    QVERIFY(!chart->legend()->isVisible());
  }

  void labels_give_a_category_axis() {
    // Giving labels puts one category axis titled VOIs on the horizontal side, attached to every
    // series, with labels turned 90 degrees.
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2, 3}, "a"}, {{3, 2, 1}, "b"}}, {"V1", "V2", "V3"}));
    QChart *chart = plot->findChild<QChartView *>()->chart();
    QCOMPARE(chart->axes(Qt::Horizontal).size(), 1);
    auto *x = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).first());
    QVERIFY(x);
    QCOMPARE(x->categories(), (QStringList{"V1", "V2", "V3"}));
    QCOMPARE(x->titleText(), QString("VOIs"));
    QCOMPARE(x->labelsAngle(), 90);
    for (auto *s : series_of(plot.get()))
      QVERIFY(s->attachedAxes().contains(x));
  }

  void plot_without_series_builds_and_exports_empty() {
    std::unique_ptr<LinePlot> plot(make_plot({}));
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.csv");
    // accept_file_dialog answers the next file dialog with this path and returns a flag that is
    // checked after saveCSV.
    auto seen = accept_file_dialog(path);
    plot->saveCSV();
    QVERIFY(*seen);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // With no series the file is still written, but empty.
    QCOMPARE(f.readAll(), QByteArray());
  }

  void hovering_a_row_fades_the_other_series() {
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2}, "a"}, {{2, 1}, "b"}, {{0, 0}, "c"}}));
    const auto series = series_of(plot.get());
    // Row 1, column 1 is the name label of series b.
    QWidget *nameOfB = legend_cell(plot.get(), 1, 1);

    hover(nameOfB, true);
    QVERIFY(faded(series[0]));
    QVERIFY(opaque(series[1]));
    QVERIFY(faded(series[2]));
    // Hovering changes only the pen alpha: the width is 2 and the RGB part still equals the series
    // colour.
    QCOMPARE(series[0]->pen().width(), 2);
    QCOMPARE(series[0]->pen().color().rgb(), series[0]->color().rgb());

    hover(nameOfB, false);
    for (auto *s : series)
      QVERIFY(opaque(s));

    // The colour box reacts like the name; a hidden series' row does nothing.
    series[2]->hide();
    hover(legend_cell(plot.get(), 2, 0), true);
    for (auto *s : series)
      QVERIFY(opaque(s));
    // Row 0's colour box fades b while a stays opaque.
    hover(legend_cell(plot.get(), 0, 0), true);
    QVERIFY(faded(series[1]));
    QVERIFY(opaque(series[0]));
  }

  void check_box_toggles_its_series() {
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2}, "a"}, {{2, 1}, "b"}}));
    const auto series = series_of(plot.get());
    // Unchecking row 1 hides only series b, and checking it again shows it.
    auto *check = qobject_cast<QCheckBox *>(legend_cell(plot.get(), 1, 2));
    check->setChecked(false);
    QVERIFY(series[0]->isVisible());
    QVERIFY(!series[1]->isVisible());
    check->setChecked(true);
    QVERIFY(series[1]->isVisible());
  }

  void trigger_series_is_hidden_and_inert() {
    std::unique_ptr<LinePlot> plot(
        make_plot({{{1, 2}, "rest"}, {{0, 1}, "cue", kTrigger}}, {}, /*colorByName=*/true));
    plot->show();
    const auto series = series_of(plot.get());
    QVERIFY(!series[1]->isVisible());
    QCOMPARE(qobject_cast<QLabel *>(legend_cell(plot.get(), 1, 1))->text(), QString("Trigger: cue"));
    QVERIFY(!legend_cell(plot.get(), 1, 2)->isVisible());

    // Its labels report no hovering, so nothing fades.
    series[1]->show();
    hover(legend_cell(plot.get(), 1, 1), true);
    QVERIFY(opaque(series[0]));
    series[1]->hide();

    auto *combo = plot->findChild<QComboBox *>("cbox_Conditions");
    // Show with All selected makes every series visible, the trigger series included.
    combo->setCurrentIndex(combo->findData("All"));
    plot->findChild<QPushButton *>("btn_Show")->click();
    QVERIFY(series[0]->isVisible());
    QVERIFY(series[1]->isVisible());
  }

  void color_by_name_shares_colors_and_filters_by_name() {
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2}, "B"}, {{2, 1}, "A"}, {{0, 0}, "B"}}, {}, true));
    auto *combo = plot->findChild<QComboBox *>("cbox_Conditions");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
      items << combo->itemData(i).toString();
    // The combo's item data lists All first, then the distinct names as A, B, not in the order
    // they appear.
    QCOMPARE(items, (QStringList{"All", "A", "B"}));

    // Colours follow the first appearance: B first.
    const auto series = series_of(plot.get());
    // Palette colours come from the names in order of first appearance; series sharing a name
    // share a colour and the same colour box style sheet.
    const auto palette = Colormap::palette({"B", "A"});
    QCOMPARE(series[0]->color(), palette["B"]);
    QCOMPARE(series[1]->color(), palette["A"]);
    QCOMPARE(series[2]->color(), palette["B"]);
    QCOMPARE(legend_cell(plot.get(), 0, 0)->styleSheet(), legend_cell(plot.get(), 2, 0)->styleSheet());
    QVERIFY(legend_cell(plot.get(), 0, 0)->styleSheet() != legend_cell(plot.get(), 1, 0)->styleSheet());
    // The pens used for highlighting follow the new colours too.
    hover(legend_cell(plot.get(), 1, 1), true);
    // While A's row is hovered, B's pen keeps its palette RGB but is faded, and A's pen equals the
    // palette colour, alpha included.
    QCOMPARE(series[0]->pen().color().rgb(), palette["B"].rgb());
    QCOMPARE(series[1]->pen().color(), palette["A"]);
    hover(legend_cell(plot.get(), 1, 1), false);

    combo->setCurrentIndex(combo->findData("B"));
    // Hide with B selected hides both B series and leaves A; with All selected it hides every
    // series.
    plot->findChild<QPushButton *>("btn_Hide")->click();
    QVERIFY(!series[0]->isVisible());
    QVERIFY(series[1]->isVisible());
    QVERIFY(!series[2]->isVisible());
    combo->setCurrentIndex(combo->findData("All"));
    plot->findChild<QPushButton *>("btn_Hide")->click();
    QVERIFY(!series[1]->isVisible());
  }

  void disabled_conditions_actions() {
    std::unique_ptr<LinePlot> plot(make_plot({{{1}, "a"}}));
    // Only the combo and the Show and Hide buttons are disabled; the legend check boxes stay
    // enabled.
    plot->disableConditionsActions();
    QVERIFY(!plot->findChild<QComboBox *>("cbox_Conditions")->isEnabled());
    QVERIFY(!plot->findChild<QPushButton *>("btn_Show")->isEnabled());
    QVERIFY(!plot->findChild<QPushButton *>("btn_Hide")->isEnabled());
    QVERIFY(legend_cell(plot.get(), 0, 2)->isEnabled());
  }

  void csv_export_writes_the_first_series_exactly() {
    std::unique_ptr<LinePlot> plot(make_plot({{{0.5f, 0.25f, 1.0f}, ""}, {{9, 9, 9}, ""}}));
    series_of(plot.get())[0]->hide(); // hidden or not, the first series is exported
    QTemporaryDir dir;
    const QString path = dir.filePath("degree"); // the dialog adds the suffix
    auto seen = accept_file_dialog(path);
    plot->saveCSV();
    QVERIFY(*seen);
    QFile f(path + ".csv");
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Only the first series is written, with values separated by commas and no trailing newline.
    QCOMPARE(f.readAll(), QByteArray("0.5,0.25,1"));
  }

  void csv_export_number_format() {
    std::unique_ptr<LinePlot> plot(make_plot({{{0.1f, 0.123456789f, 1e-7f, 123456789.0f, -2.0f}, ""}}));
    QTemporaryDir dir;
    const QString path = dir.filePath("v.csv");
    accept_file_dialog(path);
    plot->saveCSV();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Values get six significant digits, with exponent form for 1e-7 and 123456789.
    QCOMPARE(f.readAll(), QByteArray("0.1,0.123457,1e-07,1.23457e+08,-2"));
  }

  void export_dialog_is_a_save_dialog_that_asks_before_overwriting() {
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2}, ""}}));
    QTemporaryDir dir;
    const QString path = dir.filePath("old.csv");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("keep");
    }
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString caption, filter;
    // when_open runs the lambda when a QFileDialog opens; it records the mode, caption and
    // filters, then arms a "No" answer for the overwrite question.
    auto dialogSeen = when_open<QFileDialog>([&](QFileDialog *d) {
      mode = d->acceptMode();
      caption = d->windowTitle();
      filter = d->nameFilters().join(";");
      // Declining the overwrite question keeps the dialog open; cancel it then.
      answer_message_box(QMessageBox::No);
      type_file_name(d, path);
      static_cast<QDialog *>(d)->accept();
      // Giving the timer the dialog as its context means the reject only fires while the dialog
      // still exists.
      QTimer::singleShot(300, d, [d]() { d->reject(); });
    });
    plot->saveCSV();
    QVERIFY(*dialogSeen);
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(caption, QString("Save as..."));
    QCOMPARE(filter, QString("Comma-separated values (*.csv)"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The existing file keeps its old contents.
    QCOMPARE(f.readAll(), QByteArray("keep"));
  }

  void failed_writes_are_reported_data() {
    QTest::addColumn<bool>("image");
    QTest::newRow("csv") << false;
    QTest::newRow("png") << true;
  }
  void failed_writes_are_reported() {
    QFETCH(bool, image);
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2}, ""}}));
    plot->resize(600, 400);
    plot->show();
    QTemporaryDir dir;
    // The missing subdirectory makes the write fail.
    const QString path = dir.filePath(image ? "missing/plot.png" : "missing/plot.csv");
    QString title;
    auto dialogSeen = accept_file_dialog(path);
    auto boxSeen = answer_message_box(QMessageBox::Ok, &title);
    if (image)
      plot->saveImage();
    else
      plot->saveCSV();
    QVERIFY(*dialogSeen);
    QVERIFY(*boxSeen);
    // A failed CSV or PNG write raises a message box titled "Caution." and leaves no file behind.
    QCOMPARE(title, QString("Caution."));
    QVERIFY(!QFile::exists(path));
  }

  void cancelled_export_writes_nothing() {
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2}, ""}}));
    QTemporaryDir dir;
    // A cancelled dialog leaves the temporary directory without files.
    auto seen = cancel_file_dialog();
    plot->saveCSV();
    QVERIFY(*seen);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }

  void png_export_has_the_views_size() {
    std::unique_ptr<LinePlot> plot(make_plot({{{0.5f, 0.25f, 1.0f}, ""}, {{1, 0, 1}, ""}}));
    plot->resize(760, 500);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    save_screenshot(plot.get(), "lineplot.png");
    QTemporaryDir dir;
    const QString path = dir.filePath("chart");
    auto seen = accept_file_dialog(path);
    plot->saveImage();
    QVERIFY(*seen);
    QImage image(path + ".png");
    QVERIFY(!image.isNull());
    const QChartView *view = plot->findChild<QChartView *>();
    // Dividing by the device pixel ratio compares logical sizes, so the check also holds on
    // high-DPI screens.
    QCOMPARE(image.size() / image.devicePixelRatio(), view->size());
  }

  void context_menu_offers_both_exports_at_the_pointer() {
    std::unique_ptr<LinePlot> plot(make_plot({{{1, 2}, ""}}));
    plot->resize(700, 400); // inside the screen, so that the menu is not pushed back onto it
    plot->move(0, 0);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    QChartView *view = plot->findChild<QChartView *>();
    QStringList texts;
    QPoint at;
    auto seen = when_open<QMenu>([&](QMenu *menu) {
      for (QAction *a : menu->actions())
        texts << a->text();
      at = menu->pos();
      menu->close();
    });
    const QPoint pos(40, 30);
    // Emitting the signal directly opens the menu as a right click at pos in the view would.
    emit view->customContextMenuRequested(pos);
    QVERIFY(*seen);
    QCOMPARE(texts, (QStringList{"Export to image...", "Export to CSV..."}));
    // The platform may nudge a popup by a few pixels; a point taken in the wrong widget's
    // coordinates would be off by the legend dock's width.
    const QPoint expected = view->viewport()->mapToGlobal(pos);
    // A Manhattan distance of up to 30 pixels allows for small platform adjustments.
    QVERIFY2((at - expected).manhattanLength() <= 30,
             qPrintable(QString("menu at %1,%2").arg(at.x()).arg(at.y())));
  }
};

// QTEST_MAIN runs each private slot as a test case; the moc include supplies the Q_OBJECT code for
// this file.
QTEST_MAIN(TestLinePlot)
#include "test_lineplot.moc"

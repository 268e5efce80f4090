// Circular plot window inside the per-study dialog: opening once and showing again, the options
// group, the display range, the conditions slider, the PNG export through the real save dialog,
// and screenshots of the ten-region demo study.

#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <functional>
#include <memory>

#include "circularplot.h"
#include "circularplotwidget.h"
#include "colormap.h"
#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "loadedstudy.h"
#include "modal_driver.h"
#include "mygraphicssimpletextitem.h"
#include "myslider.h"
#include "nodara/io.h"
#include "qxtspanslider.h"
#include "study_fixture.h"

using namespace QtCharts;

namespace {

// Weights 0.2 (0-1), 0.5 (0-2), 0.9 (1-2).
Eigen::MatrixXf first_3x3() { return symmetric(3, {0.2f, 0.5f, 0.9f}); }
// One edge, 0-2 with 0.4.
Eigen::MatrixXf second_3x3() { return symmetric(3, {0.0f, 0.4f, 0.0f}); }

// A study as the connectivity-matrix plug-in leaves it: final matrices as CSV files beside the
// manifest, node labels from the selected VOIs; opened in its per-study dialog.
struct OpenedStudy {
  // The temporary folder that holds the CSV files. As the first member it is destroyed last, after
  // the dialog, object and loaded study built on its files.
  QTemporaryDir dir;
  // The three pointers are declared in build order. Members are destroyed in reverse, so the
  // dialog goes before the object it was given, and the object before the loaded study.
  std::unique_ptr<LoadedStudy> loaded;
  std::unique_ptr<ConnectivityObject> object;
  std::unique_ptr<ConnectivityObjectUI> dialog;

  OpenedStudy(const std::vector<Eigen::MatrixXf> &matrices, std::vector<std::string> names,
              const Protocol *protocol = nullptr) {
    Study study;
    if (protocol) {
      // A given protocol is copied into the study and marked as used;
      // conditionsSliderPlotsChosenCondition relies on this to show the conditions slider.
      study.m_protocol = *protocol;
      study.m_usesProto = true;
    }
    std::vector<int> selected;
    for (size_t i = 0; i < names.size(); ++i)
      selected.push_back(static_cast<int>(i));
    study.setVOIsNames(names);
    study.setSelectedVOIs(selected);
    // Matrix k is written as 5_final_mtx_k.csv in the temporary folder and added to the study's
    // final files in order, so the first matrix is the one plotted first. Every name becomes a
    // selected VOI, 0 to n-1.
    for (size_t k = 0; k < matrices.size(); ++k) {
      const std::string file = "5_final_mtx_" + std::to_string(k) + ".csv";
      nodara::to_csv(matrices[k], dir.path().toStdString() + "/" + file);
      study.setOutputFinalFile(file);
    }
    open(study, dir.path().toStdString());
  }

  // A study read from its manifest, as "Add subject" reads it.
  explicit OpenedStudy(const QString &manifest) {
    std::string path = manifest.toStdString();
    // The study gets the manifest's own folder, where the matrix files it names were written.
    open(Study::fromJSON(path), QFileInfo(manifest).absolutePath().toStdString());
  }

  // Each object takes a raw pointer to the one before it, so the order is fixed: the loaded study,
  // then the object on it (prepared before use), then the dialog on the object.
  void open(const Study &study, const std::string &folder) {
    loaded = std::make_unique<LoadedStudy>(study, folder);
    object = std::make_unique<ConnectivityObject>(loaded.get());
    object->prepare();
    dialog = std::make_unique<ConnectivityObjectUI>(object.get());
  }

  template <class T> T *child(const char *name) const { return dialog->findChild<T *>(name); }
  void visualize() const { child<QPushButton>("pb_CircularPlotConnMtx")->click(); }
  // The window is looked up among the dialog's children, so this is null until visualize has been
  // called.
  CircularPlot *window() const { return dialog->findChild<CircularPlot *>(); }
  CircularPlotWidget *plot() const { return window()->circularWidget(); }
};

// An edge is matched only with "emitting-to" equal to i and "emitting-from" equal to j; null when
// no series matches.
QSplineSeries *edgeBetween(const CircularPlotWidget *w, int i, int j) {
  for (QSplineSeries *s : w->edges())
    if (s->property("emitting-to").toInt() == i && s->property("emitting-from").toInt() == j)
      return s;
  return nullptr;
}

QStringList visibleWeights(const CircularPlotWidget *w) {
  QStringList out;
  for (QSplineSeries *s : w->edges())
    if (s->isVisible())
      out << QString::number(s->property("value").toFloat());
  return out;
}

// Opens the window's context menu and picks "Export to image..." with the keyboard; the save
// dialog then gets `typedName` typed in, or is cancelled when it is empty.
void exportThroughMenu(CircularPlot *window, const QString &typedName, int *menuActions = nullptr) {
  when_open<QMenu>([=](QMenu *menu) {
    if (menuActions)
      *menuActions = menu->actions().size();
    // The file-dialog handler is registered inside the menu handler, before the key presses that
    // choose the action, so it is waiting when the save dialog opens.
    when_open<QFileDialog>([=](QFileDialog *dialog) {
      QCOMPARE(dialog->windowTitle(), QString("Save as..."));
      QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
      QCOMPARE(dialog->nameFilters(), QStringList{"PNG (*.png)"});
      if (typedName.isEmpty()) {
        dialog->reject();
        return;
      }
      type_file_name(dialog, typedName);
      static_cast<QDialog *>(dialog)->accept();
    });
    QCOMPARE(menu->actions().value(0)->text(), QString("Export to image..."));
    // Down from a menu with no current item selects the first action, "Export to image...", and
    // Return triggers it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // Emitting the signal opens the context menu at (20, 20) without a real right click.
  emit window->customContextMenuRequested(QPoint(20, 20));
}

void saveScreenshot(QWidget *w, const QString &name) {
  // Unlike save_screenshot, this writes into "screenshots" when the variable is unset, and fails
  // the test when the PNG cannot be saved.
  const QString dir = qEnvironmentVariable("NODARA_SCREENSHOTS", "screenshots");
  QDir().mkpath(dir);
  QVERIFY(w->grab().save(dir + "/" + name, "PNG"));
}

} // namespace

class TestCircularPlot : public QObject {
  Q_OBJECT
private slots:
  void opensOnceWithFirstMatrix();
  void closeAndReopenKeepsPlotAndGreysOptions();
  void dialogOptionsReachWidget();
  void displayRangeFiltersEdges();
  void sliderReleasePlotsChosenMatrix();
  void conditionsSliderPlotsChosenCondition();
  void windowWithoutStudyStaysEmpty();
  void exportWritesPlotOnly();
  void failedExportWarnsOnce();
  void screenshotsOfDemoStudy();
};

void TestCircularPlot::opensOnceWithFirstMatrix() {
  OpenedStudy s({first_3x3(), second_3x3()}, {"A", "B", "C"});
  // The options group stays greyed until the plot window exists.
  QVERIFY(!s.child<QGroupBox>("groupbox_CircularPlot")->isEnabled());
  s.visualize();
  s.visualize();
  // A second click shows the existing window again and does not create another.
  QCOMPARE(s.dialog->findChildren<CircularPlot *>().size(), 1);
  CircularPlot *w = s.window();
  QVERIFY(w->isVisible());
  // The window is not deleted on close, so closeAndReopenKeepsPlotAndGreysOptions can show the
  // same object again.
  QVERIFY(!w->testAttribute(Qt::WA_DeleteOnClose));
  QCOMPARE(w->windowTitle(), QString("Connectivity Plot"));
  QVERIFY(s.child<QGroupBox>("groupbox_CircularPlot")->isEnabled());

  // No protocol: the conditions slider is hidden and the first matrix is drawn.
  QVERIFY(!w->findChild<MySlider *>("hSlider_Conditions")->isVisible());
  QCOMPARE(visibleWeights(s.plot()), (QStringList{"0.2", "0.5", "0.9"}));
  QStringList labels;
  for (auto *label : s.plot()->labelItems())
    labels << label->toPlainText();
  QCOMPARE(labels, (QStringList{"B", "A", "C"})); // position i names node n - 2 - i
}

void TestCircularPlot::closeAndReopenKeepsPlotAndGreysOptions() {
  OpenedStudy s({first_3x3()}, {"A", "B", "C"});
  s.visualize();
  CircularPlot *w = s.window();
  QSignalSpy closing(w, &CircularPlot::closingWindow);
  s.child<QCheckBox>("chkBox_CircPlot_ShowLabels")->setChecked(false);
  s.child<QSpinBox>("sBox_CircPlot_NodesSize")->setValue(20);
  // The span 300 to 1000 is the range 0.3 to 1.0. It hides the 0.2 edge, so after reopening only
  // 0.5 and 0.9 remain.
  s.child<QxtSpanSlider>("widget_CircPlot_Spanner")->setSpan(300, 1000);

  QVERIFY(w->close());
  QCOMPARE(closing.size(), 1);
  QVERIFY(!w->isVisible());
  QVERIFY(!s.child<QGroupBox>("groupbox_CircularPlot")->isEnabled());

  s.visualize();
  // The same window comes back with the options set before closing still applied: marker size 20,
  // labels hidden, range from 0.3.
  QCOMPARE(s.window(), w);
  QVERIFY(w->isVisible());
  QVERIFY(s.child<QGroupBox>("groupbox_CircularPlot")->isEnabled());
  QCOMPARE(s.plot()->nodeSeries()->markerSize(), 20.0);
  QCOMPARE(visibleWeights(s.plot()), (QStringList{"0.5", "0.9"}));
  for (auto *label : s.plot()->labelItems())
    QVERIFY(!label->isVisible());
  QCOMPARE(s.child<QLabel>("lbl_Spanner_Low")->text(), QString("0.3"));
}

void TestCircularPlot::dialogOptionsReachWidget() {
  OpenedStudy s({first_3x3()}, {"A", "B", "C"});
  // Before the window exists the options change nothing but themselves.
  s.child<QDoubleSpinBox>("sBox_CircPlot_ThicknessMultiplier")->setValue(9.0);
  s.visualize();
  CircularPlotWidget *plot = s.plot();
  QSplineSeries *heavy = edgeBetween(plot, 1, 2);
  // Weight 0.9 times the default multiplier 5 gives 4.5, and the pen width comes out as 4.
  QCOMPARE(heavy->pen().width(), 4); // default multiplier 5

  s.child<QDoubleSpinBox>("sBox_CircPlot_ThicknessMultiplier")->setValue(2.5);
  // The "pen-width" property keeps the unrounded width: 0.9f times 2.5 is about 2.25.
  QCOMPARE(heavy->property("pen-width").toDouble(), double(0.9f) * 2.5);
  s.child<QDoubleSpinBox>("dsBox_CircPlot_EdgesThickness")->setValue(3.5);
  s.child<QCheckBox>("chkBox_CircPlot_ConnWeights")->setChecked(false);
  // With weights off, every edge takes the fixed thickness 3.5, which the pen holds as 3.
  for (QSplineSeries *e : plot->edges())
    QCOMPARE(e->pen().width(), 3);
  s.child<QCheckBox>("chkBox_CircPlot_ConnColors")->setChecked(true);
  QCOMPARE(heavy->pen().color(), Colormap::jet(0.9f));
  s.child<QSpinBox>("sBox_CircPlot_NodesSize")->setValue(20);
  QCOMPARE(plot->nodeSeries()->markerSize(), 20.0);
  s.child<QCheckBox>("chkBox_CircPlot_ShowLabels")->setChecked(false);
  QVERIFY(!plot->labelItems()[0]->isVisible());
}

void TestCircularPlot::displayRangeFiltersEdges() {
  // The weights are 0.25 (0-1), 0.3 (0-2), 0.5 (0-3), 0.74 (1-2), 0.75 (1-3) and 0.9 (2-3).
  OpenedStudy s({symmetric(4, {0.25f, 0.3f, 0.5f, 0.74f, 0.75f, 0.9f})}, {"A", "B", "C", "D"});
  s.visualize();
  auto *spanner = s.child<QxtSpanSlider>("widget_CircPlot_Spanner");
  // Before the span moves, the labels show "0.0" and "1.0"; after a move they show formatted
  // numbers, so 0 and 1 read "0" and "1".
  QCOMPARE(s.child<QLabel>("lbl_Spanner_Low")->text(), QString("0.0"));
  QCOMPARE(s.child<QLabel>("lbl_Spanner_Upper")->text(), QString("1.0"));

  spanner->setSpan(250, 750);
  QCOMPARE(s.child<QLabel>("lbl_Spanner_Low")->text(), QString("0.25"));
  QCOMPARE(s.child<QLabel>("lbl_Spanner_Upper")->text(), QString("0.75"));
  // The range is strict at both ends: 0.25 and 0.75 are hidden, leaving 0.3, 0.5 and 0.74.
  QCOMPARE(visibleWeights(s.plot()), (QStringList{"0.3", "0.5", "0.74"}));

  spanner->setSpan(0, 1000);
  QCOMPARE(s.child<QLabel>("lbl_Spanner_Low")->text(), QString("0"));
  QCOMPARE(s.child<QLabel>("lbl_Spanner_Upper")->text(), QString("1"));
  QCOMPARE(visibleWeights(s.plot()).size(), 6);
}

void TestCircularPlot::sliderReleasePlotsChosenMatrix() {
  OpenedStudy s({first_3x3(), second_3x3()}, {"A", "B", "C"});
  s.visualize();
  auto *slider = s.window()->findChild<MySlider *>("hSlider_Conditions");
  // Slider values start at 1, so 2 picks the second matrix, whose only edge is 0.4.
  slider->setValue(2);
  emit slider->sliderReleased();
  QCOMPARE(visibleWeights(s.plot()), QStringList{"0.4"});
  // No matrix for value 3: the plot stays.
  slider->setValue(3);
  emit slider->sliderReleased();
  QCOMPARE(visibleWeights(s.plot()), QStringList{"0.4"});
  // Only the slider re-plots.
  s.window()->valueChanged();
  QCOMPARE(visibleWeights(s.plot()), QStringList{"0.4"});
}

void TestCircularPlot::conditionsSliderPlotsChosenCondition() {
  Protocol protocol;
  protocol.conditionNames = {{0, "rest"}, {1, "task"}, {2, "recovery"}};
  protocol.conditionTypes = {{0, Protocol::Condition::Type(0)},
                             {1, Protocol::Condition::Type(1)},
                             {2, Protocol::Condition::Type(0)}};
  const Eigen::MatrixXf third = symmetric(3, {0.7f, 0.0f, 0.0f});
  OpenedStudy s({first_3x3(), second_3x3(), third}, {"A", "B", "C"}, &protocol);
  s.visualize();
  auto *slider = s.window()->findChild<MySlider *>("hSlider_Conditions");
  QVERIFY(slider->isVisibleTo(s.window()));
  QCOMPARE(slider->strings(), (QStringList{"rest", "task", "recovery"}));
  // Three conditions give slider values 1 to 3, one for each final matrix.
  QCOMPARE(slider->minimum(), 1);
  QCOMPARE(slider->maximum(), 3);
  QCOMPARE(visibleWeights(s.plot()), (QStringList{"0.2", "0.5", "0.9"}));
  for (int value : {2, 3, 1}) {
    slider->setValue(value);
    emit slider->sliderReleased();
    // Value 1 plots the first matrix with three edges. Values 2 and 3 plot the one-edge matrices,
    // 0.4 and 0.7.
    QCOMPARE(visibleWeights(s.plot()).size(), value == 1 ? 3 : 1);
  }

  // A protocol without conditions hides the slider all the same.
  Protocol empty;
  OpenedStudy bare({first_3x3()}, {"A", "B", "C"}, &empty);
  bare.visualize();
  QVERIFY(!bare.window()->findChild<MySlider *>("hSlider_Conditions")->isVisibleTo(bare.window()));
}

void TestCircularPlot::windowWithoutStudyStaysEmpty() {
  // A window without a study: setLabels and plotFirst leave it with no node positions.
  CircularPlot w(nullptr);
  w.setLabels();
  w.plotFirst();
  QVERIFY(w.circularWidget()->nodePositions().isEmpty());
  QVERIFY(!w.findChild<MySlider *>("hSlider_Conditions")->isHidden());

  // A study with names but no matrix files also opens a plot with no nodes.
  OpenedStudy none({}, {"A", "B"});
  none.visualize();
  QVERIFY(none.plot()->nodePositions().isEmpty());
}

void TestCircularPlot::exportWritesPlotOnly() {
  OpenedStudy s({first_3x3()}, {"A", "B", "C"});
  s.visualize();
  QTemporaryDir out;

  int actions = 0;
  exportThroughMenu(s.window(), out.filePath("circular"), &actions);
  QCOMPARE(actions, 1);
  const QImage image(out.filePath("circular.png")); // the dialog adds the suffix
  QVERIFY(!image.isNull());
  // The image has the plot widget's size, not the window's, so the conditions slider and other
  // controls are not in the export.
  QCOMPARE(image.size(), s.plot()->size());

  exportThroughMenu(s.window(), QString()); // cancelled: nothing written, nothing shown
  QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"circular.png"});
}

void TestCircularPlot::failedExportWarnsOnce() {
  OpenedStudy s({first_3x3()}, {"A", "B", "C"});
  s.visualize();
  // A folder that exists but takes no new files, even for root.
  const QString unwritable = "/proc/circular.png";
  QString title;
  // The helper answers the box with Ok and records its title; warned reports whether a box
  // appeared.
  const auto warned = answer_message_box(QMessageBox::Ok, &title);
  exportThroughMenu(s.window(), unwritable);
  QVERIFY(*warned);
  QCOMPARE(title, QString("Caution."));
  QVERIFY(!QApplication::activeModalWidget()); // one box, then nothing more
  QVERIFY(!QFile::exists(unwritable));
}

void TestCircularPlot::screenshotsOfDemoStudy() {
  QTemporaryDir demo;
  // The demo pipeline needs python3 and the built host runner; without a manifest the test stops
  // here.
  const QString manifest = writeDemoStudy(demo.path());
  QVERIFY2(QFile::exists(manifest), "the demo pipeline wrote no manifest");
  OpenedStudy s(manifest);
  QCOMPARE(s.object->voisNames().size(), 10);
  s.visualize();
  CircularPlot *w = s.window();
  // The test waits for the window to be exposed, so that the view and label geometry measured
  // below are final.
  QVERIFY(QTest::qWaitForWindowExposed(w));
  CircularPlotWidget *plot = s.plot();

  // Every label lies inside the window and nearer to its own node than to any other.
  const QRectF windowRect = plot->mapToScene(plot->viewport()->rect()).boundingRect();
  for (auto *label : plot->labelItems()) {
    const QRectF box = label->mapToScene(label->boundingRect()).boundingRect();
    QVERIFY2(windowRect.contains(box), qPrintable(label->toPlainText()));
    const int k = label->property("index").toInt();
    const QPointF centre = box.center();
    int nearest = -1;
    double best = 1e9;
    for (int i = 0; i < plot->nodePositions().size(); ++i) {
      // Each node's value is mapped to a chart position and then into the scene, so it can be
      // compared with the label centres.
      const QPointF node = plot->chart()->mapToScene(plot->chart()->mapToPosition(plot->nodePositions()[i]));
      const double d = std::hypot(node.x() - centre.x(), node.y() - centre.y());
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    // A label's "index" property names its node, and that node must be the nearest one to the
    // label's centre.
    QCOMPARE(nearest, k);
  }
  saveScreenshot(w, "circular_plot_labels.png");

  s.child<QCheckBox>("chkBox_CircPlot_ConnColors")->setChecked(true);
  saveScreenshot(w, "circular_plot_colours.png");

  QSplineSeries *hovered = plot->edges().last();
  // Emitting hovered stands in for the pointer over the last edge; the weight read-out must
  // appear, and the false emission afterwards ends the hover.
  emit hovered->hovered(QPointF(), true);
  QVERIFY(plot->infoText()->isVisible());
  saveScreenshot(w, "circular_plot_hovered_edge.png");
  emit hovered->hovered(QPointF(), false);
}

QTEST_MAIN(TestCircularPlot)
#include "test_circularplot.moc"

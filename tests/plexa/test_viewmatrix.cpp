#include "colormap.h"
#include "connectivitymatrixwidget.h"
#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "histogram.h"
#include "loadedstudy.h"
#include "mylabel.h"
#include "screenshot.h"
#include "study_fixture.h"
#include "viewmatrix.h"
#include "viewmatrixtable.h"

#include <nodara/io.h>
#include <study.h>

#include <QtTest>

#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>

#include <limits>
#include <memory>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

QRgb rgb(const QColor &c) { return c.rgb(); }

QString rgbStyle(const char *property, const QColor &c) {
  return QString("%1: rgb(%2, %3, %4);").arg(property).arg(c.red()).arg(c.green()).arg(c.blue());
}

// The colour of a "background: rgb(r, g, b);" style sheet.
QColor styleColour(const QString &style) {
  QRegularExpressionMatch m =
      QRegularExpression("^background: rgb\\((\\d+), (\\d+), (\\d+)\\);$").match(style);
  if (!m.hasMatch())
    return QColor();
  return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Coefficients from -1 to 0.9 over the study; asymmetric, so a transposed picture shows.
Eigen::MatrixXf signed_k3() {
  Eigen::MatrixXf m(3, 3);
  m << 0.0f, 0.1234567f, -1.0f, //
      0.5f, 0.0f, 0.25f,        //
      0.9f, -0.5f, 0.0f;
  return m;
}

Eigen::MatrixXf with_nan_k3() {
  Eigen::MatrixXf m(3, 3);
  m << 0.0f, kNaN, 0.3f, //
      kNaN, 0.0f, -0.2f, //
      0.3f, -0.2f, 0.0f;
  return m;
}

// A smooth n x n pattern: big enough that the table scrolls.
Eigen::MatrixXf gradient(int n) {
  Eigen::MatrixXf m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      m(i, j) = i == j ? 1.0f : std::cos(float(i - j) / 7.0f) * (1.0f - float(i + j) / (2.0f * n));
  return m;
}

QStringList nodeNames(int n) {
  QStringList names;
  for (int i = 0; i < n; ++i)
    names << QString("VOI_%1").arg(i, 2, 10, QChar('0'));
  return names;
}

// A study on disk as the connectivity-matrix plug-in leaves it: one CSV file per final matrix,
// opened through a connectivity object and its per-study dialog.
struct StudyOnDisk {
  QTemporaryDir dir;
  std::unique_ptr<LoadedStudy> loaded;
  std::unique_ptr<ConnectivityObject> object;
  std::unique_ptr<ConnectivityObjectUI> dialog;

  StudyOnDisk(const std::vector<Eigen::MatrixXf> &matrices, const QStringList &names,
              std::vector<int> selection = {}, const Protocol *protocol = nullptr) {
    Study study;
    std::vector<std::string> vois;
    for (const QString &n : names)
      vois.push_back(n.toStdString());
    if (selection.empty())
      for (int i = 0; i < names.size(); ++i)
        selection.push_back(i);
    study.setVOIsNames(vois);
    study.setSelectedVOIs(selection);
    for (size_t k = 0; k < matrices.size(); ++k) {
      const std::string file = "5_final_mtx_" + std::to_string(k) + ".csv";
      nodara::to_csv(matrices[k], dir.filePath(QString::fromStdString(file)).toStdString());
      study.setOutputFinalFile(file);
    }
    if (protocol) {
      study.m_protocol = *protocol;
      study.m_usesProto = true;
    }
    loaded = std::make_unique<LoadedStudy>(study, dir.path().toStdString());
    object = std::make_unique<ConnectivityObject>(loaded.get(), nullptr);
    object->prepare();
    dialog = std::make_unique<ConnectivityObjectUI>(object.get(), nullptr);
  }

  ViewMatrix *openView() {
    dialog->findChild<QPushButton *>("pb_PlotConnMtx")->click();
    return dialog->findChild<ViewMatrix *>();
  }
};

Protocol conditionsProtocol() {
  Protocol p;
  p.conditionNames = {{0, "rest"}, {1, "task"}, {2, "cue"}, {3, "rest"}};
  p.conditionTypes = {{0, Protocol::Condition::Type(0)},
                      {1, Protocol::Condition::Type(0)},
                      {2, Protocol::Condition::Type(2)},
                      {3, Protocol::Condition::Type(0)}};
  return p;
}

// Colours of the table cells, row-major.
QList<QRgb> cellColours(ViewMatrix &view) {
  auto *table = view.findChild<ViewMatrixTable *>("tableMatrix");
  QList<QRgb> colours;
  for (int i = 0; i < table->rowCount(); ++i)
    for (int j = 0; j < table->columnCount(); ++j)
      colours << table->item(i, j)->background().color().rgb();
  return colours;
}

QList<QRgb> expectedColours(const Eigen::MatrixXf &m) {
  QList<QRgb> colours;
  for (int i = 0; i < m.rows(); ++i)
    for (int j = 0; j < m.cols(); ++j)
      colours << coefficientColor(m(i, j)).rgb();
  return colours;
}

// The colour bar as (swatch style, label text) pairs, left to right.
QList<QPair<QString, QString>> colourBar(ViewMatrix &view) {
  auto *bar = view.findChild<QGroupBox *>("groupbox_Legend")->findChild<QHBoxLayout *>("horizontalLayout_4");
  QList<QPair<QString, QString>> swatches;
  for (int k = 0; k < bar->count(); ++k) {
    QLayout *column = bar->itemAt(k)->layout();
    if (!column)
      continue;
    auto *swatch = qobject_cast<QLabel *>(column->itemAt(0)->widget());
    auto *text = qobject_cast<QLabel *>(column->itemAt(1)->widget());
    swatches << qMakePair(swatch->styleSheet(), text->text());
  }
  return swatches;
}

// The overview picture on show, or null.
MatrixOverviewItem *overviewOf(QGraphicsView &graphics) {
  const auto items = graphics.scene()->items();
  return items.size() == 1 ? dynamic_cast<MatrixOverviewItem *>(items.first()) : nullptr;
}

// The top-left `size` x `size` units of a scene drawn at one pixel per unit on white.
QImage sceneAtUnitScale(QGraphicsScene &scene, int size) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  scene.render(&painter, QRectF(0, 0, size, size), QRectF(0, 0, size, size));
  return image;
}

// Collects every Qt message but the dialog's own trace lines while it lives. The offscreen
// platform cannot pass size constraints on to a window and says so for every dialog with a
// minimum size; that line is the test platform's, not the view's.
class MessageTrap {
public:
  explicit MessageTrap(QStringList &messages) {
    sink = &messages;
    previous = qInstallMessageHandler(&MessageTrap::collect);
  }
  ~MessageTrap() {
    qInstallMessageHandler(previous);
    sink = nullptr;
  }

private:
  static void collect(QtMsgType, const QMessageLogContext &, const QString &text) {
    if (sink && !text.startsWith("void ConnectivityObjectUI::") &&
        text != "This plugin does not support propagateSizeHints()")
      *sink << text;
  }
  static inline QStringList *sink = nullptr;
  QtMessageHandler previous = nullptr;
};

// The bounding box of the pixels of `image` whose grey differs by more than 40 from the same
// pixel of `background` (an image of the same size), or an empty box.
QRect inkBox(const QImage &image, const QImage &background) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAbs(qGray(image.pixel(x, y)) - qGray(background.pixel(x, y))) > 40)
        box |= QRect(x, y, 1, 1);
  return box;
}

// The ink of `text` drawn in `font` on white with nothing around it to cut it.
QSize freeInk(const QString &text, const QFont &font) {
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QImage blank = image.copy();
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(20, 40), text);
  }
  return inkBox(image, blank).size();
}

// The picture of section `k` of a header, as the header paints it on screen.
QImage headerSection(QHeaderView &header, int k) {
  const int at = header.sectionViewportPosition(k);
  const QRect rect = header.orientation() == Qt::Vertical
                         ? QRect(0, at, header.viewport()->width(), header.sectionSize(k))
                         : QRect(at, 0, header.sectionSize(k), header.viewport()->height());
  return header.viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

template <class T> T *child(QWidget &view, const char *name) {
  T *w = view.findChild<T *>(name);
  if (!w)
    qFatal("no child %s", name);
  return w;
}

// Text of every widget in the condition grid, row by row, columns joined by "|".
QStringList conditionRows(ViewMatrix &view) {
  auto *grid =
      child<QWidget>(view, "scrollAreaWidgetContents")->findChild<QGridLayout *>("gridLayout_Conditions");
  QStringList rows;
  for (int r = 0; r < grid->rowCount(); ++r) {
    QStringList cols;
    for (int c = 0; c < grid->columnCount(); ++c) {
      QLayoutItem *item = grid->itemAtPosition(r, c);
      auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
      if (label)
        cols << label->text();
    }
    rows << cols.join("|");
  }
  return rows;
}

} // namespace

class TestViewMatrix : public QObject {
  Q_OBJECT
private slots:
  void newWindowShowsTheFormWithItsHiddenBoxes() {
    ViewMatrix view(nullptr);
    QCOMPARE(view.windowTitle(), QString("Browse Connectivity Map"));
    QCOMPARE(view.size(), QSize(1172, 734));
    QVERIFY(child<QGroupBox>(view, "groupBox_Histogram")->isHidden());
    QVERIFY(child<QGroupBox>(view, "groupBox_Visualization")->isHidden());
    auto *histogram = child<Histogram>(view, "histogram");
    QVERIFY(static_cast<QtCharts::QChartView *>(histogram)->chart()->series().isEmpty());
    QVERIFY(!child<QGroupBox>(view, "groupbox_Overview")->isHidden());
    auto *table = child<ViewMatrixTable>(view, "tableMatrix");
    QVERIFY(table->hasMouseTracking());
    QVERIFY(dynamic_cast<VerticalHeaderView *>(table->horizontalHeader()));
    QCOMPARE(table->horizontalHeader()->parent(), table);
    // The form's placeholder cell is emptied by the constructor.
    QVERIFY(table->item(0, 0) == nullptr);
  }

  void statusLineIgnoresCellsThatDoNotExist() {
    ViewMatrix view(nullptr);
    auto *value = child<QLabel>(view, "lbl_Value");
    auto *table = child<ViewMatrixTable>(view, "tableMatrix");
    // Before any fill the table still has the form's 1 x 1 shape but no record behind it.
    view.pickValue(0, 0);
    emit table->cellEntered(0, 0);
    view.pickValue(-1, 5);
    QCOMPARE(value->text(), QString());

    // An empty matrix gives an empty table, and still nothing to pick.
    view.fillTable();
    view.colorizeMatrix();
    view.fillOverview();
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->columnCount(), 0);
    view.pickValue(0, 0);
    QCOMPARE(value->text(), QString());
  }

  void withoutStudyNothingIsShown() {
    ViewMatrix view(nullptr);
    view.useFirstMatrix();
    view.fillTable();
    view.prepareColorbar();
    // Bounds stay at 0: ten swatches of one colour, both end labels "0".
    auto *legend = child<QGroupBox>(view, "groupbox_Legend");
    QStringList texts;
    for (QLabel *l : legend->findChildren<QLabel *>())
      if (!l->text().isEmpty())
        texts << l->text();
    QCOMPARE(texts, QStringList({"0", "0"}));
  }

  void conditionsWithoutProtocolOrStudy() {
    ViewMatrix none(nullptr);
    none.prepareConditions();
    QCOMPARE(conditionRows(none), QStringList({"No protocol loaded."}));

    // Conditions whose type and matrix cannot be known are listed but cannot be clicked.
    ViewMatrix listed(nullptr);
    listed.setConditions({"rest", "task"});
    listed.setTimings({12});
    listed.prepareConditions();
    QCOMPARE(conditionRows(listed), QStringList({"|rest|12", "|task|"}));
    for (MyLabel *label : listed.findChildren<MyLabel *>()) {
      QSignalSpy spy(label, &MyLabel::clicked);
      QTest::mousePress(label, Qt::LeftButton);
      QCOMPARE(spy.count(), 0);
    }
  }

  void tableShowsEachCoefficientInItsColour() {
    StudyOnDisk study({signed_k3()}, {"A", "B", "C"}, {2, 0, 1});
    ViewMatrix *view = study.openView();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    auto *table = view->findChild<ViewMatrixTable *>("tableMatrix");
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 3);
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(table->horizontalHeaderItem(k)->text(), QStringList({"C", "A", "B"})[k]);
      QCOMPARE(table->verticalHeaderItem(k)->text(), QStringList({"C", "A", "B"})[k]);
    }
    QCOMPARE(cellColours(*view), expectedColours(signed_k3()));
    QCOMPARE(table->item(0, 1)->text(), QString());
    QCOMPARE(table->columnWidth(1), 15);
  }

  void statusLineFollowsThePointer() {
    StudyOnDisk study({signed_k3(), with_nan_k3()}, nodeNames(3));
    ViewMatrix *view = study.openView();
    auto *table = view->findChild<ViewMatrixTable *>("tableMatrix");
    auto *colour = view->findChild<QLabel *>("lbl_Color");
    auto *value = view->findChild<QLabel *>("lbl_Value");

    emit table->cellEntered(0, 1);
    QCOMPARE(value->text(), QString("0.123457"));
    QCOMPARE(colour->styleSheet(), rgbStyle("background", Colormap::jet(0.1234567f)));
    emit table->cellEntered(2, 0);
    QCOMPARE(value->text(), QString("0.9"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(table, &leave);
    QCOMPARE(value->text(), QString());
    QCOMPARE(colour->styleSheet(), QString());

    // Cells beyond the matrix, and every cell once the table is cleared, leave the line empty.
    emit table->cellEntered(3, 0);
    view->clearTable();
    emit table->cellEntered(0, 1);
    QCOMPARE(value->text(), QString());
  }

  void mirrorCellsReadTheirOwnValues() {
    // Mirror cells that print alike share their text; those that differ keep their own.
    Eigen::MatrixXf m(3, 3);
    m << 1.0f, 0.75f, kNaN, //
        0.0f, 1.0f, 0.25f,  //
        kNaN, 0.5f, 1.0f;
    Eigen::MatrixXf wide(2, 3);
    wide << 0.1f, 0.2f, 0.3f, //
        0.2f, 0.4f, 0.6f;
    const Eigen::MatrixXf tall = wide.transpose();
    const struct {
      Eigen::MatrixXf matrix;
      QStringList texts; // row-major
    } cases[] = {
        {m, {"1", "0.75", "nan", "0", "1", "0.25", "nan", "0.5", "1"}},
        {wide, {"0.1", "0.2", "0.3", "0.2", "0.4", "0.6"}},
        {tall, {"0.1", "0.2", "0.2", "0.4", "0.3", "0.6"}},
    };
    for (const auto &c : cases) {
      StudyOnDisk study({c.matrix}, nodeNames(3));
      ViewMatrix *view = study.openView();
      auto *value = view->findChild<QLabel *>("lbl_Value");
      QStringList texts;
      for (int i = 0; i < c.matrix.rows(); ++i) {
        for (int j = 0; j < c.matrix.cols(); ++j) {
          view->pickValue(i, j);
          texts << value->text();
        }
      }
      QCOMPARE(texts, c.texts);
      QCOMPARE(cellColours(*view), expectedColours(c.matrix));
    }
  }

  void nanCellsReadNanInAColourOfTheirOwn() {
    StudyOnDisk study({with_nan_k3()}, nodeNames(3));
    ViewMatrix *view = study.openView();
    auto *table = view->findChild<ViewMatrixTable *>("tableMatrix");
    emit table->cellEntered(0, 1);
    QCOMPARE(view->findChild<QLabel *>("lbl_Value")->text(), QString("nan"));
    const QColor nan = table->item(0, 1)->background().color();
    for (double v = -1.5; v <= 1.5; v += 0.01)
      QVERIFY(rgb(nan) != rgb(Colormap::jet(v)));
    // The NaN does not count for the colour bar, which spans -0.2 .. 0.3.
    QCOMPARE(colourBar(*view).first().first, rgbStyle("background", Colormap::jet(0.3f)));
  }

  void colourBarSpansTheWholeStudy() {
    StudyOnDisk study({with_nan_k3(), signed_k3()}, nodeNames(3));
    ViewMatrix *view = study.openView();
    const QList<double> swatchValues = {0.9, 0.71, 0.52, 0.33, 0.14, -0.05, -0.24, -0.43, -0.62, -0.81};
    const auto bar = colourBar(*view);
    QCOMPARE(bar.size(), 10);
    for (int i = 0; i < 10; ++i) {
      // The bounds are floats (0.9f is 0.89999998), so a channel may round one step apart.
      const QColor shown = styleColour(bar[i].first);
      const QColor expected = Colormap::jet(swatchValues[i]);
      QVERIFY2(qAbs(shown.red() - expected.red()) <= 1 && qAbs(shown.green() - expected.green()) <= 1 &&
                   qAbs(shown.blue() - expected.blue()) <= 1,
               qPrintable(bar[i].first));
      QCOMPARE(bar[i].second, i == 0 ? QString("1") : i == 9 ? QString("-1") : QString());
    }
  }

  void equalBoundsGiveOneColour() {
    StudyOnDisk study({Eigen::MatrixXf::Constant(2, 2, 0.4f)}, nodeNames(2));
    ViewMatrix *view = study.openView();
    const auto bar = colourBar(*view);
    for (const auto &swatch : bar)
      QCOMPARE(swatch.first, bar.first().first);
    QCOMPARE(bar.first().second, QString("0"));
    QCOMPARE(bar.last().second, QString("0"));
  }

  void overviewPlacesSquaresTransposed() {
    StudyOnDisk study({signed_k3()}, nodeNames(3));
    ViewMatrix *view = study.openView();
    auto *graphics = view->findChild<QGraphicsView *>("graphicsView");
    QCOMPARE(graphics->sceneRect(), QRectF(0, 0, 1160, 1160));
    QCOMPARE(graphics->transform().m11(), 245.0 / 1160.0);
    QCOMPARE(graphics->transform().m22(), 245.0 / 1160.0);
    // The scene drawn at one pixel per unit: every square is one flat colour over its 10 units.
    const QImage picture = sceneAtUnitScale(*graphics->scene(), 40);
    auto *overview = overviewOf(*graphics);
    QVERIFY(overview);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const QRgb expected = rgb(Colormap::jet(signed_k3()(i, j)));
        for (const QPoint corner : {QPoint(10 * i, 10 * j), QPoint(10 * i + 9, 10 * j + 9)})
          QCOMPARE(picture.pixel(corner), expected);
        QCOMPARE(rgb(overview->squareColor(i, j)), expected);
        QCOMPARE(overview->targetCell(QPointF(10 * i + 5, 10 * j + 5)), QPoint(j, i));
      }
    }
    // Beyond the last square there is no picture and nothing to scroll to.
    QCOMPARE(picture.pixel(35, 5), qRgb(255, 255, 255));
    QCOMPARE(overview->targetCell(QPointF(35, 5)), QPoint(-1, -1));
    QCOMPARE(overview->targetCell(QPointF(-1, 5)), QPoint(-1, -1));
  }

  void overviewClickScrollsTheTable() {
    const int n = 60;
    StudyOnDisk study({gradient(n)}, nodeNames(n));
    ViewMatrix *view = study.openView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    auto *graphics = view->findChild<QGraphicsView *>("graphicsView");
    auto *table = view->findChild<ViewMatrixTable *>("tableMatrix");
    // A square near (i = 25, j = 30) is about 2 pixels wide on screen; the one under the pixel
    // at (i, j) stands for table cell (j, i), far enough from the ends of the table to be centred.
    const QPoint at = graphics->mapFromScene(QPointF(255, 305));
    auto *overview = dynamic_cast<MatrixOverviewItem *>(graphics->itemAt(at));
    QVERIFY(overview);
    const QPoint target = overview->targetCell(graphics->mapToScene(at));
    const int j = target.x();
    const int i = target.y();
    QVERIFY(qAbs(i - 25) <= 1 && qAbs(j - 30) <= 1);
    QTest::mouseClick(graphics->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    const QRect cell = table->visualItemRect(table->item(j, i));
    const QRect port = table->viewport()->rect();
    QVERIFY(port.contains(cell));
    // Scrolling goes by whole rows and columns, and the table rounds the row it puts first, so
    // "centred" means within two cells of the middle (a quarter of the table's 60 cells).
    QVERIFY(qAbs(cell.center().y() - port.center().y()) <= 2 * cell.height());
    QVERIFY(qAbs(cell.center().x() - port.center().x()) <= 2 * cell.width());
  }

  void eachOverviewSceneBelongsToItsView() {
    Protocol protocol = conditionsProtocol();
    StudyOnDisk study({signed_k3(), with_nan_k3()}, nodeNames(3), {}, &protocol);
    ViewMatrix *view = study.openView();
    auto *graphics = view->findChild<QGraphicsView *>("graphicsView");
    QPointer<QGraphicsScene> first = graphics->scene();
    QCOMPARE(first->parent(), graphics);
    auto *task = view->findChildren<MyLabel *>()[3]; // row 1: swatch, name
    QCOMPARE(task->text(), QString("task"));
    QTest::mousePress(task, Qt::LeftButton);
    QVERIFY(first.isNull());
    QCOMPARE(graphics->scene()->parent(), graphics);
    QCOMPARE(graphics->scene()->items().size(), 1);
    QCOMPARE(rgb(overviewOf(*graphics)->squareColor(0, 2)), rgb(Colormap::jet(0.3)));
  }

  void conditionListShowsNamesTriggersAndNumbers() {
    Protocol protocol = conditionsProtocol();
    StudyOnDisk study({signed_k3(), with_nan_k3(), gradient(3)}, nodeNames(3), {}, &protocol);
    ViewMatrix *view = study.openView();
    QCOMPARE(conditionRows(*view), QStringList({"|rest|0", "|task|1", "|Trigger: cue|2", "|rest|3"}));
    const QList<MyLabel *> labels = view->findChildren<MyLabel *>();
    QCOMPARE(labels.size(), 8);
    QCOMPARE(labels[0]->styleSheet(), labels[6]->styleSheet()); // both "rest"
    QVERIFY(labels[0]->styleSheet() != labels[2]->styleSheet());
    QCOMPARE(labels[0]->styleSheet(), rgbStyle("background-color", QColor::fromHsv(0, 127, 242, 255)));
    QCOMPARE(labels[6]->property("row").toInt(), 3);
  }

  void clickingAConditionShowsItsMatrix() {
    Protocol protocol = conditionsProtocol();
    StudyOnDisk study({signed_k3(), with_nan_k3(), gradient(3)}, nodeNames(3), {}, &protocol);
    ViewMatrix *view = study.openView();
    const auto bar = colourBar(*view);
    const QList<MyLabel *> labels = view->findChildren<MyLabel *>();

    QTest::mousePress(labels[2], Qt::LeftButton); // swatch of "task"
    QCOMPARE(cellColours(*view), expectedColours(with_nan_k3()));
    QCOMPARE(colourBar(*view), bar);

    // The trigger and the condition without a matrix change nothing.
    QTest::mousePress(labels[5], Qt::LeftButton);
    QTest::mousePress(labels[7], Qt::LeftButton);
    QCOMPARE(cellColours(*view), expectedColours(with_nan_k3()));

    QTest::mousePress(labels[1], Qt::LeftButton); // name of the first "rest"
    QCOMPARE(cellColours(*view), expectedColours(signed_k3()));
  }

  void reopeningShowsTheSameWindowAsItWasLeft() {
    Protocol protocol = conditionsProtocol();
    StudyOnDisk study({signed_k3(), with_nan_k3()}, nodeNames(3), {}, &protocol);
    ViewMatrix *view = study.openView();
    QVERIFY(!view->testAttribute(Qt::WA_DeleteOnClose));
    QTest::mousePress(view->findChildren<MyLabel *>()[3], Qt::LeftButton);
    view->close();
    QVERIFY(!view->isVisible());
    QCOMPARE(study.openView(), view);
    QCOMPARE(study.dialog->findChildren<ViewMatrix *>().size(), 1);
    QVERIFY(view->isVisible());
    QCOMPARE(cellColours(*view), expectedColours(with_nan_k3()));
  }

  void studiesWithoutCoefficientsOpen() {
    StudyOnDisk empty({Eigen::MatrixXf(0, 0)}, nodeNames(3));
    ViewMatrix *view = empty.openView();
    QVERIFY(view);
    QCOMPARE(view->findChild<ViewMatrixTable *>("tableMatrix")->rowCount(), 0);
    QCOMPARE(colourBar(*view).first().second, QString("0"));

    ConnectivityObjectUI orphan(nullptr, nullptr);
    orphan.findChild<QPushButton *>("pb_PlotConnMtx")->click();
    QVERIFY(orphan.findChild<ViewMatrix *>());

    StudyOnDisk none({}, nodeNames(3));
    QVERIFY(none.openView());
    QCOMPARE(none.openView()->findChild<ViewMatrixTable *>("tableMatrix")->rowCount(), 0);
  }

  void headersShowEveryCharacterOfANodeName() {
    // Section 0 is blank and gives the background that the other sections' ink is measured on.
    const QStringList names = {"", "____", "visual_1", "gypq", "Left_Putamen_jy", "VOI_12"};
    StudyOnDisk study({Eigen::MatrixXf::Zero(names.size(), names.size())}, names);
    ViewMatrix *view = study.openView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    auto *table = view->findChild<ViewMatrixTable *>("tableMatrix");
    for (QHeaderView *header : {table->verticalHeader(), table->horizontalHeader()}) {
      QCOMPARE(header->sectionSize(1), 15);
      QCOMPARE(header->font().pixelSize(), 10);
      const bool turned = header->orientation() == Qt::Horizontal;
      const QImage blank = headerSection(*header, 0);
      for (int k = 1; k < names.size(); ++k) {
        const QImage section = headerSection(*header, k);
        const QRect ink = inkBox(section, blank);
        // The underscore of "____" is all there is to see, and every name shows all of its
        // ink, underscores and the tails of g, j, p, q and y included: nothing is cut across
        // the text, and along it the ink keeps clear of both ends of the section.
        QVERIFY2(!ink.isEmpty(), qPrintable(names[k]));
        const QSize whole = freeInk(names[k], header->font());
        const QSize shown = turned ? ink.size().transposed() : ink.size();
        // Text placed at a fraction of a pixel may spread its edge over one more or one less, across
        // the text as along it.
        QVERIFY2(qAbs(shown.height() - whole.height()) <= 1,
                 qPrintable(
                     QString("%1: %2 high, %3 whole").arg(names[k]).arg(shown.height()).arg(whole.height())));
        QVERIFY2(qAbs(shown.width() - whole.width()) <= 1, qPrintable(names[k]));
        const QRect inside = section.rect().adjusted(1, 1, -1, -1);
        QVERIFY2(turned ? ink.top() >= inside.top() && ink.bottom() <= inside.bottom()
                        : ink.left() >= inside.left() && ink.right() <= inside.right(),
                 qPrintable(names[k]));
      }
    }
  }

  void openingPrintsNoQtMessages() {
    Protocol protocol = conditionsProtocol();
    StudyOnDisk study({signed_k3(), with_nan_k3()}, nodeNames(3), {}, &protocol);
    QStringList messages;
    {
      const MessageTrap trap(messages);
      ViewMatrix *view = study.openView();
      QVERIFY(QTest::qWaitForWindowExposed(view));
      QTest::mousePress(view->findChildren<MyLabel *>()[3], Qt::LeftButton);
      view->close();
      study.openView();
      QApplication::processEvents();
    }
    QCOMPARE(messages, QStringList());
    // The histogram's box stays hidden without a style sheet of its own.
    auto *box = study.dialog->findChild<QGroupBox *>("groupBox_Histogram");
    QVERIFY(box->isHidden());
    QCOMPARE(box->styleSheet(), QString());
  }

  void screenshotOfUnderscoredHeaders() {
    QStringList names;
    for (int i = 0; i < 40; ++i)
      names << QString("%1_gyrus_%2").arg(i % 2 ? "Left" : "Right").arg(i, 2, 10, QChar('0'));
    StudyOnDisk study({gradient(40)}, names);
    ViewMatrix *view = study.openView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    save_screenshot(view, "matrix_view_headers_40.png");
  }

  void screenshot() {
    const int n = 24;
    StudyOnDisk study({gradient(n)}, nodeNames(n));
    ViewMatrix *view = study.openView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QString dir = qEnvironmentVariable("NODARA_SCREENSHOTS", "screenshots");
    QDir().mkpath(dir);
    QVERIFY(view->grab().save(dir + "/matrix_view.png"));
  }

  void demoStudyFromThePipeline() {
    QTemporaryDir demo;
    const QString manifest = writeDemoStudy(demo.path());
    QVERIFY2(QFile::exists(manifest), "the demo pipeline wrote no manifest");
    std::string path = manifest.toStdString();
    LoadedStudy loaded(Study::fromJSON(path), QFileInfo(manifest).absolutePath().toStdString());
    ConnectivityObject object(&loaded, nullptr);
    object.prepare();
    ConnectivityObjectUI dialog(&object, nullptr);
    dialog.findChild<QPushButton *>("pb_PlotConnMtx")->click();
    ViewMatrix *view = dialog.findChild<ViewMatrix *>();
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));

    const Eigen::MatrixXf shown = object.connectivityMatrix().front();
    auto *table = view->findChild<ViewMatrixTable *>("tableMatrix");
    QCOMPARE(table->rowCount(), 10);
    QCOMPARE(table->columnCount(), 10);
    QCOMPARE(table->horizontalHeaderItem(9)->text(), object.voisNames()[9]);
    QCOMPARE(cellColours(*view), expectedColours(shown));
    QCOMPARE(conditionRows(*view), QStringList({"No protocol loaded."}));
    // Absolute correlations: the bar runs from the diagonal's 1 down towards the weakest link.
    QCOMPARE(colourBar(*view).first().second, QString("1"));

    const QString dir = qEnvironmentVariable("NODARA_SCREENSHOTS", "screenshots");
    QDir().mkpath(dir);
    QVERIFY(view->grab().save(dir + "/matrix_view_demo.png"));
  }
};

QTEST_MAIN(TestViewMatrix)
#include "test_viewmatrix.moc"

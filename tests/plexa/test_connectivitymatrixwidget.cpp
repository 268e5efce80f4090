/*
 * Exercises the connectivity matrix widget and the two scene items that answer presses. The widget
 * is checked for its size hint and for the colour of each square it paints, where the square of
 * coefficient (i, j) sits at x from i and y from j. Its context menu and export slots are called
 * by name through the meta-object. The square item and the overview item receive presses through a
 * graphics scene and must scroll a QTableWidget to the cell they stand for. Helpers build a table
 * of real items, send synthetic presses, and handle the next menu or dialog from a zero-delay
 * timer that fires inside that menu's or dialog's event loop.
 */
#include "colormap.h"
#include "connectivitymatrixwidget.h"

#include <QtTest>

#include <QApplication>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>
#include <limits>

namespace {

// Off-diagonal coefficients of opposite sign show whether (i, j) is drawn at x from i or from j.
Eigen::MatrixXf asymmetric_k2() {
  Eigen::MatrixXf m(2, 2);
  m << 0.0f, 1.0f, //
      -1.0f, std::numeric_limits<float>::quiet_NaN();
  return m;
}

QTableWidget *filledTable(int n, QWidget *parent = nullptr) {
  // Every cell gets an item, because visualItemRect and item(row, column) in the tests need one
  // and item() gives null for an empty cell.
  auto *table = new QTableWidget(n, n, parent);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      table->setItem(i, j, new QTableWidgetItem());
  // With 15-pixel sections, 100 rows are 1500 pixels tall in a 200 × 200 widget, so a far cell
  // such as (80, 60) starts out of view and only scrolling can bring it in.
  table->horizontalHeader()->setDefaultSectionSize(15);
  table->verticalHeader()->setDefaultSectionSize(15);
  table->resize(200, 200);
  return table;
}

// Colours compared at 8 bits per channel, as they reach the screen.
QRgb rgb(const QColor &c) { return c.rgb(); }

// A press at `pos` in the item's own coordinates, as the scene hands it on.
void pressAt(QGraphicsItem *item, const QPointF &pos) {
  QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
  press.setButton(Qt::LeftButton);
  press.setButtons(Qt::LeftButton);
  press.setPos(pos);
  // The scene position is mapped as well, so an item gets the same point whichever position it
  // reads.
  press.setScenePos(item->mapToScene(pos));
  item->scene()->sendEvent(item, &press);
}

void pressOn(QGraphicsItem *item) {
  QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
  press.setButton(Qt::LeftButton);
  press.setButtons(Qt::LeftButton);
  // Only the scene position is set, to the centre of the item's rectangle in its own coordinates.
  // For an item left at the scene origin the two coordinate systems coincide.
  press.setScenePos(item->boundingRect().center());
  item->scene()->sendEvent(item, &press);
}

// Runs `check` on the next modal dialog or popup once the event loop is entered.
void onNextModal(std::function<void(QWidget *)> check) {
  // QMenu::exec and QDialog::exec block in their own event loop. A zero-delay timer queued before
  // the call fires inside that loop, once the popup or dialog is already active.
  QTimer::singleShot(0, [check] {
    // A popup menu is not a modal widget, so the popup is looked up first and the modal widget
    // only when no popup is open.
    QWidget *w = QApplication::activePopupWidget();
    if (!w)
      w = QApplication::activeModalWidget();
    check(w);
  });
}

} // namespace

class TestConnectivityMatrixWidget : public QObject {
  Q_OBJECT
private slots:
  void sizeHintFollowsMatrixAndCellSize_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<unsigned>("cell");
    QTest::addColumn<QSize>("hint");
    // The expected hints fit (columns + 1) × cell + 5 wide and (rows + 1) × cell + 5 high. For
    // example, 3 × 3 at cell 10 gives 4 × 10 + 5 = 45, the 2 × 4 matrix gives 55 × 35, and 3 × 3
    // at cell 4 gives 21.
    QTest::newRow("empty") << 0 << 0 << 10u << QSize(15, 15);
    QTest::newRow("k3") << 3 << 3 << 10u << QSize(45, 45);
    QTest::newRow("k58") << 58 << 58 << 10u << QSize(595, 595);
    QTest::newRow("wide") << 2 << 4 << 10u << QSize(55, 35);
    QTest::newRow("small cells") << 3 << 3 << 4u << QSize(21, 21);
  }
  void sizeHintFollowsMatrixAndCellSize() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(unsigned, cell);
    QFETCH(QSize, hint);
    ConnectivityMatrixWidget w(nullptr);
    w.setMatrix(Eigen::MatrixXf::Zero(rows, cols));
    w.setSize(cell);
    QCOMPARE(w.sizeHint(), hint);
    // heightForWidth gives back the width it is asked for, here 123, whatever the matrix shape of
    // the row.
    QCOMPARE(w.heightForWidth(123), 123);
  }

  void paintsTransposedSquaresInJetColours() {
    ConnectivityMatrixWidget w(nullptr);
    w.setMatrix(asymmetric_k2());
    // 2 x 10 + 2 x 5 units in 30 pixels: one unit per pixel, square (i, j) at (5 + 10i, 5 + 10j).
    w.resize(30, 30);
    const QImage image = w.grab().toImage();
    // Pixel (10, 10) is the centre of square (0, 0), which spans 5 to 15 on both axes. Coefficient
    // 0 maps to jet's light green.
    QCOMPARE(rgb(image.pixelColor(10, 10)), rgb(Colormap::jet(0.0)));
    QCOMPARE(rgb(image.pixelColor(10, 20)), rgb(Colormap::jet(1.0)));  // (0, 1): x from row 0
    QCOMPARE(rgb(image.pixelColor(20, 10)), rgb(Colormap::jet(-1.0))); // (1, 0)
    // The NaN on the diagonal is painted mid grey, and the next line shows that this grey does not
    // come from jet, which turns NaN black.
    QCOMPARE(rgb(image.pixelColor(20, 20)), rgb(QColor(128, 128, 128)));
    QVERIFY(Colormap::jet(std::numeric_limits<double>::quiet_NaN()) != QColor(128, 128, 128));
  }

  void emptyMatrixPaintsNothing() {
    ConnectivityMatrixWidget w(nullptr);
    w.resize(40, 40);
    // No matrix is set, and every pixel must match the corner's background, so nothing at all is
    // drawn.
    const QImage image = w.grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        QCOMPARE(image.pixelColor(x, y), background);
  }

  void nanHasAColourOfItsOwn() {
    // coefficientColor gives the colour of a square. The sweep below, about 4000 values from -2 to
    // 2, must never hit the NaN colour, and an ordinary value goes straight to jet.
    const QColor nan = coefficientColor(std::numeric_limits<double>::quiet_NaN());
    for (double v = -2.0; v <= 2.0; v += 0.001)
      QVERIFY2(coefficientColor(v) != nan, qPrintable(QString::number(v)));
    QCOMPARE(coefficientColor(0.3), Colormap::jet(0.3));
  }

  void squarePressScrollsTableToItsCell() {
    // The scene is declared after the table, so it is destroyed first and deletes the square with
    // it; the unique_ptr then deletes the table.
    std::unique_ptr<QTableWidget> table(filledTable(100));
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    QGraphicsScene scene;
    auto *square = new ConnectivityMatrixWidgetRect(nullptr);
    square->setRect(0, 0, 10, 10);
    square->setTable(table.get());
    // Row 80 lies at y = 1200 in the 1500-pixel table, far below the 200-pixel view, so the checks
    // below can pass only if the press scrolls.
    square->setRowCol(80, 60);
    scene.addItem(square);
    pressOn(square);
    const QRect cell = table->visualItemRect(table->item(80, 60));
    const QRect port = table->viewport()->rect();
    QVERIFY2(port.contains(cell),
             qPrintable(
                 QString("%1,%2 in %3x%4").arg(cell.x()).arg(cell.y()).arg(port.width()).arg(port.height())));
    // Scrolling goes by whole rows, so "centred" means within one row of the middle.
    QVERIFY2(qAbs(cell.center().y() - port.center().y()) <= cell.height(),
             qPrintable(QString("%1 vs %2, sb %3")
                            .arg(cell.center().y())
                            .arg(port.center().y())
                            .arg(table->verticalScrollBar()->value())));
    QVERIFY(qAbs(cell.center().x() - port.center().x()) <= cell.width());
  }

  void squareWithoutCellOrTableDoesNothing() {
    std::unique_ptr<QTableWidget> table(filledTable(100));
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    QGraphicsScene scene;
    auto *outside = new ConnectivityMatrixWidgetRect(nullptr);
    outside->setRect(0, 0, 10, 10);
    outside->setTable(table.get());
    // Row 100 is one past the last row of a 100-row table, and the orphan has no table at all.
    // Neither press may move either scroll bar from 0.
    outside->setRowCol(100, 3);
    auto *orphan = new ConnectivityMatrixWidgetRect(nullptr);
    orphan->setRect(20, 0, 10, 10);
    orphan->setRowCol(50, 50);
    scene.addItem(outside);
    scene.addItem(orphan);
    pressOn(outside);
    pressOn(orphan);
    QCOMPARE(table->verticalScrollBar()->value(), 0);
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
  }

  void overviewPictureHoldsOneSquarePerCoefficient() {
    // Two rows, three columns: coefficient (i, j) lies at x from i and y from j.
    Eigen::MatrixXf m(2, 3);
    m << 0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), //
        1.0f, 0.0f, -0.5f;
    const MatrixOverviewItem overview(m, 10, nullptr);
    // The width comes from the two rows and the height from the three columns, at 10 units each,
    // because x follows i and y follows j.
    QCOMPARE(overview.boundingRect(), QRectF(0, 0, 20, 30));
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j)
        QCOMPARE(overview.squareColor(i, j).rgb(), coefficientColor(m(i, j)).rgb());
    // Indices outside the 2 × 3 matrix, whether too large or negative, give an invalid QColor.
    QVERIFY(!overview.squareColor(2, 0).isValid());
    QVERIFY(!overview.squareColor(0, -1).isValid());

    struct Case {
      QPointF at;
      // The table row comes from y, which is the matrix column j, and the table column comes from
      // x, which is the matrix row i. So x = 15, y = 5 gives (0, 1).
      QPoint cell; // (row, column) of the table, or (-1, -1)
    };
    // At the bounds, 19.9 still falls in the last square, while x = 20 and y = 30 lie on the far
    // edges and count as outside. -0.5 is outside too, even though truncating it toward zero would
    // give square 0.
    const Case cases[] = {
        {{5, 5}, {0, 0}},    {{15, 5}, {0, 1}},   {{5, 25}, {2, 0}},     {{19.9, 29.9}, {2, 1}},
        {{20, 5}, {-1, -1}}, {{5, 30}, {-1, -1}}, {{-0.5, 5}, {-1, -1}},
    };
    for (const Case &c : cases)
      QCOMPARE(overview.targetCell(c.at), c.cell);

    // A 0 × 0 matrix gives an empty picture, and no press on it finds a cell.
    const MatrixOverviewItem empty(Eigen::MatrixXf(0, 0), 10, nullptr);
    QVERIFY(empty.boundingRect().isEmpty());
    QCOMPARE(empty.targetCell(QPointF(0, 0)), QPoint(-1, -1));
  }

  void overviewPressScrollsTableToTheCell() {
    std::unique_ptr<QTableWidget> table(filledTable(100));
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    QGraphicsScene scene;
    // The overview spans 1000 × 1000 units at 10 per square. The second item has no table to
    // scroll.
    auto *overview = new MatrixOverviewItem(Eigen::MatrixXf::Zero(100, 100), 10, table.get());
    auto *orphan = new MatrixOverviewItem(Eigen::MatrixXf::Zero(100, 100), 10, nullptr);
    scene.addItem(overview);
    scene.addItem(orphan);

    // The square at x = 605, y = 805 stands for row 80, column 60.
    pressAt(overview, QPointF(605, 805));
    const QRect cell = table->visualItemRect(table->item(80, 60));
    const QRect port = table->viewport()->rect();
    QVERIFY(port.contains(cell));
    // The tolerance here is two cells, looser than the one cell allowed for the square item.
    QVERIFY(qAbs(cell.center().y() - port.center().y()) <= 2 * cell.height());
    QVERIFY(qAbs(cell.center().x() - port.center().x()) <= 2 * cell.width());

    // Beside the picture, or without a table, a press scrolls nothing.
    table->scrollToTop();
    // scrollToTop resets only the vertical bar, so the horizontal bar is set back by hand before
    // the presses that must move nothing.
    table->horizontalScrollBar()->setValue(0);
    // x = 1005 lies past the 1000-unit width, so the press hits no cell.
    pressAt(overview, QPointF(1005, 5));
    pressAt(orphan, QPointF(605, 805));
    QCOMPARE(table->verticalScrollBar()->value(), 0);
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
  }

  void contextMenuOffersBothExports() {
    ConnectivityMatrixWidget w(nullptr);
    w.show();
    QStringList texts;
    // The menu's exec blocks the call below. The timer reads the actions and then closes the menu,
    // which lets invokeMethod return.
    onNextModal([&texts](QWidget *popup) {
      auto *menu = qobject_cast<QMenu *>(popup);
      QVERIFY(menu);
      for (QAction *a : menu->actions())
        texts << a->text();
      menu->close();
    });
    // showContextMenu is reached by name through the meta-object, so it must stay a slot or
    // invokable method that takes a QPoint.
    QMetaObject::invokeMethod(&w, "showContextMenu", Q_ARG(QPoint, QPoint(5, 5)));
    // The two actions are expected in this order, with no others.
    QCOMPARE(texts, QStringList({"Export to image...", "Export to CSV..."}));
  }

  void imageExportWritesThePictureAndCsvExportNothing() {
    QTemporaryDir dir;
    ConnectivityMatrixWidget w(nullptr);
    w.setMatrix(asymmetric_k2());
    w.resize(30, 30);
    const QString path = dir.filePath("matrix");
    QString caption;
    QStringList filters;
    onNextModal([&](QWidget *modal) {
      auto *dialog = qobject_cast<QFileDialog *>(modal);
      QVERIFY(dialog);
      caption = dialog->windowTitle();
      filters = dialog->nameFilters();
      // The file name is given without a suffix, and the image is then expected at path + .png, so
      // the export adds the suffix.
      dialog->selectFile(path);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    QMetaObject::invokeMethod(&w, "saveImage");
    QCOMPARE(caption, QString("Save as..."));
    QCOMPARE(filters, QStringList({"PNG (*.png)"}));
    QImage saved(path + ".png");
    // The saved picture has the widget's 30 × 30 size, and pixel (10, 20) is square (0, 1), as in
    // the paint test above.
    QCOMPARE(saved.size(), QSize(30, 30));
    QCOMPARE(rgb(saved.pixelColor(10, 20)), rgb(Colormap::jet(1.0)));

    // A cancelled dialog writes nothing; the CSV export returns at once without any dialog.
    onNextModal([](QWidget *modal) {
      // Only a file dialog is rejected. If none is active, the callback does nothing.
      if (auto *dialog = qobject_cast<QFileDialog *>(modal))
        dialog->reject();
    });
    QMetaObject::invokeMethod(&w, "saveImage");
    QMetaObject::invokeMethod(&w, "saveCSV");
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"matrix.png"}));
  }
};

QTEST_MAIN(TestConnectivityMatrixWidget)
#include "test_connectivitymatrixwidget.moc"

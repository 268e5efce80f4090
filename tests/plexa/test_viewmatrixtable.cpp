#include "viewmatrixtable.h"

#include <QtTest>

namespace {

const QString kLongLabel = "Left_superior_temporal_gyrus";

// Bounding box of the pixels that differ from the header's background, i.e. of its text.
QRect inkBox(const QImage &image) {
  const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < qGray(background.rgb()) - 80)
        box |= QRect(x, y, 1, 1);
  return box;
}

// A one-column table with a long label in a narrow column, as the matrix view sets it up.
std::unique_ptr<QTableWidget> labelledTable(QHeaderView *header) {
  auto table = std::make_unique<QTableWidget>(1, 1);
  if (header)
    table->setHorizontalHeader(header);
  table->setHorizontalHeaderLabels({kLongLabel});
  table->horizontalHeader()->setDefaultSectionSize(15);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setStyleSheet("QHeaderView { font-family: arial; font-size: 10px;}");
  table->resize(300, 300);
  table->show();
  return table;
}

} // namespace

class TestViewMatrixTable : public QObject {
  Q_OBJECT
private slots:
  void leavingTheTableIsReported() {
    ViewMatrixTable table(nullptr);
    QSignalSpy spy(&table, &ViewMatrixTable::mouseLeave);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&table, &leave);
    QCOMPARE(spy.count(), 1);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&table, &enter);
    QCOMPARE(spy.count(), 1);
  }

  void turnedHeaderIsTallEnoughForItsLabels() {
    auto turned = labelledTable(new VerticalHeaderView(Qt::Horizontal));
    auto plain = labelledTable(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(turned.get()));
    QHeaderView *header = turned->horizontalHeader();
    QCOMPARE(header->orientation(), Qt::Horizontal);
    QCOMPARE(header->sizeHint(), plain->horizontalHeader()->sizeHint().transposed());
    QVERIFY(header->height() > plain->horizontalHeader()->height() * 3);
  }

  void labelsReadTopToBottom() {
    auto turned = labelledTable(new VerticalHeaderView(Qt::Horizontal));
    auto plain = labelledTable(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(turned.get()));
    const QRect turnedInk = inkBox(turned->horizontalHeader()->grab().toImage());
    const QRect plainInk = inkBox(plain->horizontalHeader()->grab().toImage());
    QVERIFY(!turnedInk.isEmpty() && !plainInk.isEmpty());
    // The plain header clips the label to a short, wide strip; the turned one paints it as a
    // tall, narrow column inside the first 15-pixel section.
    QVERIFY(plainInk.width() > plainInk.height());
    QVERIFY2(turnedInk.height() > 3 * turnedInk.width(),
             qPrintable(QString("%1x%2").arg(turnedInk.width()).arg(turnedInk.height())));
    QVERIFY2(turnedInk.right() < turned->horizontalHeader()->sectionSize(0),
             qPrintable(QString("%1 %2 %3")
                            .arg(turnedInk.left())
                            .arg(turnedInk.right())
                            .arg(turned->horizontalHeader()->sectionSize(0))));
  }
};

QTEST_MAIN(TestViewMatrixTable)
#include "test_viewmatrixtable.moc"

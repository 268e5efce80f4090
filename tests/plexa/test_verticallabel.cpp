/*
 * Checks that VerticalLabel acts as a QLabel turned a quarter turn: its size hints are the plain
 * label's transposed, and its picture holds tall ink starting near the top-left corner.
 */
#include "verticallabel.h"

#include <QtTest>

class TestVerticalLabel : public QObject {
  Q_OBJECT
private slots:
  void hints_are_the_label_hints_turned() {
    const QString text = "Connectivity";
    VerticalLabel vertical(text);
    QLabel plain(text);
    QCOMPARE(vertical.sizeHint(), plain.sizeHint().transposed());
    QCOMPARE(vertical.minimumSizeHint(), plain.minimumSizeHint().transposed());
    QVERIFY(vertical.sizeHint().height() > vertical.sizeHint().width());
  }

  void text_runs_down_from_the_top_left_corner() {
    VerticalLabel label("MMMMMMMMMM");
    label.resize(label.sizeHint() + QSize(20, 20));
    const QImage image = label.grab().toImage();
    // Bounding box of the black pixels the text leaves.
    QRect ink;
    // Pixels darker than grey 96 count as ink, and their union gives the bounding box.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 96)
          ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    // Ten M's are wider than high when laid flat, so once turned the ink must be more than three
    // times as high as it is wide.
    QVERIFY2(ink.height() > 3 * ink.width(), qPrintable(QString("%1x%2").arg(ink.width()).arg(ink.height())));
    // The baseline sits on the left edge; glyph tops face right, into the widget.
    QVERIFY(ink.left() < label.fontMetrics().height());
    QVERIFY(ink.top() < label.fontMetrics().height());
  }
};

QTEST_MAIN(TestVerticalLabel)
#include "test_verticallabel.moc"

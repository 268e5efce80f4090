/*
 * Exercises the two-handle QxtSpanSlider. setSpan, setLowerValue, setUpperValue and setRange clamp
 * values into the range, keep lower at or below upper, and emit spanChanged once for each real
 * change. The mouse tests drive a shown 400-pixel slider with synthetic events sent to handle
 * centres that the style computes. The tolerance of 5 covers the rounding from pixels to values,
 * about 2.5 units per pixel on 0..1000.
 */
#include "qxtspanslider.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

namespace {

// A shown slider of the per-study dialog's scale: 0..1000, both handles at the ends.
struct DisplayRangeSlider {
  QxtSpanSlider slider{Qt::Horizontal};
  // The slider is shown and exposed before use, so the style geometry and the mapping of positions
  // to global coordinates match its real size.
  DisplayRangeSlider() {
    slider.resize(400, 30);
    slider.setRange(0, 1000);
    slider.setSpan(0, 1000);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
  }
  // Pixel centre of a handle standing at `value`.
  QPoint handleCentre(int value) const {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
  }
  // A press at `from`, one move per point of `through`, a release at the last point.
  void drag(QPoint from, std::initializer_list<QPoint> through) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    QPoint last = from;
    for (QPoint p : through) {
      send(QEvent::MouseMove, p, Qt::LeftButton);
      last = p;
    }
    send(QEvent::MouseButtonRelease, last, Qt::NoButton);
  }
  void send(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    // The button that caused the event is the left one for press and release and none for a move;
    // `buttons` is the held state, left during the press and moves and none after release.
    QMouseEvent event(type, pos, slider.mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&slider, &event);
  }
};

} // namespace

class TestQxtSpanSlider : public QObject {
  Q_OBJECT
private slots:
  // Each end is clamped into 0..1000 and a reversed pair is swapped, so 1200 and 1100 both end at
  // 1000.
  void setSpan_clamps_and_orders_data() {
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("expectedLower");
    QTest::addColumn<int>("expectedUpper");
    QTest::newRow("inside") << 250 << 750 << 250 << 750;
    QTest::newRow("below and above the range") << -50 << 5000 << 0 << 1000;
    QTest::newRow("reversed") << 800 << 200 << 200 << 800;
    QTest::newRow("both above") << 1200 << 1100 << 1000 << 1000;
    QTest::newRow("handles on one spot") << 400 << 400 << 400 << 400;
  }
  void setSpan_clamps_and_orders() {
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, expectedLower);
    QFETCH(int, expectedUpper);
    QxtSpanSlider slider;
    slider.setRange(0, 1000);
    slider.setSpan(0, 1000);
    QSignalSpy spy(&slider, &QxtSpanSlider::spanChanged);
    slider.setSpan(lower, upper);
    QCOMPARE(slider.lowerValue(), expectedLower);
    QCOMPARE(slider.upperValue(), expectedUpper);
    // A signal is expected only if the result differs from the starting 0..1000; the row clamped
    // back to 0 and 1000 therefore expects none.
    const bool moved = expectedLower != 0 || expectedUpper != 1000;
    QCOMPARE(spy.count(), moved ? 1 : 0);
    if (moved)
      QCOMPARE(spy.at(0), (QList<QVariant>{expectedLower, expectedUpper}));
  }

  // Only two calls change anything: setSpan(20, 80) and setLowerValue(95), which stops at the
  // upper handle and gives (80, 80); setUpperValue(5) is then held at 80, so it changes nothing.
  void one_signal_per_change() {
    QxtSpanSlider slider;
    slider.setRange(0, 100);
    slider.setSpan(10, 90);
    QSignalSpy spy(&slider, &QxtSpanSlider::spanChanged);
    slider.setSpan(10, 90);   // no change
    slider.setSpan(20, 80);   // both handles move: still one change
    slider.setLowerValue(95); // stops at the upper handle
    slider.setUpperValue(5);  // stops at the lower handle
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1), (QList<QVariant>{80, 80}));
    QCOMPARE(slider.lowerValue(), 80);
    QCOMPARE(slider.upperValue(), 80);
  }

  // Narrowing the range pulls both handles in with a single spanChanged.
  void new_range_pulls_handles_in() {
    QxtSpanSlider slider;
    slider.setRange(0, 1000);
    slider.setSpan(100, 900);
    QSignalSpy spy(&slider, &QxtSpanSlider::spanChanged);
    slider.setRange(200, 500);
    QCOMPARE(slider.lowerValue(), 200);
    QCOMPARE(slider.upperValue(), 500);
    QCOMPARE(spy.count(), 1);
  }

  // Dragging the upper handle from 1000 through 750 to 500 emits once per move and nothing more on
  // release; the lower handle stays at 0 throughout.
  void drag_moves_one_handle_and_reports_each_step() {
    DisplayRangeSlider fixture;
    QxtSpanSlider &slider = fixture.slider;
    QSignalSpy spy(&slider, &QxtSpanSlider::spanChanged);

    fixture.drag(fixture.handleCentre(1000), {fixture.handleCentre(750), fixture.handleCentre(500)});

    QCOMPARE(slider.lowerValue(), 0);
    QVERIFY2(std::abs(slider.upperValue() - 500) <= 5, qPrintable(QString::number(slider.upperValue())));
    QCOMPARE(spy.count(), 2);
    QVERIFY(std::abs(spy.at(0).at(1).toInt() - 750) <= 5);
    for (const QList<QVariant> &args : spy)
      QCOMPARE(args.at(0).toInt(), 0);
  }

  // The lower handle dragged from 300 towards 900 stops on the upper handle at 600.
  void dragged_handle_cannot_cross_the_other() {
    DisplayRangeSlider fixture;
    QxtSpanSlider &slider = fixture.slider;
    slider.setSpan(300, 600);
    fixture.drag(fixture.handleCentre(300), {fixture.handleCentre(900)});
    QCOMPARE(slider.lowerValue(), 600);
    QCOMPARE(slider.upperValue(), 600);

    // With both handles on one spot the one moved last is grabbed, so the span can reopen.
    fixture.drag(fixture.handleCentre(600), {fixture.handleCentre(100)});
    QVERIFY(std::abs(slider.lowerValue() - 100) <= 5);
    QCOMPARE(slider.upperValue(), 600);
  }

  // A press at 650 with no moves is 150 units from the upper handle and 450 from the lower, so the
  // upper handle jumps to the press point.
  void press_on_groove_moves_nearer_handle() {
    DisplayRangeSlider fixture;
    QxtSpanSlider &slider = fixture.slider;
    slider.setSpan(200, 800);
    fixture.drag(fixture.handleCentre(650), {});
    QCOMPARE(slider.lowerValue(), 200);
    QVERIFY(std::abs(slider.upperValue() - 650) <= 5);
  }
};

QTEST_MAIN(TestQxtSpanSlider)
#include "test_qxtspanslider.moc"

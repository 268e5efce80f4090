/*
 * Tests a clickable, hoverable label by sending it synthetic press, enter and leave events and
 * counting its clicked and hoverLabel signals with QSignalSpy. A parent that counts presses shows
 * whether presses travel past the label. Repeated enters and leaves check that hover is reported
 * once per change, and enableMouseEvents(false) is checked to silence both signals while keeping
 * the hover state.
 */
#include "mylabel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts the presses that a label hands on to its parent (QLabel would pass them on).
struct PressCountingParent : QWidget {
  // Stays 0 while the label accepts every press sent to it.
  int presses = 0;
  void mousePressEvent(QMouseEvent *) override { ++presses; }
};

void press(QWidget *w) {
  QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}
void enter(QWidget *w) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(w, &event);
}
void leave(QWidget *w) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(w, &event);
}

} // namespace

class TestMyLabel : public QObject {
  Q_OBJECT
private slots:
  void reports_press_and_hover_once_per_transition() {
    PressCountingParent parent;
    auto *label = new MyLabel(&parent);
    QVERIFY(label->testAttribute(Qt::WA_Hover));
    QSignalSpy clicked(label, &MyLabel::clicked);
    QSignalSpy hover(label, &MyLabel::hoverLabel);

    press(label);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(parent.presses, 0);

    enter(label);
    enter(label); // a second enter without a leave is not a new hover
    QCOMPARE(hover.count(), 1);
    QCOMPARE(hover.at(0).at(0).toBool(), true);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);

    leave(label);
    leave(label);
    QCOMPARE(hover.count(), 2);
    QCOMPARE(hover.at(1).at(0).toBool(), false);
    // setCursor sets WA_SetCursor and unsetCursor clears it, so its absence shows the pointing
    // cursor was removed.
    QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
  }

  void disabled_mouse_events_report_nothing_and_still_swallow_presses() {
    PressCountingParent parent;
    auto *label = new MyLabel(&parent);
    label->enableMouseEvents(false);
    QSignalSpy clicked(label, &MyLabel::clicked);
    QSignalSpy hover(label, &MyLabel::hoverLabel);
    press(label);
    enter(label);
    leave(label);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(hover.count(), 0);
    QCOMPARE(parent.presses, 0);
    // The cursor was never set, since the enter while disabled was ignored.
    QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
  }

  void disabling_while_hovered_keeps_the_hover_until_reenabled() {
    MyLabel label;
    QSignalSpy hover(&label, &MyLabel::hoverLabel);
    enter(&label);
    label.enableMouseEvents(false);
    leave(&label); // ignored: the label stays hovered
    label.enableMouseEvents(true);
    enter(&label); // already hovered: nothing new
    leave(&label);
    // Only the first enter (true) and the final leave (false) count; the leave while disabled and
    // the second enter add nothing.
    QCOMPARE(hover.count(), 2);
    QCOMPARE(hover.at(1).at(0).toBool(), false);
  }
};

QTEST_MAIN(TestMyLabel)
#include "test_mylabel.moc"

#include "mygraphicssimpletextitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Records whether the base class's hover handling ran before the signal arrived: the base
// updates the item's hover state, which QGraphicsItem::isUnderMouse does not show, so the
// check uses the scene's own hover dispatch through QGraphicsScene::sendEvent.
void hover(QGraphicsScene &scene, QGraphicsItem *item, QEvent::Type type) {
  QGraphicsSceneHoverEvent event(type);
  event.setScenePos(item->sceneBoundingRect().center());
  event.setPos(item->boundingRect().center());
  scene.sendEvent(item, &event);
}

} // namespace

class TestMyGraphicsSimpleTextItem : public QObject {
  Q_OBJECT
private slots:
  void constructors_and_type() {
    MyGraphicsSimpleTextItem plain;
    QCOMPARE(plain.defaultTextColor(), QColor(Qt::black));
    QCOMPARE(plain.type(), 65537);
    MyGraphicsSimpleTextItem titled("V1");
    QCOMPARE(titled.toPlainText(), QString("V1"));
    QCOMPARE(titled.defaultTextColor(), QGraphicsTextItem().defaultTextColor());
  }

  void hovering_once_per_entry_and_exit() {
    QGraphicsScene scene;
    auto *item = new MyGraphicsSimpleTextItem("node");
    scene.addItem(item);
    QSignalSpy spy(item, &MyGraphicsSimpleTextItem::hovering);

    hover(scene, item, QEvent::GraphicsSceneHoverEnter);
    hover(scene, item, QEvent::GraphicsSceneHoverEnter);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(item->cursor().shape(), Qt::PointingHandCursor);

    hover(scene, item, QEvent::GraphicsSceneHoverLeave);
    hover(scene, item, QEvent::GraphicsSceneHoverLeave);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!item->hasCursor());
  }
};

QTEST_MAIN(TestMyGraphicsSimpleTextItem)
#include "test_mygraphicssimpletextitem.moc"

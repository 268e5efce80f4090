#pragma once
// A text item of a graphics scene that reports hovering (node labels of the circular plot).

#include <QGraphicsTextItem>

class MyGraphicsSimpleTextItem : public QGraphicsTextItem {
  Q_OBJECT
public:
  /// An empty item whose default text colour is black.
  explicit MyGraphicsSimpleTextItem(QGraphicsItem *parent = nullptr);
  /// An item showing `text`, in the base class's default colour.
  explicit MyGraphicsSimpleTextItem(const QString &text, QGraphicsItem *parent = nullptr);
  ~MyGraphicsSimpleTextItem() override;

  /// QGraphicsItem::UserType + 1, so scenes can tell node labels from other items.
  int type() const override;

signals:
  void hovering(bool state);

protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
  bool hovered = false;
};

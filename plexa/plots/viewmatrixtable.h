#pragma once
// The colour table of the matrix view and its turned column header.

#include <QHeaderView>
#include <QTableWidget>

/// A table widget that also reports the pointer leaving it, so the view can empty its status line.
class ViewMatrixTable : public QTableWidget {
  Q_OBJECT
public:
  explicit ViewMatrixTable(QWidget *parent = nullptr);
  ~ViewMatrixTable() override;

signals:
  /// Emitted after the base handling of every leave event.
  void mouseLeave();

protected:
  void leaveEvent(QEvent *event) override;
};

/// A header whose section labels are painted turned by 90 degrees (reading top to bottom), so
/// narrow columns can carry long node labels.
class VerticalHeaderView : public QHeaderView {
public:
  explicit VerticalHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
  ~VerticalHeaderView() override;

  /// The base header's size hint with width and height exchanged. O(sections) as in the base.
  QSize sizeHint() const override;
  /// The scroll area's minimum size hint with width and height exchanged. O(1).
  QSize minimumSizeHint() const override;

protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

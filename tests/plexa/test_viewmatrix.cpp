#include "colormap.h"
#include "mylabel.h"
#include "viewmatrix.h"
#include "viewmatrixtable.h"

#include <QtTest>

#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace {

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

class TestViewMatrixAlone : public QObject {
  Q_OBJECT
private slots:
  void newWindowShowsTheFormWithItsHiddenBoxes() {
    ViewMatrix view(nullptr);
    QCOMPARE(view.windowTitle(), QString("Browse Connectivity Map"));
    QCOMPARE(view.size(), QSize(1172, 734));
    QVERIFY(child<QGroupBox>(view, "groupBox_Histogram")->isHidden());
    QVERIFY(child<QGroupBox>(view, "groupBox_Visualization")->isHidden());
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
};

QTEST_MAIN(TestViewMatrixAlone)
#include "test_viewmatrix.moc"

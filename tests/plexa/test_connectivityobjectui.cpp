/*
 * Tests the connectivity object's dialog built without an object: the state its form sets up, the
 * slot that turns the span slider's integer range into label text, and the nodes table model.
 * Widgets are reached by object name through a helper that stops the whole run on a missing name,
 * and slots are called by name through the meta-object, so renaming a form widget or a slot breaks
 * these tests.
 */
#include "connectivityobjectui.h"
#include "qxtspanslider.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// The form's widgets of a dialog, looked up by their object names.
template <typename T> T *child(QWidget &dialog, const char *name) {
  T *widget = dialog.findChild<T *>(name);
  // qFatal ends the test run at once, so a renamed widget shows up as a named failure and not as a
  // null pointer used later.
  if (!widget)
    qFatal("no widget %s", name);
  return widget;
}

} // namespace

class TestConnectivityObjectUI : public QObject {
  Q_OBJECT
private slots:
  void new_dialog_state() {
    ConnectivityObjectUI dialog(nullptr);
    QCOMPARE(dialog.parentConnectivityObject(), nullptr);
    QCOMPARE(dialog.objectName(), QString("ConnectivityObjectUI"));
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    auto *tabs = child<QTabWidget>(dialog, "tabWidget");
    QCOMPARE(tabs->currentWidget()->objectName(), QString("tab_Visualization"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
      titles << tabs->tabText(i);
    QCOMPARE(titles, (QStringList{"Visualization", "Plexwork", "Nodes", "Fliter"}));
    // Of these, only the graph-features tab is enabled. The nodes and filter tabs, the circular
    // plot group and the filtered-matrix check box start disabled.
    QVERIFY(!child<QWidget>(dialog, "tab_Nodes")->isEnabled());
    QVERIFY(!child<QWidget>(dialog, "tab_Filter")->isEnabled());
    QVERIFY(child<QWidget>(dialog, "tab_GraphFeatures")->isEnabled());
    QVERIFY(!child<QGroupBox>(dialog, "groupbox_CircularPlot")->isEnabled());
    QVERIFY(!child<QCheckBox>(dialog, "ckBox_UseFilteredMatrix")->isEnabled());
    // Before any change the labels hold the form's own text. Once the range slot runs they read 0
    // and 1 instead, as the rows of display_range_labels expect.
    QCOMPARE(child<QLabel>(dialog, "lbl_Spanner_Low")->text(), QString("0.0"));
    QCOMPARE(child<QLabel>(dialog, "lbl_Spanner_Upper")->text(), QString("1.0"));

    auto *spanner = child<QxtSpanSlider>(dialog, "widget_CircPlot_Spanner");
    QCOMPARE(spanner->minimum(), 0);
    // The slider works in thousandths: 0 to 1000 stands for 0.0 to 1.0 on the labels.
    QCOMPARE(spanner->maximum(), 1000);
    QCOMPARE(spanner->lowerValue(), 0);
    QCOMPARE(spanner->upperValue(), 1000);
    QCOMPARE(spanner->orientation(), Qt::Horizontal);
  }

  void option_widgets_start_at_the_plot_defaults() {
    ConnectivityObjectUI dialog(nullptr);
    QVERIFY(child<QCheckBox>(dialog, "chkBox_CircPlot_ShowLabels")->isChecked());
    QVERIFY(child<QCheckBox>(dialog, "chkBox_CircPlot_ConnWeights")->isChecked());
    QVERIFY(!child<QCheckBox>(dialog, "chkBox_CircPlot_ConnColors")->isChecked());
    auto *multiplier = child<QDoubleSpinBox>(dialog, "sBox_CircPlot_ThicknessMultiplier");
    QCOMPARE(multiplier->value(), 5.0);
    QCOMPARE(multiplier->minimum(), 0.01);
    QCOMPARE(multiplier->decimals(), 2);
    auto *fixed = child<QDoubleSpinBox>(dialog, "dsBox_CircPlot_EdgesThickness");
    QCOMPARE(fixed->value(), 1.0);
    QCOMPARE(fixed->singleStep(), 0.5);
    auto *nodes = child<QSpinBox>(dialog, "sBox_CircPlot_NodesSize");
    QCOMPARE(nodes->value(), 10);
    QCOMPARE(nodes->maximum(), 99);
    QCOMPARE(child<QSpinBox>(dialog, "sBox_FilterPerc_Perc")->suffix(), QString("%"));
  }

  void display_range_labels_data() {
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<QString>("lowText");
    QTest::addColumn<QString>("upperText");
    // Each label shows the slider value divided by 1000, so 250 gives 0.25 and 1 gives 0.001.
    QTest::newRow("quarter span") << 250 << 750 << "0.25"
                                  << "0.75";
    // Whole values print without a decimal part, unlike the form's opening 0.0 and 1.0.
    QTest::newRow("full span reads 0 and 1") << 0 << 1000 << "0"
                                             << "1";
    QTest::newRow("one step") << 1 << 999 << "0.001"
                              << "0.999";
  }
  void display_range_labels() {
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(QString, lowText);
    QFETCH(QString, upperText);
    ConnectivityObjectUI dialog(nullptr);
    // The slot is called by name with two int arguments. invokeMethod returns false if no such
    // slot exists, which QVERIFY turns into a failure.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "circularPlot_displayRangeChanged", Q_ARG(int, lower),
                                      Q_ARG(int, upper)));
    QCOMPARE(child<QLabel>(dialog, "lbl_Spanner_Low")->text(), lowText);
    QCOMPARE(child<QLabel>(dialog, "lbl_Spanner_Upper")->text(), upperText);
  }

  void nodes_table_is_an_empty_mock_up() {
    ConnectivityObjectUI dialog(nullptr);
    auto *view = child<QTableView>(dialog, "tblView_Nodes");
    // The view has no model until prepareNodesTable runs, and that slot installs one with no rows.
    QCOMPARE(view->model(), nullptr);
    QVERIFY(QMetaObject::invokeMethod(&dialog, "prepareNodesTable"));
    QVERIFY(view->model());
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QString("Inclusion"));
  }

  void nodes_model() {
    NodesModel model;
    QStringList labels{"V1", "V2"};
    // Two labels give two rows, but numberOfNodes stays 0, so it does not follow the labels.
    model.setLabels(labels);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.numberOfNodes(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Node"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QCOMPARE(model.data(model.index(1, 0)).toString(), QString("V2"));
    // Column 1 has no display value but is centred horizontally.
    QCOMPARE(model.data(model.index(1, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter));
    QVERIFY(!model.data(model.index(1, 1)).isValid());
    // Only column 0 is editable, and an invalid index is only enabled.
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsEnabled));
    // setData reports success but leaves the label as it was: the next line still reads V1.
    QVERIFY(model.setData(model.index(0, 0), "X"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("V1"));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 17);
    // Column 1's size hint is 32 wide and as tall as the option's rectangle, while column 0 gives
    // an invalid size.
    QCOMPARE(model.sizeHint(option, model.index(0, 1)), QSize(32, 17));
    QVERIFY(!model.sizeHint(option, model.index(0, 0)).isValid());
  }
};

QTEST_MAIN(TestConnectivityObjectUI)
#include "test_connectivityobjectui.moc"

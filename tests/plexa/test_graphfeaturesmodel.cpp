/*
 * Checks a five-column table model whose rows are either category headers or measure records, each
 * added by addMeasure, which returns the new row number and emits layoutChanged. Only keyed rows
 * get a measure index, in the order their keys first appear, and measureIndexByName and
 * measureByName look them up by key. Results stored per measure index through setComputeResult are
 * read back by fetchComputeResult and shown in the result column of scalar rows. SmallTable fixes
 * rows 0, 1 and 2 and measure indices 0 and 1 for the tests that use it.
 */
#include <QFont>
#include <QSignalSpy>
#include <QtTest>

#include "graphfeaturesmodel.h"

namespace {

// One category with a scalar measure and a per-node measure.
struct SmallTable {
  // Row numbers in insertion order; the measure indices differ from these because the category row
  // has none.
  GraphFeaturesModel model;
  int category, scalar, perNode;
  SmallTable() {
    // Empty name, description and key make a category row, which takes no measure index, so
    // global_efficiency below gets index 0.
    category = model.addMeasure("Integration", "", "", "", true);
    scalar =
        model.addMeasure("Integration", "Global efficiency", "mean inverse path", "global_efficiency", true);
    perNode = model.addMeasure("Integration", "Degree", "connections", "degree", false);
  }
  // Reads one cell through the model's own index, with the display role unless another is asked
  // for.
  QVariant at(int row, int column, int role = Qt::DisplayRole) const {
    return model.data(model.index(row, column), role);
  }
};

} // namespace

class TestGraphFeaturesModel : public QObject {
  Q_OBJECT

private slots:
  void empty_model_has_five_titled_columns() {
    GraphFeaturesModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 5);
    QStringList titles;
    for (int c = 0; c < 5; ++c)
      titles << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // The fourth column has an empty title, and only the horizontal display role yields a header
    // at all.
    QCOMPARE(titles, (QStringList{"Type", "Name", "Description", "", "Result"}));
    QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
  }

  void rows_are_numbered_in_order_and_announced() {
    GraphFeaturesModel model;
    // Each addMeasure and each setComputeResult emits layoutChanged once, so three additions count
    // 3 and one stored result makes 4.
    QSignalSpy spy(&model, &GraphFeaturesModel::layoutChanged);
    QCOMPARE(model.addMeasure("A", "", "", "", false), 0);
    QCOMPARE(model.addMeasure("A", "m", "d", "k", false), 1);
    QCOMPARE(model.addMeasure("B", "", "", "", true), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(spy.count(), 3);
    model.setComputeResult(0, 1.0f);
    QCOMPARE(spy.count(), 4);
  }

  void category_row_shows_its_bold_title_in_column_one() {
    SmallTable t;
    QCOMPARE(t.at(t.category, 1).toString(), QString("Integration"));
    QCOMPARE(t.at(t.category, 1, Qt::ToolTipRole).toString(), QString("Integration"));
    QCOMPARE(t.at(t.category, 1, Qt::WhatsThisRole).toString(), QString("Integration"));
    QVERIFY(t.at(t.category, 1, Qt::FontRole).value<QFont>().bold());
    // Every other column of a category row is invalid in both the display and font roles.
    for (int c : {0, 2, 3, 4}) {
      QVERIFY(!t.at(t.category, c).isValid());
      QVERIFY(!t.at(t.category, c, Qt::FontRole).isValid());
    }
  }

  void measure_row_shows_its_record() {
    SmallTable t;
    QCOMPARE(t.at(t.perNode, 0).toString(), QString("Integration"));
    QCOMPARE(t.at(t.perNode, 1).toString(), QString("Degree"));
    QCOMPARE(t.at(t.perNode, 2).toString(), QString("connections"));
    QCOMPARE(t.at(t.perNode, 2, Qt::ToolTipRole).toString(), QString("connections"));
    // For a measure row only the description column carries a tooltip; the name tooltip, column 3
    // and the font role are invalid.
    QVERIFY(!t.at(t.perNode, 1, Qt::ToolTipRole).isValid());
    QVERIFY(!t.at(t.perNode, 3).isValid());
    QVERIFY(!t.at(t.perNode, 1, Qt::FontRole).isValid());
    // A per-node measure's result cell belongs to its inspect button, even once computed.
    t.model.setComputeResult(t.model.measureIndexByName("degree"),
                             QVariant::fromValue(GraphFeatureResult{{2, 2}}));
    QVERIFY(!t.at(t.perNode, 4).isValid());
  }

  void scalar_result_cell_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    // With nothing stored a scalar shows "0"; a float shows as is, and a GraphFeatureResult joins
    // its values with ", ", writing NaN as nan.
    QTest::newRow("none yet") << QVariant() << "0";
    QTest::newRow("one matrix") << QVariant(0.5f) << "0.5";
    QTest::newRow("three matrices") << QVariant::fromValue(GraphFeatureResult{{0.5f, 0.25f, 1.0f}})
                                    << "0.5, 0.25, 1";
    QTest::newRow("nan") << QVariant::fromValue(GraphFeatureResult{{0.5f, std::nanf("")}}) << "0.5, nan";
  }
  void scalar_result_cell() {
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    SmallTable t;
    if (stored.isValid())
      t.model.setComputeResult(t.model.measureIndexByName("global_efficiency"), stored);
    QCOMPARE(t.at(t.scalar, 4).toString(), shown);
    // With setUseProto(true) the scalar result cell is invalid whatever was stored.
    t.model.setUseProto(true);
    QVERIFY(!t.at(t.scalar, 4).isValid());
  }

  void measure_index_follows_insertion_and_counts_unknown_keys() {
    SmallTable t;
    QCOMPARE(t.model.measureIndexByName("global_efficiency"), 0);
    QCOMPARE(t.model.measureIndexByName("degree"), 1);
    // An unknown or empty key yields the number of keyed measures, here 2.
    QCOMPARE(t.model.measureIndexByName("Degree"), 2); // case-sensitive: unknown
    QCOMPARE(t.model.measureIndexByName(""), 2);
    // Replacing a record keeps its index and adds a row.
    t.model.addMeasure("Other", "Degree 2", "d", "degree", false);
    QCOMPARE(t.model.measureIndexByName("degree"), 1);
    QCOMPARE(t.model.rowCount(), 4);
    // measureByName returns the newest record stored under the key.
    QCOMPARE(t.model.measureByName("degree").name, QString("Degree 2"));
  }

  void results_are_replaced_and_missing_ones_are_invalid() {
    SmallTable t;
    // Nothing was stored at index 5, so the fetch gives an invalid QVariant.
    QVERIFY(!t.model.fetchComputeResult(5).isValid());
    t.model.setComputeResult(1, QVariant::fromValue(GraphFeatureResult{{1, 2}}));
    // The second store at index 1 replaces the first outright.
    t.model.setComputeResult(1, QVariant::fromValue(GraphFeatureResult{{3}, {4}}));
    QCOMPARE(t.model.fetchComputeResult(1).value<GraphFeatureResult>(), (GraphFeatureResult{{3}, {4}}));
  }

  void unknown_record_is_empty() {
    SmallTable t;
    const GraphFeatureModelMeasure m = t.model.measureByName("nope");
    // An unknown key gives a default record: all strings empty and scalar false.
    QVERIFY(m.type.isEmpty() && m.name.isEmpty() && m.description.isEmpty() && m.key.isEmpty());
    QVERIFY(!m.scalar);
    QCOMPARE(t.model.measureByName("global_efficiency").description, QString("mean inverse path"));
  }
};

// QTEST_MAIN runs each private slot as a test case; the moc include supplies the Q_OBJECT code for
// this file.
QTEST_MAIN(TestGraphFeaturesModel)
#include "test_graphfeaturesmodel.moc"

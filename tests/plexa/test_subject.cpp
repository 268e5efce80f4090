/*
 * Checks the Subject record. The tests cover its defaults, validity that needs a name, VTC and
 * VOI, the toString layout, VOI-name selection, and per-VOI time-series access and averaging. They
 * also check that AllSubjects hands out one instance. SubjectTestAccess writes the time series
 * directly, and two_vois gives fixed data that the ts and avg_vois tests share.
 */
#include "subject.h"

#include "matrix_literal.h"

#include <QtTest>

// Registers these types with the meta-type system, so data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(Eigen::MatrixXf)

// Fills the time series, which no operation of the record fills.
class SubjectTestAccess {
public:
  static void setTimeSeries(Subject &s, std::vector<Eigen::MatrixXf> ts) { s.timeSeries = std::move(ts); }
};

namespace {

// Two VOIs of two volumes each; the second has voxel rows (1, 2) and (3, 4).
Subject two_vois() {
  Subject s;
  // The first VOI has a single voxel row (5, 7); the second has two rows, whose mean is (2, 3).
  SubjectTestAccess::setTimeSeries(s, {rows_of({{5, 7}}), rows_of({{1, 2}, {3, 4}})});
  return s;
}

} // namespace

class TestSubject : public QObject {
  Q_OBJECT
private slots:
  // A new record is invalid, has document ID -1 and no time series, and its toString shows empty
  // fields with "Loaded: No".
  void new_subject() {
    Subject s;
    QVERIFY(!s.valid());
    QCOMPARE(s.vmrDocumentID(), -1);
    QCOMPARE(int(s.connectivityType()), 1);
    QCOMPARE(int(s.matrixValues()), 0);
    QVERIFY(s.computeMst());
    QVERIFY(s.isMuttable());
    QVERIFY(!s.hasComputedConnectivity());
    QVERIFY(!s.useProto());
    QVERIFY(!s.hasProtoFile());
    QVERIFY(!s.hasLinkedProtoFile());
    QCOMPARE(s.connectivityConfiguration().first, 1);
    QCOMPARE(s.connectivityConfiguration().second, -1);
    QVERIFY(s.protocol().conditionNames.isEmpty());
    QCOMPARE(s.toString(), QString("  Name: \n   VTC: \n   VOI: \nLoaded: No\nNum TS: 0\n"));
  }

  // Leaving out any one of the three fields makes the record invalid.
  void valid_needs_name_vtc_and_voi_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("vtc");
    QTest::addColumn<QString>("voi");
    QTest::addColumn<bool>("valid");
    QTest::newRow("all set") << "s1"
                             << "run.vtc"
                             << "areas.voi" << true;
    QTest::newRow("no name") << ""
                             << "run.vtc"
                             << "areas.voi" << false;
    QTest::newRow("no vtc") << "s1"
                            << ""
                            << "areas.voi" << false;
    QTest::newRow("no voi") << "s1"
                            << "run.vtc"
                            << "" << false;
  }
  void valid_needs_name_vtc_and_voi() {
    QFETCH(QString, name);
    QFETCH(QString, vtc);
    QFETCH(QString, voi);
    Subject s;
    s.setName(name);
    s.setVTC(vtc);
    s.setVOI(voi);
    QFETCH(bool, valid);
    QCOMPARE(s.valid(), valid);
  }

  // Calling setPRT marks a protocol file even when the path is empty: the mark follows the call,
  // not the content.
  void empty_prt_still_marks_a_protocol_file() {
    Subject s;
    QString none;
    s.setPRT(none);
    QVERIFY(s.hasProtoFile());
  }

  void toString_fills_markers_over_the_whole_text() {
    Subject s;
    QString name = "a%1b", vtc = "v", voi = "o";
    s.setName(name);
    s.setVTC(vtc);
    s.setVOI(voi);
    // linkFiles fails for these names, and the record stays unloaded.
    QVERIFY(!s.linkFiles());
    // The marker inside the name is filled together with the VTC line's own marker.
    QCOMPARE(s.toString(), QString("  Name: avb\n   VTC: v\n   VOI: o\nLoaded: No\nNum TS: 0\n"));
  }

  // With `all` set the selection is ignored, and an empty selection also gives every name;
  // otherwise names follow the selection's order with repeats kept, and positions outside 0..2 are
  // dropped, so {3, -1, 1} gives only B.
  void voisNames_data() {
    QTest::addColumn<bool>("all");
    QTest::addColumn<QVector<int>>("selection");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << true << QVector<int>{2, 0} << QStringList{"A", "B", "C"};
    QTest::newRow("no selection") << false << QVector<int>{} << QStringList{"A", "B", "C"};
    QTest::newRow("selection order") << false << QVector<int>{2, 0} << QStringList{"C", "A"};
    QTest::newRow("repeat") << false << QVector<int>{1, 1} << QStringList{"B", "B"};
    QTest::newRow("outside positions are skipped") << false << QVector<int>{3, -1, 1} << QStringList{"B"};
  }
  void voisNames() {
    QFETCH(bool, all);
    QFETCH(QVector<int>, selection);
    QFETCH(QStringList, expected);
    Subject s;
    QStringList names{"A", "B", "C"};
    s.setVOIsNames(names);
    // The configuration is copied, changed and set back; voisNames reads the selected indices from
    // it.
    ConnectivityConfiguration config = s.connectivityConfiguration();
    config.selectedIndices = selection;
    s.setConnectivityConfiguration(config);
    QCOMPARE(s.voisNames(all), expected);
  }

  // An index outside 0..1 gives an empty matrix; 2 is one past the last VOI.
  void ts_outside_the_list_is_empty() {
    Subject s = two_vois();
    QCOMPARE(s.ts(-1).size(), Eigen::Index(0));
    QCOMPARE(s.ts(2).size(), Eigen::Index(0));
    QCOMPARE(s.ts(1), rows_of({{1, 2}, {3, 4}}));
  }

  // One row per index, each the mean of that VOI's voxel rows; an index outside the list gives a
  // row of zeros two wide, and no indices give a 0 x 2 matrix.
  void avg_vois_data() {
    QTest::addColumn<std::vector<int>>("indices");
    QTest::addColumn<Eigen::MatrixXf>("expected");
    QTest::newRow("mean over voxels") << std::vector<int>{1} << rows_of({{2, 3}});
    QTest::newRow("order of indices") << std::vector<int>{1, 0} << rows_of({{2, 3}, {5, 7}});
    QTest::newRow("none") << std::vector<int>{} << Eigen::MatrixXf(0, 2);
    QTest::newRow("outside index gives zeros") << std::vector<int>{5, -1} << rows_of({{0, 0}, {0, 0}});
  }
  void avg_vois() {
    QFETCH(std::vector<int>, indices);
    QFETCH(Eigen::MatrixXf, expected);
    Subject s = two_vois();
    const Eigen::MatrixXf result = s.avg_vois(indices);
    QCOMPARE(result.rows(), expected.rows());
    QCOMPARE(result.cols(), expected.cols());
    QCOMPARE(result, expected);
  }

  // The three-column matrix, whose width differs from the first, and the empty matrix each give a
  // row of zeros instead of a mean.
  void avg_vois_skips_mismatched_and_empty_matrices() {
    Subject s;
    SubjectTestAccess::setTimeSeries(s, {rows_of({{1, 3}}), rows_of({{1, 2, 3}}), Eigen::MatrixXf(0, 2)});
    QCOMPARE(s.avg_vois({0, 1, 2}), rows_of({{1, 3}, {0, 0}, {0, 0}}));
  }

  // Every call returns the same pointer.
  void all_subjects_is_one_instance() {
    Subject *first = Subject::AllSubjects();
    QVERIFY(first);
    QCOMPARE(Subject::AllSubjects(), first);
  }
};

QTEST_MAIN(TestSubject)
#include "test_subject.moc"

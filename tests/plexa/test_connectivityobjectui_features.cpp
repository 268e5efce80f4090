/*
 * Drives the graph-features table of the connectivity object's dialog on real study folders.
 * OpenStudy writes the given matrices as final files, loads and prepares them, and builds the
 * dialog. Each test then presses a row's compute button in column 3 and reads the stored result,
 * the Result text the delegate shows, or the line plot that the inspect button in column 4 opens.
 * Expected per-node values come from the nodara library, and the path-efficiency matrices carry
 * values worked by hand. Other tests check the question asked before slow measures on large
 * matrices and the column widths at the dialog's opening size, and screenshots are saved along the
 * way.
 */
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <nodara/measures.h>
#include <nodara/paths.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "graphfeaturesmodel.h"
#include "lineplot.h"
#include "loadedstudy.h"
#include "modal_driver.h"
#include "screenshot.h"
#include "studyfolder.h"

using namespace QtCharts;
using Eigen::MatrixXf;
// Registers Eigen::MatrixXf with the meta-type system so QTest data columns can hold matrices.
Q_DECLARE_METATYPE(Eigen::MatrixXf)

namespace {

// 0 - 1 - 2 in a line with unit strengths: the ends reach each other only through node 1, at
// path length 2, so the network's efficiency is (1 + 1 + 1/2) / 3.
MatrixXf path_k3() {
  MatrixXf m(3, 3);
  m << 0, 1, 0, 1, 0, 1, 0, 1, 0;
  return m;
}

// A triangle whose weak direct link (length 5) loses to the two-step path (length 2): the
// efficiency between 0 and 2 is 1/2 as for the line.
MatrixXf shortcut_k3() {
  MatrixXf m(3, 3);
  m << 0, 1, 0.2f, 1, 0, 1, 0.2f, 1, 0;
  return m;
}

MatrixXf pair_half() {
  MatrixXf m(2, 2);
  // There are ones on the diagonal, as in a correlation matrix. The single link of strength 0.5
  // has length 2, so the pair's efficiency is 1/2.
  m << 1, 0.5f, 0.5f, 1;
  return m;
}

MatrixXf negative_k3() {
  MatrixXf m = path_k3();
  // The link 0-1 gets a negative strength, and the global efficiency of such a matrix is shown as
  // nan.
  m(0, 1) = m(1, 0) = -0.5f;
  return m;
}

MatrixXf complete(int n) {
  MatrixXf m = MatrixXf::Constant(n, n, 0.5f);
  // Every pair is linked directly with strength 0.5, so length 2, and the diagonal holds nothing.
  // For n = 4 every pair's efficiency, and so their mean, is 1/2.
  m.diagonal().setZero();
  return m;
}

// A study on disk, loaded as the main dialog would load it, with its dialog.
struct OpenStudy {
  // The members are declared in the order they are built. Destruction runs in reverse, so it
  // removes the dialog before the object it was given, the object before the study, and the folder
  // last.
  QTemporaryDir dir;
  std::unique_ptr<LoadedStudy> loaded;
  std::unique_ptr<ConnectivityObject> object;
  std::unique_ptr<ConnectivityObjectUI> dialog;

  explicit OpenStudy(const std::vector<MatrixXf> &matrices) {
    // The node count comes from the first matrix, or is 3 when there is none. Each matrix is
    // written to its own final file, numbered by its position.
    StudyFiles files = studyOfNodes("study", matrices.empty() ? 3 : int(matrices.front().rows()));
    files.finalFiles.clear();
    for (std::size_t i = 0; i < matrices.size(); ++i)
      files.finalFiles.push_back("5_final_mtx_" + std::to_string(i) + ".csv");
    files.matrices = matrices;
    const QString manifest = writeStudyFolder(dir.filePath("study"), files);
    std::string path = manifest.toStdString();
    loaded = std::make_unique<LoadedStudy>(Study::fromJSON(path),
                                           QFileInfo(manifest).absolutePath().toStdString());
    object = std::make_unique<ConnectivityObject>(loaded.get());
    // The matrices are read here, before the dialog is built on the object.
    object->prepare();
    dialog = std::make_unique<ConnectivityObjectUI>(object.get());
  }

  QTableView *table() const { return dialog->findChild<QTableView *>("tblView_GraphFeatures"); }
  GraphFeaturesModel *model() const { return qobject_cast<GraphFeaturesModel *>(table()->model()); }
  QPushButton *button(int row, int column) const {
    // The buttons are index widgets: column 3 holds compute and column 4 inspect. A cell without a
    // button gives null.
    return qobject_cast<QPushButton *>(table()->indexWidget(model()->index(row, column)));
  }
  void compute(int row) const { button(row, 3)->click(); }
  QVariant stored(const QString &key) const {
    // Results are looked up by the measure's index, which is found from its key.
    return model()->fetchComputeResult(model()->measureIndexByName(key));
  }
  // The "Result" cell as the view's delegate shows it.
  QString resultCell(int row) const {
    auto *delegate = qobject_cast<QStyledItemDelegate *>(table()->itemDelegate());
    // displayText is the text the view paints for the value, so numbers come out as the user sees
    // them, such as 0.833333.
    return delegate->displayText(model()->index(row, 4).data(), QLocale());
  }
  QList<LinePlot *> plots() const {
    // Only direct children of the dialog count as plots, so widgets deeper in its tree are left
    // out.
    return dialog->findChildren<LinePlot *>(QString(), Qt::FindDirectChildrenOnly);
  }
};

struct Row {
  int row;
  const char *key;
  const char *title;
  // perNode marks the rows that get an inspect button. Global efficiency gives one value per
  // matrix and has no such button.
  bool perNode;
};

// The measure rows of the table, with the window title their inspect button gets.
const Row kMeasureRows[] = {
    {1, "clustering_coeff", "Clustering Coefficient", true},
    {2, "local_efficiency", "Local Efficiency", true},
    {4, "global_efficiency", "Global Efficiency", false},
    {6, "degree", "Degree", true},
    {7, "eigenvector_centrality", "Eigenvector Centrality", true},
    {9, "strength", "Strength", true},
    {10, "nodal_ge", "Nodal Global Efficiency", true},
};

// What the table gives for `key` on `m`: the library's measure, degree and strength on the links
// between distinct nodes only.
std::vector<float> library_result(const QString &key, const MatrixXf &m) {
  MatrixXf others = m;
  // Degree and strength are computed on a copy with its diagonal zeroed, as the table leaves out a
  // node's link to itself. The other measures get the matrix unchanged.
  others.diagonal().setZero();
  Eigen::ArrayXf a;
  if (key == "clustering_coeff")
    a = nodara::clustering_coeff(m);
  else if (key == "local_efficiency")
    a = nodara::local_efficiency(m);
  else if (key == "degree")
    a = nodara::degree(others);
  else if (key == "eigenvector_centrality")
    a = nodara::eigenvector_centrality(m);
  else if (key == "strength")
    a = nodara::strength(others);
  else if (key == "nodal_ge")
    a = nodara::nodal_global_efficiency(m);
  // An unknown key leaves the array empty, which gives an empty vector.
  return std::vector<float>(a.data(), a.data() + a.size());
}

bool same_values(const std::vector<float> &a, const std::vector<float> &b) {
  if (a.size() != b.size())
    return false;
  // NaN never equals itself, so two NaNs at the same place count as the same value. All other
  // values must match exactly.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
      return false;
  return true;
}

} // namespace

class TestGraphFeatures : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls cleanup after each test function, so modal drivers started by one test end
  // before the next test starts.
  void cleanup() { stop_modal_drivers(); }

  void table_after_construction() {
    OpenStudy s({pair_half()});
    QTableView *view = s.table();
    GraphFeaturesModel *model = s.model();
    // The eleven rows are four category headings, at rows 0, 3, 5 and 8, and seven measures.
    QCOMPARE(model->rowCount(), 11);
    // Column 0 is hidden, so the visible table starts at the name column.
    QVERIFY(view->isColumnHidden(0));

    const QStringList categories{"Segragation", "Integration", "Centrality", "Nodal Features"};
    const int categoryRows[] = {0, 3, 5, 8};
    for (int i = 0; i < 4; ++i) {
      const int r = categoryRows[i];
      QCOMPARE(model->index(r, 1).data().toString(), categories[i]);
      QCOMPARE(model->index(r, 1).data(Qt::ToolTipRole).toString(), categories[i]);
      QVERIFY(model->index(r, 1).data(Qt::FontRole).value<QFont>().bold());
      // Headings span columns 1 to 4 and carry no buttons.
      QCOMPARE(view->columnSpan(r, 1), 4);
      QVERIFY(!s.button(r, 3));
    }

    QStringList names;
    for (const Row &r : kMeasureRows) {
      names << model->index(r.row, 1).data().toString();
      QPushButton *compute = s.button(r.row, 3);
      QVERIFY(compute);
      QCOMPARE(compute->text(), QString("compute"));
      QVERIFY(compute->isFlat() && compute->isEnabled());
      // Each compute button carries its row and its measure key as dynamic properties.
      QCOMPARE(compute->property("row").toInt(), r.row);
      QCOMPARE(compute->property("measure").toString(), QString(r.key));
      QCOMPARE(model->index(r.row, 2).data(Qt::ToolTipRole), model->index(r.row, 2).data());
      QPushButton *inspect = s.button(r.row, 4);
      QCOMPARE(inspect != nullptr, r.perNode);
      if (inspect) {
        QCOMPARE(inspect->text(), QString("inspect"));
        // Inspect starts disabled and without a window title. The tests below find both set once
        // the row is computed.
        QVERIFY(inspect->isFlat() && !inspect->isEnabled());
        QCOMPARE(inspect->property("measure").toString(), QString(r.key));
        QVERIFY(!inspect->property("win_title").isValid());
      }
    }
    QCOMPARE(names, (QStringList{"Clustering coefficient", "Local efficiency", "Global efficiency", "Degree",
                                 "Eigenvector centrality", "Strength", "Nodal Global Efficiency"}));
    // Before any compute, the global-efficiency result cell reads 0.
    QCOMPARE(s.resultCell(4), QString("0"));
    QVERIFY(model->index(1, 2).data().toString().contains(QString::fromUtf8("\u201ccliqueness\u201d")));
    // An unknown key gives 7, which is the count of measure rows in kMeasureRows.
    QCOMPARE(model->measureIndexByName("no_such_measure"), 7);

    QHeaderView *header = view->horizontalHeader();
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::ResizeToContents);
    QCOMPARE(header->sectionResizeMode(2), QHeaderView::Stretch);
    QCOMPARE(header->sectionResizeMode(3), QHeaderView::Interactive);
    QCOMPARE(header->sectionResizeMode(4), QHeaderView::Interactive);
  }

  void every_per_node_measure_stores_the_library_result_per_matrix() {
    // Two matrices, one with a weak shortcut and one with a negative link, so each measure must
    // store one result per matrix.
    const std::vector<MatrixXf> mats{shortcut_k3(), negative_k3()};
    OpenStudy s(mats);
    for (const Row &r : kMeasureRows) {
      if (!r.perNode)
        continue;
      s.compute(r.row);
      const auto stored = s.stored(r.key).value<GraphFeatureResult>();
      QCOMPARE(stored.size(), mats.size());
      for (std::size_t i = 0; i < mats.size(); ++i)
        QVERIFY2(same_values(stored[i], library_result(r.key, mats[i])), r.key);
      QPushButton *inspect = s.button(r.row, 4);
      QVERIFY(inspect->isEnabled());
      QCOMPARE(inspect->property("win_title").toString(), QString(r.title));
      // A per-node row shows its inspect button in the Result cell, so the displayed text stays
      // empty.
      QCOMPARE(s.resultCell(r.row), QString()); // the button shows, not a value
    }
    save_screenshot(s.dialog.get(), "measure_tab_before_global.png");
  }

  // A node is not its own neighbour: what the diagonal holds (the ones of a correlation matrix, any
  // other value, NaN) adds nothing to a node's degree or strength. Strength sums a node's column.
  void degree_and_strength_leave_out_a_nodes_link_to_itself_data() {
    QTest::addColumn<MatrixXf>("matrix");
    QTest::addColumn<QVector<float>>("degree");
    QTest::addColumn<QVector<float>>("strength");
    // Each node of the pair has one other node at 0.5, and its diagonal 1 is left out, so degree
    // is 1 and strength is 0.5.
    QTest::newRow("correlations of a pair")
        << pair_half() << QVector<float>{1, 1} << QVector<float>{0.5f, 0.5f};
    // Degree counts the non-zero links along a node's row, and strength sums its column. Node 1's
    // row holds 0.25 and -0.75, so its degree is 2; its column holds 0.5 and 0, so its strength is
    // 0.5. The 0.7 on node 2's diagonal counts for neither.
    MatrixXf mixed(3, 3);
    mixed << 1, 0.5f, 0,  //
        0.25f, 1, -0.75f, //
        0, 0, 0.7f;
    QTest::newRow("ones and another value on the diagonal, one way links")
        << mixed << QVector<float>{1, 2, 0} << QVector<float>{0.25f, 0.5f, -0.75f};
    MatrixXf odd(2, 2);
    odd << std::nanf(""), 1, //
        0, -2;
    // The NaN on node 0's diagonal does not make its degree NaN, and it stays out of node 0's
    // strength, which sums only the 0 below it.
    QTest::newRow("NaN and a negative value on the diagonal")
        << odd << QVector<float>{1, 0} << QVector<float>{0, 1};
    // With all ones, each node has three others, so both measures give 3 for each of the four
    // nodes.
    QTest::newRow("fully connected correlations")
        << MatrixXf(MatrixXf::Ones(4, 4)) << QVector<float>(4, 3) << QVector<float>(4, 3);
  }
  void degree_and_strength_leave_out_a_nodes_link_to_itself() {
    QFETCH(MatrixXf, matrix);
    QFETCH(QVector<float>, degree);
    QFETCH(QVector<float>, strength);
    OpenStudy s({matrix});
    const struct {
      int row;
      const char *key;
      QVector<float> expected;
    } measures[] = {{6, "degree", degree}, {9, "strength", strength}};
    for (const auto &m : measures) {
      s.compute(m.row);
      const auto stored = s.stored(m.key).value<GraphFeatureResult>();
      QCOMPARE(stored.size(), std::size_t(1));
      QCOMPARE(QVector<float>(stored[0].begin(), stored[0].end()), m.expected);
      // The plot that "inspect" opens shows the same values.
      s.button(m.row, 4)->click();
      // The last plot is the one just opened, and its first series holds the first matrix's
      // values, with x as the node index.
      auto *series = qobject_cast<QLineSeries *>(
          s.plots().last()->findChild<QChartView *>()->chart()->series().value(0));
      QVERIFY(series);
      QVector<QPointF> points;
      for (int i = 0; i < m.expected.size(); ++i)
        points << QPointF(i, m.expected[i]);
      QCOMPARE(series->pointsVector(), points);
    }
    // The study's matrix keeps its diagonal, and the other measures still read it as it is.
    const Eigen::VectorXf kept = s.object->connectivityMatrix().at(0).diagonal(), read = matrix.diagonal();
    QVERIFY(same_values({kept.data(), kept.data() + kept.size()}, {read.data(), read.data() + read.size()}));
    s.compute(1);
    QVERIFY(same_values(s.stored("clustering_coeff").value<GraphFeatureResult>().at(0),
                        library_result("clustering_coeff", matrix)));
  }

  void global_efficiency_is_the_networks_path_efficiency_data() {
    QTest::addColumn<MatrixXf>("matrix");
    QTest::addColumn<QString>("shown");
    QTest::newRow("pair") << pair_half() << "0.5";
    // The value is shown with six significant digits, so 0.8333… reads as 0.833333.
    QTest::newRow("line") << path_k3() << "0.833333";
    QTest::newRow("shortcut") << shortcut_k3() << "0.833333";
    // A negative strength makes the efficiency NaN, which is shown as nan.
    QTest::newRow("negative strength") << negative_k3() << "nan";
    QTest::newRow("complete") << complete(4) << "0.5";
  }
  void global_efficiency_is_the_networks_path_efficiency() {
    QFETCH(MatrixXf, matrix);
    QFETCH(QString, shown);
    OpenStudy s({matrix});
    s.compute(4);
    // With one matrix the stored result is a single float, not a list.
    QCOMPARE(s.stored("global_efficiency").userType(), int(QMetaType::Float));
    QCOMPARE(s.resultCell(4), shown);
  }

  void global_efficiency_of_several_matrices_lists_each() {
    // Several matrices give one value each, joined with commas in the study's order.
    OpenStudy s({path_k3(), pair_half(), negative_k3()});
    s.compute(4);
    QCOMPARE(s.resultCell(4), QString("0.833333, 0.5, nan"));
    s.compute(4); // a second press replaces, not appends
    // The result is stored as one list holding every matrix's value, and the second press leaves
    // that single list in place.
    QCOMPARE(s.stored("global_efficiency").value<GraphFeatureResult>().size(), std::size_t(1));
    QCOMPARE(s.resultCell(4), QString("0.833333, 0.5, nan"));
  }

  void result_column_shows_its_whole_text_data() {
    QTest::addColumn<int>("matrices");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one matrix") << 1 << "0.833333";
    QTest::newRow("three matrices") << 3 << "0.833333, 0.833333, 0.833333";
    // Twelve values make a text far wider than a quarter of the view.
    QString twelve = "0.833333";
    for (int i = 1; i < 12; ++i)
      twelve += ", 0.833333";
    QTest::newRow("twelve matrices") << 12 << twelve;
  }
  // At the dialog's own opening size, "Result" fits its text up to a quarter of the view and holds
  // the rest in its tool tip; the descriptions keep at least as much room and nothing scrolls.
  void result_column_shows_its_whole_text() {
    QFETCH(int, matrices);
    QFETCH(QString, shown);
    OpenStudy s(std::vector<MatrixXf>(std::size_t(matrices), path_k3()));
    // Switching to the second tab and showing the dialog lets the table lay out its columns at the
    // opening size.
    s.dialog->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    s.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.dialog.get()));
    // Before computing, the Result cell's tool tip holds the same 0 as its text, and a cell with
    // an inspect button has no tool tip.
    QCOMPARE(s.model()->index(4, 4).data(Qt::ToolTipRole).toString(), QString("0"));
    QVERIFY(!s.model()->index(6, 4).data(Qt::ToolTipRole).isValid()); // an inspect button's cell

    s.compute(4);
    // processEvents lets the view apply the column widths set after the result arrived.
    QApplication::processEvents();
    QCOMPARE(s.resultCell(4), shown);
    QCOMPARE(s.model()->index(4, 4).data(Qt::ToolTipRole).toString(), shown);
    QTableView *view = s.table();
    QCOMPARE(view->horizontalHeader()->sectionResizeMode(4), QHeaderView::Interactive);
    const int viewport = view->viewport()->width();
    const int result = view->columnWidth(4);
    const int text = view->fontMetrics().horizontalAdvance(shown);
    // One pixel of slack is allowed beside a quarter of the viewport width.
    QVERIFY2(result <= viewport / 4 + 1, qPrintable(QString("%1 of %2").arg(result).arg(viewport)));
    // A short text fits inside the column, and a longer one holds the column at exactly a quarter.
    if (text + 12 <= viewport / 4)
      QVERIFY2(text < result, qPrintable(QString("%1 for a text of %2").arg(result).arg(text)));
    else
      QCOMPARE(result, viewport / 4); // as wide as it may be, the rest in the tool tip
    // The description column is never narrower than Result, and the table has no horizontal scroll
    // range.
    QVERIFY2(view->columnWidth(2) >= result, qPrintable(QString::number(view->columnWidth(2))));
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    // The inspect buttons keep their whole text beside a narrowed "Result".
    QVERIFY(s.button(6, 4)->width() >= s.button(6, 4)->sizeHint().width());
    save_screenshot(s.dialog.get(), QString("measure_tab_opening_size_%1_matrices.png").arg(matrices));
  }

  // A table too narrow for its columns (here a large font at the dialog's opening size) scrolls
  // sideways and keeps the descriptions' first words rather than eliding them to nothing.
  void narrow_table_scrolls_rather_than_eliding_descriptions() {
    OpenStudy s(std::vector<MatrixXf>(12, path_k3()));
    s.compute(4);
    QTableView *view = s.table();
    QFont large = view->font();
    // At 1.6 times the point size the columns are too wide for the opening size.
    large.setPointSizeF(large.pointSizeF() * 1.6);
    view->setFont(large);
    s.dialog->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    s.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.dialog.get()));
    QApplication::processEvents();
    const int description = view->columnWidth(2);
    QVERIFY2(description >= 10 * view->fontMetrics().averageCharWidth(),
             qPrintable(QString::number(description)));
    QVERIFY2(view->horizontalScrollBar()->maximum() > 0, "no sideways scrolling");
    // "Result" takes its quarter, or what its buttons need when they need more.
    QVERIFY(view->columnWidth(4) <=
            std::max({view->viewport()->width() / 4 + 1, view->horizontalHeader()->minimumSectionSize(),
                      s.button(6, 4)->sizeHint().width()}));
    // Even while Result is held to its quarter, the inspect button keeps at least the width of its
    // size hint.
    QVERIFY(s.button(6, 4)->width() >= s.button(6, 4)->sizeHint().width());
    save_screenshot(s.dialog.get(), "measure_tab_large_font.png");

    // Back to the usual font, the table fits its view again.
    view->setFont(s.dialog->font());
    // processEvents lets the view redo its layout for the restored font.
    QApplication::processEvents();
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    QVERIFY(view->columnWidth(4) <= view->viewport()->width() / 4 + 1);
  }

  void inspect_opens_one_series_per_matrix() {
    // Only the link 0 → 1 is set, so node 0's degree is 1 and node 1's is 0, which the second
    // series must show.
    MatrixXf one_way = MatrixXf::Zero(2, 2);
    one_way(0, 1) = 1;
    OpenStudy s({pair_half(), one_way});
    s.compute(6);
    s.button(6, 4)->click();
    QCOMPARE(s.plots().size(), 1);
    LinePlot *plot = s.plots().first();
    QCOMPARE(plot->windowTitle(), QString("Plot: Degree"));
    QVERIFY(plot->isVisible());
    QList<QAbstractSeries *> series = plot->findChild<QChartView *>()->chart()->series();
    QCOMPARE(series.size(), 2);
    // Series are named by the matrix's position in the study.
    QCOMPARE(series[0]->name(), QString("Series 0"));
    QCOMPARE(series[1]->name(), QString("Series 1"));
    QCOMPARE(qobject_cast<QLineSeries *>(series[0])->pointsVector(), (QVector<QPointF>{{0, 1}, {1, 1}}));
    QCOMPARE(qobject_cast<QLineSeries *>(series[1])->pointsVector(), (QVector<QPointF>{{0, 1}, {1, 0}}));
    QVERIFY(!plot->findChild<QWidget *>("cbox_Conditions")->isEnabled());

    plot->resize(760, 480);
    QVERIFY(QTest::qWaitForWindowExposed(plot));
    save_screenshot(plot, "measure_lineplot.png");

    // A second inspect opens a second plot window and leaves the first one open.
    s.button(6, 4)->click();
    QCOMPARE(s.plots().size(), 2);
    QVERIFY(s.plots()[0]->isVisible());
  }

  void large_matrix_question_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("stored");
    // At 51 nodes, local efficiency, eigenvector centrality and nodal global efficiency ask before
    // computing. At 50 nodes, or for the other measures at 51, nothing is asked. No keeps the
    // result out, and Yes lets it be stored.
    QTest::newRow("local efficiency, 51, no") << 2 << 51 << int(QMessageBox::No) << true << false;
    QTest::newRow("local efficiency, 51, yes") << 2 << 51 << int(QMessageBox::Yes) << true << true;
    QTest::newRow("eigenvector, 51, no") << 7 << 51 << int(QMessageBox::No) << true << false;
    QTest::newRow("nodal ge, 51, no") << 10 << 51 << int(QMessageBox::No) << true << false;
    QTest::newRow("nodal ge, 51, yes") << 10 << 51 << int(QMessageBox::Yes) << true << true;
    QTest::newRow("local efficiency, 50") << 2 << 50 << int(QMessageBox::No) << false << true;
    QTest::newRow("eigenvector, 50") << 7 << 50 << int(QMessageBox::No) << false << true;
    QTest::newRow("degree, 51") << 6 << 51 << int(QMessageBox::No) << false << true;
    QTest::newRow("strength, 51") << 9 << 51 << int(QMessageBox::No) << false << true;
    QTest::newRow("clustering, 51") << 1 << 51 << int(QMessageBox::No) << false << true;
    QTest::newRow("global efficiency, 51") << 4 << 51 << int(QMessageBox::No) << false << true;
  }
  void large_matrix_question() {
    QFETCH(int, row);
    QFETCH(int, nodes);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, stored);
    OpenStudy s({complete(nodes)});
    const QString key = s.button(row, 3)->property("measure").toString();
    QString title, text;
    // Were a question asked where none belongs, this answer would keep the result out.
    auto seen = answer_message_box(QMessageBox::StandardButton(answer), &title, &text);
    s.compute(row);
    // seen reports whether a message box came up at all.
    QCOMPARE(*seen, asked);
    if (asked) {
      QCOMPARE(title, QString("Caution."));
      QCOMPARE(text, QString("The matrix is too big and the computation might take too long. Continue?"));
    }
    // A declined computation stores nothing, and its inspect button stays disabled.
    QCOMPARE(s.stored(key).isValid(), stored);
    if (QPushButton *inspect = s.button(row, 4))
      QCOMPARE(inspect->isEnabled(), stored);
  }

  void study_without_matrices_computes_and_plots_nothing() {
    // An empty list gives a three-node study with no final files, so there is nothing to compute
    // from.
    OpenStudy s({});
    for (const Row &r : kMeasureRows)
      s.compute(r.row);
    QVERIFY(!s.stored("degree").isValid());
    QVERIFY(!s.button(6, 4)->isEnabled());
    // The global-efficiency cell keeps its opening 0.
    QCOMPARE(s.resultCell(4), QString("0"));
  }

  void inspect_of_an_empty_result_opens_an_empty_plot() {
    // A non-square matrix gives empty per-node results: the plot holds empty series and
    // exports an empty line.
    OpenStudy s({MatrixXf::Ones(2, 3)});
    // Row 7 is eigenvector centrality.
    s.compute(7);
    s.button(7, 4)->click();
    QCOMPARE(s.plots().size(), 1);
    auto series = s.plots().first()->findChild<QChartView *>()->chart()->series();
    QCOMPARE(series.size(), 1);
    // The one series, for the one matrix, has no points.
    QCOMPARE(qobject_cast<QLineSeries *>(series[0])->count(), 0);
  }

  void screenshot_of_every_measure_computed() {
    OpenStudy s({shortcut_k3()});
    for (const Row &r : kMeasureRows)
      s.compute(r.row);
    // Every measure is computed on the shortcut triangle, and its global efficiency equals the
    // line's, 0.833333.
    QCOMPARE(s.resultCell(4), QString("0.833333"));
    s.dialog->resize(900, 640);
    s.dialog->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    s.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.dialog.get()));
    save_screenshot(s.dialog.get(), "measure_tab.png");
  }
};

QTEST_MAIN(TestGraphFeatures)
#include "test_connectivityobjectui_features.moc"

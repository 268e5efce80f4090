// The measure table of the per-study dialog: building its rows, computing a measure over every
// matrix of the study and opening line plots of the stored results.
#include "connectivityobjectui.h"

#include <QEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVariant>

#include <nodara/measures.h>
#include <nodara/paths.h>

#include <Eigen/Core>

#include <algorithm>
#include <functional>
#include <vector>

#include "connectivityobject.h"
#include "graphfeaturesmodel.h"
#include "lineplot.h"
#include "timeserieslineplot.h"
#include "ui_ConnectivityObjectUI.h"

namespace {

struct MeasureRow {
  const char *category;
  const char *name;
  const char *key;
  const char *description;
  bool scalar;
  const char *winTitle;
};

// Category rows have no name, key or description.
const MeasureRow kRows[] = {
    {"Segragation", "", "", "", true, ""},
    {"Segragation", "Clustering coefficient", "clustering_coeff",
     "The clustering coefficient of a node is the probability that the neighors of this node are also "
     "connected to each other. It is considered to be a measure of the local connectivity or "
     "\u201c"
     "cliqueness"
     "\u201d"
     " of a graph.",
     false, "Clustering Coefficient"},
    {"Segragation", "Local efficiency", "local_efficiency",
     "The local efficiency is the global efficiency computed on the neighborhood of the node, and is "
     "related to the clustering coefficient.",
     false, "Local Efficiency"},
    {"Integration", "", "", "", true, ""},
    {"Integration", "Global efficiency", "global_efficiency",
     "The global efficiency is the average inverse shortest path length in the network, and is "
     "inversely related to the characteristic path length.",
     true, "Global Efficiency"},
    {"Centrality", "", "", "", true, ""},
    {"Centrality", "Degree", "degree",
     "Measure the importance of each node through their number/weights of connections.", false, "Degree"},
    {"Centrality", "Eigenvector centrality", "eigenvector_centrality",
     "Eigenector centrality is a self-referential measure of centrality; nodes have higher values if "
     "they connect to other nodes that also exhibit high eigenvector centrality.",
     false, "Eigenvector Centrality"},
    {"Nodal Features", "", "", "", true, ""},
    {"Nodal Features", "Strength", "strength", "The sum of the weights of the connections of each node.",
     false, "Strength"},
    {"Nodal Features", "Nodal Global Efficiency", "nodal_ge",
     "The average of the inverse shortest path length from a node to all the other in the graph.", false,
     "Nodal Global Efficiency"},
};

using PerNode = std::function<Eigen::ArrayXf(const Eigen::MatrixXf &)>;

struct PerNodeMeasure {
  const char *key;
  PerNode compute;
  bool asksWhenLarge; // the slow ones ask before running on a large matrix
};

// W without the links of its nodes to themselves. A correlation matrix holds 1 there, which the
// library's degree and strength count as any other link; in the table a node is not its own
// neighbour, as the clustering and efficiencies beside them already take it.
Eigen::MatrixXf without_self_links(const Eigen::MatrixXf &W) {
  Eigen::MatrixXf links = W;
  links.diagonal().setZero();
  return links;
}

// The number of other nodes that each node links to.
Eigen::ArrayXf degree_to_others(const Eigen::MatrixXf &W) { return nodara::degree(without_self_links(W)); }

// The sum of the weights of each node's links to the other nodes.
Eigen::ArrayXf strength_to_others(const Eigen::MatrixXf &W) {
  return nodara::strength(without_self_links(W));
}

// In the order in which a key is matched; global efficiency has its own branch.
const PerNodeMeasure kPerNode[] = {
    {"clustering_coeff", nodara::clustering_coeff, false},
    {"local_efficiency", nodara::local_efficiency, true},
    {"degree", degree_to_others, false},
    {"eigenvector_centrality", nodara::eigenvector_centrality, true},
    {"strength", strength_to_others, false},
    {"nodal_ge", nodara::nodal_global_efficiency, true},
};

// Beyond this many nodes the cubic measures take long enough that the user is asked first.
constexpr Eigen::Index kLargeMatrixRows = 50;

QString win_title_of(const QString &key) {
  for (const MeasureRow &r : kRows)
    if (key == r.key)
      return r.winTitle;
  return QString();
}

// The efficiency of the network: the mean inverse shortest path length, taken from the
// symmetric matrix of path efficiencies rather than from the connection strengths themselves.
// NaN when there are no paths (a negative strength or a non-square matrix).
float network_global_efficiency(const Eigen::MatrixXf &W) {
  return nodara::global_efficiency(nodara::make_symmetric(nodara::shortest_paths(W, true), true));
}

bool confirm_long_computation() {
  QMessageBox box;
  box.setWindowTitle("Caution.");
  box.setText("The matrix is too big and the computation might take too long. Continue?");
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setIcon(QMessageBox::NoIcon);
  return box.exec() != QMessageBox::No;
}

// The "Result" column takes at most this share of the view: a long list of values (one per
// matrix) is elided there and given whole in the cell's tool tip.
constexpr double kResultShare = 0.25;

// Every column, the stretched description included, keeps the width of the compute buttons' column
// and room for this many characters; a view too narrow for that scrolls sideways instead of eliding
// the descriptions to nothing.
constexpr int kReadableChars = 10;

// Keeps the measure table's columns readable as its results and its width change: the "Result"
// column fits its contents up to its share of the view, never narrower than its header and
// buttons. Lives as a child of the view.
class ResultColumnFit : public QObject {
public:
  explicit ResultColumnFit(QTableView *view) : QObject(view), view(view), viewport(view->viewport()) {
    view->installEventFilter(this);
    viewport->installEventFilter(this);
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::layoutChanged, this, &ResultColumnFit::fit);
    connect(model, &QAbstractItemModel::dataChanged, this, &ResultColumnFit::fit);
    connect(model, &QAbstractItemModel::modelReset, this, &ResultColumnFit::fit);
    fit();
  }

  /// Sets the floor of every column, the width of the buttons' column and that of "Result" from the
  /// view's font, contents and viewport width. O(rows).
  void fit() {
    QHeaderView *header = view->horizontalHeader();
    const int floor =
        std::max(header->defaultSectionSize(), view->fontMetrics().averageCharWidth() * kReadableChars);
    header->setMinimumSectionSize(floor);
    // The header stretches the description to the room left, but not below this floor, and
    // where no room is left at all it keeps the width the section last had.
    if (header->sectionSize(kDescription) < floor)
      header->resizeSection(kDescription, floor);
    // The buttons' column keeps its default width, or what its buttons need in a larger font.
    const int buttons = std::max(floor, needs(kButtons));
    if (header->sectionSize(kButtons) != buttons)
      header->resizeSection(kButtons, buttons);
    const int needed = needs(kResult);
    // The table's own measure of the column, widgets and delegate text included (public on the base).
    const int contents = std::max(needed, static_cast<QAbstractItemView *>(view)->sizeHintForColumn(kResult));
    const int share = int(view->viewport()->width() * kResultShare);
    const int width = std::min(contents, std::max(needed, share));
    if (header->sectionSize(kResult) != width)
      header->resizeSection(kResult, width);
  }

private:
  static constexpr int kDescription = 2;
  static constexpr int kButtons = 3;
  static constexpr int kResult = 4;
  QTableView *view;
  QWidget *viewport;

  // The width that the header's title and the buttons of `column` need.
  int needs(int column) const {
    int width = view->horizontalHeader()->sectionSizeHint(column);
    for (int r = 0; r < view->model()->rowCount(); ++r)
      if (QWidget *w = view->indexWidget(view->model()->index(r, column)))
        width = std::max(width, w->sizeHint().width());
    return width;
  }

protected:
  // Refits when the viewport's width or the view's font or style changes. Events also come while
  // the view is being destroyed, so they are told apart by pointer and type alone.
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Resize && watched == viewport) ||
        ((type == QEvent::FontChange || type == QEvent::StyleChange) && watched == view))
      fit();
    return false;
  }
};

} // namespace

void ConnectivityObjectUI::prepareGraphFeatures() {
  QTableView *view = ui->tblView_GraphFeatures;
  auto *model = new GraphFeaturesModel(view);
  view->setModel(model);
  view->hideColumn(0);
  // Rows are one line high: a wrapped description would show its first words only, so it is
  // elided where its column ends instead.
  view->setWordWrap(false);

  for (const MeasureRow &r : kRows) {
    if (QString(r.key).isEmpty()) {
      const int row = model->addMeasure(r.category, "", "", "", true);
      view->setSpan(row, 1, 1, 4);
      continue;
    }
    const int row = model->addMeasure(r.category, r.name, r.description, r.key, r.scalar);

    auto *compute = new QPushButton("compute");
    compute->setProperty("row", row);
    compute->setProperty("measure", QString(r.key));
    compute->setFlat(true);
    view->setIndexWidget(model->index(row, 3), compute);
    connect(compute, &QPushButton::clicked, this, &ConnectivityObjectUI::computeGraphFeature);

    if (!r.scalar) {
      auto *inspect = new QPushButton("inspect");
      inspect->setProperty("row", row);
      inspect->setProperty("measure", QString(r.key));
      inspect->setFlat(true);
      inspect->setEnabled(false);
      view->setIndexWidget(model->index(row, 4), inspect);
      connect(inspect, &QPushButton::clicked, this, &ConnectivityObjectUI::inspectGraphFeature);
    }
  }

  view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  view->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  // The global efficiencies of several matrices make a long list: "Result" widens for it only up
  // to a share of the view, so that the descriptions stay readable beside it.
  new ResultColumnFit(view);
}

void ConnectivityObjectUI::computeGraphFeature(bool) {
  auto *button = qobject_cast<QPushButton *>(sender());
  auto *model = qobject_cast<GraphFeaturesModel *>(ui->tblView_GraphFeatures->model());
  if (!button || !model || !connectivityObject)
    return;
  const int row = button->property("row").toInt();
  const QString key = button->property("measure").toString();
  const int index = model->measureIndexByName(key);

  // A study without matrices has nothing to compute; storing nothing keeps the inspect button
  // disabled instead of offering an empty plot.
  const std::vector<Eigen::MatrixXf> mats = connectivityObject->connectivityMatrix();
  if (mats.empty())
    return;

  auto *inspect = qobject_cast<QPushButton *>(ui->tblView_GraphFeatures->indexWidget(model->index(row, 4)));

  if (key == "clustering_coeff" || key == "local_efficiency" || key == "degree" ||
      key == "eigenvector_centrality" || key == "strength" || key == "nodal_ge") {
    const PerNodeMeasure *measure = nullptr;
    for (const PerNodeMeasure &m : kPerNode)
      if (key == m.key)
        measure = &m;
    if (measure->asksWhenLarge && mats.front().rows() > kLargeMatrixRows && !confirm_long_computation())
      return;

    GraphFeatureResult list;
    for (const Eigen::MatrixXf &m : mats) {
      const Eigen::ArrayXf values = measure->compute(m);
      list.emplace_back(values.data(), values.data() + values.size());
    }
    model->setComputeResult(index, QVariant::fromValue(list));
    if (inspect) {
      inspect->setProperty("win_title", win_title_of(key));
      inspect->setEnabled(true);
    }
    return;
  }

  if (key == "global_efficiency") {
    std::vector<float> values;
    for (const Eigen::MatrixXf &m : mats)
      values.push_back(network_global_efficiency(m));
    if (values.size() == 1) {
      model->setComputeResult(index, QVariant(values.front()));
      return;
    }
    if (inspect) {
      inspect->setProperty("win_title", "Global Efficiency");
      inspect->setEnabled(true);
    }
    model->setComputeResult(index, QVariant::fromValue(GraphFeatureResult{values}));
  }
}

void ConnectivityObjectUI::inspectGraphFeature(bool) {
  auto *button = qobject_cast<QPushButton *>(sender());
  auto *model = qobject_cast<GraphFeaturesModel *>(ui->tblView_GraphFeatures->model());
  if (!button || !model)
    return;
  const QString key = button->property("measure").toString();
  const QString title = button->property("win_title").toString();
  // Anything but a stored list (nothing computed yet) reads as no series.
  GraphFeatureResult values =
      model->fetchComputeResult(model->measureIndexByName(key)).value<GraphFeatureResult>();

  if (key != "global_efficiency") {
    auto *plot = new LinePlot(title, this);
    plot->setWindowTitle(QString("Plot: %1").arg(title));
    plot->prepare();
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::vector<float> copy = values[i];
      plot->addData(copy, QString("Series %1").arg(i), Subject::Protocol::Condition::Ordinary);
    }
    plot->plotAll(QStringList(), false);
    plot->disableConditionsActions();
    plot->show();
    return;
  }

  auto *plot = new TimeseriesLinePlot(title, this);
  plot->setWindowTitle(QString("Plot: %1").arg(title));
  plot->prepare();
  if (!values.empty())
    plot->addData(values.front(), "");
  plot->plotAll(connectivityObject ? connectivityObject->conditions().values() : QStringList());
  plot->show();
}

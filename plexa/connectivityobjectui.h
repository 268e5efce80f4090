#pragma once
// The dialog of one opened study: visualisation buttons with the circular plot's options, the
// table of graph measures, and two pages without behaviour (nodes, filter).

#include <QAbstractTableModel>
#include <QDialog>
#include <QSize>
#include <QStringList>
#include <QStyleOptionViewItem>

class ConnectivityObject;
class CircularPlot;
class ViewMatrix;

namespace Ui {
class ConnectivityObjectUI;
}

class ConnectivityObjectUI : public QDialog {
  Q_OBJECT
public:
  /// Builds the form on this dialog, fills the measure table and sets the span slider to
  /// 0..1000 with both handles at the ends. `object` is not owned.
  ConnectivityObjectUI(ConnectivityObject *object, QWidget *parent = nullptr);
  ~ConnectivityObjectUI() override;

  /// The study shown; the plot windows reach their data through it.
  ConnectivityObject *parentConnectivityObject() const;

  /// Disables the Filter and Nodes pages, as the constructor does.
  void forceDisableFutureFunctionality();

private slots:
  void prepareNodesTable();
  void prepareGraphFeatures();
  void inspectGraphFeature(bool state);
  void computeGraphFeature(bool state);
  void graphfeatures_useFilteredMatrix(bool state);
  void plotConnectivityMatrix(bool state);
  void plotCircular(bool state);
  void circularPlot_disableOptions();
  void circularPlot_displayRangeChanged(int l, int u);
  void circularPlot_toggleLabels(bool state);
  void circularPlot_setNodesSize(int value);
  void circularPlot_toggleUseWeights(bool state);
  void circularPlot_thicknessMultiplierChanged(double value);
  void circularPlot_setFixedThickness(double value);
  void circularPlot_toggleColorizeEdges(bool state);

private:
  Ui::ConnectivityObjectUI *ui;
  ConnectivityObject *connectivityObject;
  CircularPlot *circularPlot = nullptr;
  ViewMatrix *viewMatrix = nullptr;
};

/// The model meant for the Nodes page: one row per node label, columns "Node" and "Inclusion".
class NodesModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit NodesModel(QObject *parent = nullptr);
  ~NodesModel() override;

  void setLabels(QStringList &labels);
  int numberOfNodes() const;

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  /// Stores nothing; the inclusion column is shown through check boxes.
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
  int nodeCount = 0;
  QStringList labels;
  QStringList headers;
};

#pragma once
// Table model of the graph-measure tab: category title rows and measure rows with their stored
// results.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

/// One measure of the table.
struct GraphFeatureModelMeasure {
  QString type;        ///< category title the measure belongs to
  QString name;        ///< text of the "Name" column
  QString description; ///< text of the "Description" column and its tool tip
  QString key;         ///< selects the library function and identifies the measure
  bool scalar = false; ///< one value per matrix, shown in "Result"; false: per-node values
};

/// Per-matrix results: element i belongs to matrix i.
using GraphFeatureResult = std::vector<std::vector<float>>;
Q_DECLARE_METATYPE(GraphFeatureResult)

class GraphFeaturesModel : public QAbstractTableModel {
  Q_OBJECT

public:
  /// Empty model with the columns "Type", "Name", "Description", "" and "Result".
  explicit GraphFeaturesModel(QObject *parent = nullptr);

  /// Appends a row and returns its number: a category row when name, description and key are
  /// all empty (titled `type`), else a measure row (a record of an existing key is replaced).
  int addMeasure(QString type, QString name, QString description, QString key, bool scalar);
  /// Position of `key` among the measures (case-sensitive), the number of measures when none
  /// has it. Stable once every measure is added. O(measures).
  int measureIndexByName(QString key) const;
  /// Stores `value` under measure index `index`, replacing any earlier one.
  void setComputeResult(int index, QVariant value);
  /// The value stored under `index`; an invalid value (then also stored) when there is none.
  QVariant fetchComputeResult(int index);
  /// A copy of the record of `key`; an empty record when there is none.
  GraphFeatureModelMeasure measureByName(QString key) const;
  /// When set, the "Result" column shows nothing.
  void setUseProto(bool use);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  /// Display, tool tip and font of a cell. A scalar result shows as its number; several
  /// per-matrix values as a ", "-separated list, which the cell's tool tip repeats whole.
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
  // Insertion order of the keys; measureIndexByName counts in it so that the index of a key
  // does not depend on hashing.
  QList<QString> measureOrder;
  QHash<QString, GraphFeatureModelMeasure> measures;
  QVector<int> categoryRows;
  QHash<int, QVariant> results;
  QList<QString> rowKeys;
  QList<QString> headers;
  bool useProto = false;
  int nextRow = 0;
};

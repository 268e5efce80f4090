#include "graphfeaturesmodel.h"

#include <QFont>
#include <QLocale>
#include <QStringList>

namespace {

// Registered once per process so that GraphFeatureResult values can travel in a QVariant
// through queued or generic paths as well.
const int kResultTypeId = qRegisterMetaType<GraphFeatureResult>("GraphFeatureResult");

// A scalar measure of several matrices is stored as one list; the cell shows every value in
// matrix order, in the number format the view uses for a single float.
QVariant result_text(const QVariant &value) {
  if (value.userType() != kResultTypeId)
    return value;
  const auto lists = value.value<GraphFeatureResult>();
  QStringList parts;
  const QLocale locale;
  for (const auto &list : lists)
    for (float v : list)
      parts << locale.toString(v);
  return parts.join(", ");
}

// The text the view shows for a displayed value, for the tool tip that repeats it whole.
QVariant shown_text(const QVariant &value) {
  if (value.userType() == QMetaType::Float)
    return QLocale().toString(value.toFloat());
  return value.toString();
}

} // namespace

GraphFeaturesModel::GraphFeaturesModel(QObject *parent)
    : QAbstractTableModel(parent), headers{"Type", "Name", "Description", "", "Result"} {}

int GraphFeaturesModel::addMeasure(QString type, QString name, QString description, QString key,
                                   bool scalar) {
  const int row = nextRow++;
  if (name.isEmpty() && description.isEmpty() && key.isEmpty()) {
    rowKeys.append(type);
    categoryRows.append(row);
  } else {
    if (!measures.contains(key))
      measureOrder.append(key);
    measures[key] = GraphFeatureModelMeasure{type, name, description, key, scalar};
    rowKeys.append(key);
  }
  emit layoutChanged();
  return row;
}

int GraphFeaturesModel::measureIndexByName(QString key) const {
  const int i = measureOrder.indexOf(key);
  return i < 0 ? measureOrder.size() : i;
}

void GraphFeaturesModel::setComputeResult(int index, QVariant value) {
  results[index] = value;
  emit layoutChanged();
}

QVariant GraphFeaturesModel::fetchComputeResult(int index) { return results[index]; }

GraphFeatureModelMeasure GraphFeaturesModel::measureByName(QString key) const {
  return measures.value(key, GraphFeatureModelMeasure{});
}

void GraphFeaturesModel::setUseProto(bool use) { useProto = use; }

int GraphFeaturesModel::rowCount(const QModelIndex &) const { return rowKeys.size(); }

int GraphFeaturesModel::columnCount(const QModelIndex &) const { return 5; }

QVariant GraphFeaturesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
    return headers[section];
  return QVariant();
}

QVariant GraphFeaturesModel::data(const QModelIndex &index, int role) const {
  const int r = index.row();
  const int c = index.column();
  if (!index.isValid() || r < 0 || r >= rowKeys.size())
    return QVariant();

  if (categoryRows.contains(r)) {
    if (c != 1)
      return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::WhatsThisRole:
      return rowKeys[r];
    case Qt::FontRole: {
      QFont font;
      font.setWeight(QFont::Bold);
      return font;
    }
    default:
      return QVariant();
    }
  }

  const GraphFeatureModelMeasure m = measures.value(rowKeys[r]);
  // What the "Result" cell shows: the stored value of a scalar measure, 0 before its first
  // computation.
  auto result = [&]() {
    if (!m.scalar || useProto || m.type.isEmpty() || m.name.isEmpty() || m.key.isEmpty())
      return QVariant();
    const auto it = results.constFind(measureIndexByName(m.key));
    return it != results.constEnd() ? result_text(*it) : QVariant(0.0f);
  };
  switch (role) {
  case Qt::DisplayRole:
    switch (c) {
    case 0:
      return m.type;
    case 1:
      return m.name;
    case 2:
      return m.description;
    case 4:
      return result();
    default:
      return QVariant();
    }
  case Qt::ToolTipRole:
    // A long list of results may not fit its cell; the tool tip gives it whole.
    if (c == 4) {
      const QVariant shown = result();
      return shown.isValid() ? shown_text(shown) : QVariant();
    }
    return c == 2 ? QVariant(m.description) : QVariant();
  case Qt::WhatsThisRole:
    return c == 2 ? QVariant(m.description) : QVariant();
  default:
    return QVariant();
  }
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_graphfeaturesmodel.cpp"

#include "subjectsmodel.h"

SubjectsModel::SubjectsModel(QObject *parent) : QAbstractTableModel(parent), headers{"Study ID", ""} {}

SubjectsModel::~SubjectsModel() = default;

int SubjectsModel::addSubject(std::string id) {
  beginInsertRows(QModelIndex(), count, count);
  subjects.append(QString::fromStdString(id));
  ++count;
  endInsertRows();
  return count;
}

void SubjectsModel::removeSubject(int row) {
  if (row < 0 || row >= count)
    return;
  beginRemoveRows(QModelIndex(), row, row);
  subjects.removeAt(row);
  --count;
  endRemoveRows();
}

int SubjectsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count; }

int SubjectsModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : headers.size();
}

QVariant SubjectsModel::data(const QModelIndex &index, int role) const {
  if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() == 0 && index.row() >= 0 &&
      index.row() < subjects.size())
    return subjects[index.row()];
  return QVariant();
}

QVariant SubjectsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
    return headers[section];
  return QVariant();
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_subjectsmodel.cpp"

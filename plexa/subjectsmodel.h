#pragma once
// The table model behind the main dialog's list of loaded studies: the study identifier in
// column "Study ID", the unnamed column holding each row's "View" button.

#include <QAbstractTableModel>
#include <QStringList>

#include <string>

class SubjectsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit SubjectsModel(QObject *parent = nullptr);
  ~SubjectsModel() override;

  /// Appends a row for `id` (UTF-8) and returns the new row count. O(1).
  int addSubject(std::string id);
  /// Removes row `row`; a row outside the table removes nothing. O(n).
  void removeSubject(int row);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  /// The identifier for display and edit roles in column 0; nothing elsewhere.
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  /// Horizontal titles only: the vertical header shows no row numbers.
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  int count = 0;
  QStringList headers;
  QStringList subjects;
};

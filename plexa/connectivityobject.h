#pragma once
// One opened study: its final connectivity matrices, its node labels and its per-study dialog.

#include "loadedstudy.h"

// moc needs no declaration from Eigen, and reading it would be most of moc's time here.
#ifndef Q_MOC_RUN
#include <Eigen/Core>
#endif
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ConnectivityObjectUI;

class ConnectivityObject : public QObject {
  Q_OBJECT
public:
  /// Shows `study`, which must outlive this object (the main dialog keeps it at a fixed address).
  ConnectivityObject(LoadedStudy *study, QObject *parent = nullptr);
  ~ConnectivityObject() override;

  /// The study shown; not owned.
  LoadedStudy *study();

  /// Reads every final-matrix file of the study (relative to its manifest's folder) and the
  /// selected VOI names as node labels; appends, clears nothing. Lets the exceptions of the
  /// matrix reader (their text then naming the file) and of the name lookup pass. A missing file,
  /// and anything but a regular file (a FIFO, a device), reads as an empty matrix without blocking.
  /// O(files x n^2).
  void prepare();

  /// Copies of the matrices, in the manifest's order (empty when the study names none).
  std::vector<Eigen::MatrixXf> connectivityMatrix() const;
  /// Condition key -> name of the study's protocol, ascending keys; empty without protocol.
  QMap<int, QString> conditions() const;
  /// Condition key -> type of the study's protocol, ascending keys; empty without protocol.
  QMap<int, Protocol::Condition::Type> types() const;
  /// The node labels: one per row and column of each matrix, in selection order.
  QStringList voisNames() const;

  /// Spanning-tree weights and 0/1 links, one per matrix once computeMST() ran.
  std::vector<Eigen::MatrixXf> mst();
  std::vector<Eigen::MatrixXi> mstBinary();
  bool hasMST();
  /// Fills the spanning-tree lists once, over inverted weights. O(matrices x n^2 log n).
  void computeMST();

  /// Opens the per-study dialog (a child of the main dialog), creating it when none exists.
  void show();

  /// Stubs kept for the plug-in's interface; they return empty values.
  Eigen::MatrixXf ViewMatrix(bool);
  QStringList ViewLabels();

public slots:
  /// Forgets the per-study dialog once it is destroyed.
  void connectivityObjectUIDestroyed(QObject *qobject);

private:
  std::unique_ptr<LoadedStudy> loadedStudy;
  std::vector<Eigen::MatrixXf> matrices;
  std::vector<Eigen::MatrixXf> mstWeights;
  std::vector<Eigen::MatrixXi> mstLinks;
  bool mstComputed = false;
  QStringList vois;
  ConnectivityObjectUI *dialog = nullptr;
};

#include "connectivityobject.h"

#include "connectivityobjectui.h"

#include <QWidget>

ConnectivityObject::ConnectivityObject(LoadedStudy *study, QObject *parent)
    : QObject(parent), loadedStudy(study) {}

ConnectivityObject::~ConnectivityObject() {
  // Deleting the dialog runs connectivityObjectUIDestroyed, which clears the pointer.
  delete dialog;
}

LoadedStudy *ConnectivityObject::study() { return loadedStudy; }

void ConnectivityObject::prepare() {}

std::vector<Eigen::MatrixXf> ConnectivityObject::connectivityMatrix() const { return matrices; }

QMap<int, QString> ConnectivityObject::conditions() const { return {}; }

QStringList ConnectivityObject::voisNames() const { return vois; }

std::vector<Eigen::MatrixXf> ConnectivityObject::mst() { return mstWeights; }

std::vector<Eigen::MatrixXi> ConnectivityObject::mstBinary() { return mstLinks; }

bool ConnectivityObject::hasMST() { return mstComputed; }

void ConnectivityObject::computeMST() {}

void ConnectivityObject::show() {
  if (!dialog) {
    dialog = new ConnectivityObjectUI(this, qobject_cast<QWidget *>(parent()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QObject::destroyed, this, &ConnectivityObject::connectivityObjectUIDestroyed);
  }
  dialog->show();
}

Eigen::MatrixXf ConnectivityObject::ViewMatrix(bool) { return Eigen::MatrixXf(); }

QStringList ConnectivityObject::ViewLabels() { return QStringList(); }

void ConnectivityObject::connectivityObjectUIDestroyed(QObject *) { dialog = nullptr; }

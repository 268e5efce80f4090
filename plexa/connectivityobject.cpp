/*
 * Gathers one study's data for its dialog: the study is held as its own copy, `prepare` reads the
 * final matrices and node labels from it, and the other getters hand out copies of these or values
 * looked up in the study on each call. `computeMST` derives one spanning tree per matrix read so
 * far. `show` creates the dialog on first use and reuses it until it is closed. Once closed, it
 * deletes itself and its `destroyed` signal clears the pointer, so the next `show` builds a fresh
 * one.
 */
#include "connectivityobject.h"

#include "connectivityobjectui.h"
#include "matrixfile.h"

#include <nodara/mst.h>

#include <QWidget>

#include <stdexcept>

// Copies `*study` into an owned `LoadedStudy`; a null `study` leaves none, and then `prepare`,
// `conditions` and `types` return at once.
ConnectivityObject::ConnectivityObject(LoadedStudy *study, QObject *parent)
    : QObject(parent), loadedStudy(study ? std::make_unique<LoadedStudy>(*study) : nullptr) {}

ConnectivityObject::~ConnectivityObject() {
  // Deleting the dialog runs connectivityObjectUIDestroyed, which clears the pointer.
  delete dialog;
}

LoadedStudy *ConnectivityObject::study() { return loadedStudy.get(); }

void ConnectivityObject::prepare() {
  if (!loadedStudy)
    return;
  Study study = loadedStudy->study();
  const std::string wd = loadedStudy->workDirectory();
  // Files are read in the study's order and appended one by one. If one fails, the matrices before
  // it stay in `matrices` and the labels are not read.
  for (const std::string &file : study.outputFinalFile()) {
    const std::string path = wd + "/" + file;
    // The reader's errors keep their type but name the file, in words for the user.
    auto named = [&path](const std::exception &e) {
      std::string reason = e.what();
      const std::string prefix = "from_csv: ";
      if (reason.compare(0, prefix.size(), prefix) == 0)
        reason.erase(0, prefix.size());
      return "the matrix file \"" + path + "\" cannot be read: " + reason;
    };
    try {
      matrices.push_back(readMatrixFile(path));
    } catch (const std::invalid_argument &e) {
      throw std::invalid_argument(named(e));
    } catch (const std::out_of_range &e) {
      throw std::out_of_range(named(e));
    }
  }
  // The labels are appended after all matrices are read. Calling `prepare` twice lists every
  // matrix and label twice.
  for (const std::string &name : study.selectedVOIsNames())
    vois.append(QString::fromStdString(name));
}

std::vector<Eigen::MatrixXf> ConnectivityObject::connectivityMatrix() const { return matrices; }

QMap<int, QString> ConnectivityObject::conditions() const {
  QMap<int, QString> names;
  if (!loadedStudy)
    return names;
  const Study study = loadedStudy->study();
  // Each call copies the study out of `loadedStudy`. Keys come back in `QMap`'s ascending order.
  for (const auto &[key, name] : study.m_protocol.conditionNames)
    names.insert(key, QString::fromStdString(name));
  return names;
}

QMap<int, Protocol::Condition::Type> ConnectivityObject::types() const {
  QMap<int, Protocol::Condition::Type> result;
  if (!loadedStudy)
    return result;
  Study study = loadedStudy->study();
  for (const auto &[key, type] : study.m_protocol.orderedTypes())
    result.insert(key, type);
  return result;
}

QStringList ConnectivityObject::voisNames() const { return vois; }

std::vector<Eigen::MatrixXf> ConnectivityObject::mst() { return mstWeights; }

std::vector<Eigen::MatrixXi> ConnectivityObject::mstBinary() { return mstLinks; }

bool ConnectivityObject::hasMST() { return mstComputed; }

void ConnectivityObject::computeMST() {
  // Runs only once: matrices added by a later `prepare` get no tree.
  if (mstComputed)
    return;
  for (const Eigen::MatrixXf &matrix : matrices) {
    // `first` holds the tree's weights and `second` its links, kept at the same index as the
    // source matrix.
    auto tree = nodara::mst::minimum_spanning_tree(Eigen::MatrixXf(matrix), false, true);
    mstWeights.push_back(tree.first);
    mstLinks.push_back(tree.second);
  }
  mstComputed = true;
}

void ConnectivityObject::show() {
  if (!dialog) {
    // A parent that is not a widget casts to null, making the dialog a top-level window.
    dialog = new ConnectivityObjectUI(this, qobject_cast<QWidget *>(parent()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QObject::destroyed, this, &ConnectivityObject::connectivityObjectUIDestroyed);
  }
  dialog->show();
}

Eigen::MatrixXf ConnectivityObject::ViewMatrix(bool) { return Eigen::MatrixXf(); }

QStringList ConnectivityObject::ViewLabels() { return QStringList(); }

void ConnectivityObject::connectivityObjectUIDestroyed(QObject *) { dialog = nullptr; }

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_connectivityobject.cpp"

#pragma once
// Test helper: a study folder as a connectivity run leaves it, a manifest beside the matrix
// files it names, written with the system's own writers.

#include "study.h"

#include <nodara/io.h>

#include <QDir>
#include <QString>

#include <string>
#include <vector>

struct StudyFiles {
  std::string id = "study";
  std::vector<std::string> voiNames{"A", "B", "C"};
  std::vector<int> selected{0, 1, 2};
  // One final matrix per entry, written under the paired name; a name without a matrix is listed
  // in the manifest but not written.
  std::vector<std::string> finalFiles{"5_final_mtx_absolute.csv"};
  std::vector<Eigen::MatrixXf> matrices;
};

/// The files of a study `id` of `n` VOIs, "V0" to "V(n-1)", all selected.
inline StudyFiles studyOfNodes(const std::string &id, int n) {
  StudyFiles files;
  files.id = id;
  files.voiNames.clear();
  files.selected.clear();
  for (int i = 0; i < n; ++i) {
    files.voiNames.push_back("V" + std::to_string(i));
    files.selected.push_back(i);
  }
  return files;
}

/// Writes `files` into `folder` (created when missing) and returns the manifest's path.
inline QString writeStudyFolder(const QString &folder, const StudyFiles &files) {
  QDir().mkpath(folder);
  Study study;
  std::string id = files.id;
  study.setUniqueID(id);
  std::vector<std::string> names = files.voiNames;
  study.setVOIsNames(names);
  std::vector<unsigned> sizes(names.size(), 8u);
  study.setVOIsSizes(sizes);
  std::vector<int> selected = files.selected;
  study.setSelectedVOIs(selected);
  study.setConnectivityMethod("correlation");
  study.setTreatmentValues("absolute");
  study.setDate();
  study.setOutputDirectory(folder.toStdString());
  study.setOutputFinalFile(files.finalFiles);
  for (std::size_t i = 0; i < files.matrices.size() && i < files.finalFiles.size(); ++i)
    nodara::to_csv(files.matrices[i], (folder + "/").toStdString() + files.finalFiles[i]);
  std::string manifest = (folder + "/Manifest.json").toStdString();
  if (!study.toJSON(manifest, "1.0"))
    qFatal("cannot write %s", manifest.c_str());
  return QString::fromStdString(manifest);
}

/// A symmetric n x n matrix with a zero diagonal whose entries tell the study apart.
inline Eigen::MatrixXf distinctMatrix(int n, float seed) {
  Eigen::MatrixXf m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      m(i, j) = i == j ? 0.0f : seed + 0.01f * float(i + j);
  return m;
}

#pragma once
// Test helpers: the matrices and the demo study that the plot and matrix-view tests open.

#include <Eigen/Core>

#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <initializer_list>

/// Symmetric n x n matrix with a zero diagonal from its upper triangle, row by row.
inline Eigen::MatrixXf symmetric(int n, std::initializer_list<float> upper) {
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(n, n);
  auto it = upper.begin();
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j, ++it)
      m(i, j) = m(j, i) = *it;
  return m;
}

/// Runs the demo pipeline (synthetic VTC and VOI files, then the connectivity run through the
/// host layer) into `folder` and returns the manifest of its ten-region study, empty on failure.
inline QString writeDemoStudy(const QString &folder) {
  const QString source = qEnvironmentVariable("NODARA_SOURCE");
  const QString bin = qEnvironmentVariable("NODARA_BIN");
  if (QProcess::execute("/usr/bin/python3", {source + "/scripts/make_demo_study.py", folder}) != 0)
    return QString();
  const QString out = folder + "/matrices";
  const int rc = QProcess::execute(bin + "/zthost-run",
                                   {"--vtc", folder + "/study.vtc", "--voi", folder + "/study.voi",
                                    "--select", "0,1,2,3,4,5,6,7,8,9", "--treatment", "absolute", "--out",
                                    out, "--id", "DEMO01", "--comment", "synthetic demo study"});
  return rc == 0 ? out + "/Manifest.json" : QString();
}

// Dense matrices written out row by row in test sources.
#pragma once

#include <Eigen/Core>

#include <initializer_list>

/// The matrix whose rows are `rows`, all taken to be as long as the first; an empty list gives 0x0.
inline Eigen::MatrixXf rows_of(std::initializer_list<std::initializer_list<float>> rows) {
  Eigen::MatrixXf m(static_cast<Eigen::Index>(rows.size()),
                    rows.size() ? static_cast<Eigen::Index>(rows.begin()->size()) : 0);
  Eigen::Index i = 0;
  for (const auto &row : rows) {
    Eigen::Index j = 0;
    for (float v : row)
      m(i, j++) = v;
    ++i;
  }
  return m;
}

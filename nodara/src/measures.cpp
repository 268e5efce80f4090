#include "nodara/measures.h"

#include "eigen_solvers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

namespace nodara {

Eigen::ArrayXf degree(const Eigen::MatrixXf &W) {
  // A float sum of ones stops growing at 2^24, so each row is counted in an integer. The matrix is
  // read column by column as it is stored, a band of rows at a time whose counters stay in cache.
  const Eigen::Index rows = W.rows(), cols = W.cols();
  Eigen::ArrayXf result(rows);
  constexpr Eigen::Index band = 2048;
  std::int64_t count[band];
  for (Eigen::Index top = 0; top < rows; top += band) {
    const Eigen::Index height = std::min(band, rows - top);
    std::fill_n(count, height, 0);
    for (Eigen::Index j = 0; j < cols; ++j) {
      const float *column = W.data() + j * rows + top;
      for (Eigen::Index i = 0; i < height; ++i)
        count[i] += column[i] != 0.0f;
    }
    for (Eigen::Index i = 0; i < height; ++i)
      result(top + i) = static_cast<float>(count[i]);
  }
  return result;
}

Eigen::ArrayXf strength(const Eigen::MatrixXf &W) { return W.colwise().sum().transpose().array(); }

Eigen::ArrayXf degree_weighted_undirected(const Eigen::MatrixXf &W) {
  // Eigen's row view of a matrix without columns offsets its null data pointer.
  if (W.cols() == 0)
    return Eigen::ArrayXf::Zero(W.rows());
  return W.rowwise().sum().array();
}

Eigen::ArrayXf clustering_coeff(const Eigen::MatrixXf &W) {
  if (W.rows() != W.cols())
    return Eigen::ArrayXf();
  Eigen::MatrixXf C = W.unaryExpr(
      [](float w) { return static_cast<float>(std::pow(static_cast<double>(w), 0.3333333333333333)); });
  C.diagonal().setZero();
  Eigen::ArrayXf K = degree(W) - (W.diagonal().array() != 0.0f).cast<float>();
  // Only the diagonal of C^3 is needed: (C C) row i dotted with column i of C.
  const Eigen::MatrixXf C2 = C * C;
  const Eigen::ArrayXf T = (C2.array() * C.transpose().array()).rowwise().sum();
  Eigen::ArrayXf result(W.rows());
  for (Eigen::Index i = 0; i < W.rows(); ++i)
    result(i) = (K(i) < 2.0f || T(i) == 0.0f) ? 0.0f : T(i) / ((K(i) - 1.0f) * K(i));
  return result;
}

Eigen::ArrayXf eigenvector_centrality(const Eigen::MatrixXf &W) {
  if (W.rows() != W.cols())
    return Eigen::ArrayXf();
  const Eigen::Index n = W.rows();
  if (n == 0) {
    // The solver cannot take an empty matrix (its scaling reads a maximum of no coefficients).
    std::cout << std::endl << std::endl << std::endl;
    return Eigen::ArrayXf();
  }
  Eigen::EigenSolver<Eigen::MatrixXf> solver(W, true);
  const bool converged = solver.info() == Eigen::Success;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  std::cout << std::endl;
  // Without convergence the solver leaves its eigenvalues unset; they print as NaN instead.
  if (converged)
    std::cout << solver.eigenvalues();
  else
    std::cout << Eigen::VectorXcf::Constant(n, std::complex<float>(nan, nan));
  std::cout << std::endl;
  std::cout << std::endl;
  if (!converged)
    return Eigen::ArrayXf::Constant(n, nan);
  Eigen::Index best = 0;
  solver.eigenvalues().real().maxCoeff(&best);
  return solver.eigenvectors().col(best).real().cwiseAbs().normalized().array();
}

Eigen::MatrixXf triangles(const Eigen::MatrixXf &) { return Eigen::MatrixXf(); }

Eigen::ArrayXf closeness_centrality(const Eigen::MatrixXf &) { return Eigen::ArrayXf(); }

Eigen::ArrayXf within_module_degree_z_score(const Eigen::MatrixXf &) { return Eigen::ArrayXf(); }

} // namespace nodara

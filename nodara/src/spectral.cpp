#include "nodara/spectral.h"

#include "nodara/utils.h"

#include "eigen_solvers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

namespace nodara {

namespace {

constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();

// Ascending eigenvalues of the symmetric matrix held in M's lower triangle; false when the solver
// fails or the spectrum is not finite (NaN or infinite input).
bool spectrum(const Eigen::MatrixXf &M, std::vector<float> &values) {
  values.clear();
  if (M.rows() == 0)
    return true;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(M, Eigen::EigenvaluesOnly);
  if (solver.info() != Eigen::Success || !solver.eigenvalues().allFinite())
    return false;
  values.assign(solver.eigenvalues().data(), solver.eigenvalues().data() + solver.eigenvalues().size());
  return true;
}

bool is_square(const Eigen::MatrixXf &M) { return M.rows() == M.cols(); }

} // namespace

Eigen::MatrixXf laplacian(const Eigen::MatrixXf &W, bool normalized) {
  if (W.rows() > W.cols() || (normalized && !is_square(W)))
    return Eigen::MatrixXf();
  if (!normalized) {
    Eigen::MatrixXf L = Eigen::MatrixXf::Zero(W.rows(), W.cols());
    L.diagonal() = W.rowwise().sum();
    L -= W;
    return L;
  }

  const Eigen::Index n = W.rows();
  Eigen::VectorXf degree = W.rowwise().sum() - W.diagonal();
  // Inverse square roots of the degrees; an isolated node scales its row and column to 0, and the
  // square root of a negative degree leaves NaN there.
  Eigen::VectorXf scale(n);
  for (Eigen::Index i = 0; i < n; ++i)
    scale(i) = degree(i) == 0.0f ? 0.0f : 1.0f / std::sqrt(degree(i));
  Eigen::MatrixXf L = -(scale.asDiagonal() * W * scale.asDiagonal());
  for (Eigen::Index i = 0; i < n; ++i)
    L(i, i) = degree(i) == 0.0f ? 0.0f : (std::isnan(scale(i)) ? quiet_nan : 1.0f);
  return L;
}

namespace distances {

float spectral_euclidean(Eigen::MatrixXf &A, Eigen::MatrixXf &B, int k) {
  const bool pad = k > 0 || k == -1;
  if (!is_square(A) || !is_square(B) || (!pad && !are_equal_size(A, B)))
    return quiet_nan;
  std::vector<float> eA, eB;
  if (!spectrum(A, eA) || !spectrum(B, eB))
    return quiet_nan;
  // Zeros are added before sorting so that they pair with the spectrum's values near zero, which
  // is where the eigenvalues of the extra isolated nodes of a larger graph lie.
  const std::size_t m = std::max(eA.size(), eB.size());
  eA.resize(m, 0.0f);
  eB.resize(m, 0.0f);
  std::sort(eA.begin(), eA.end(), std::greater<float>());
  std::sort(eB.begin(), eB.end(), std::greater<float>());
  float sum = 0.0f;
  for (std::size_t i = 0; i < m; ++i)
    sum += std::pow(eA[i] - eB[i], 2.0f);
  return std::sqrt(sum);
}

float spectral_k_euclidean(Eigen::MatrixXf &A, Eigen::MatrixXf &B, int k) {
  if (!is_square(A) || !are_equal_size(A, B) || k < 1 || k > A.rows())
    return quiet_nan;
  std::vector<float> eA, eB;
  if (!spectrum(laplacian(A, false), eA) || !spectrum(laplacian(B, false), eB))
    return quiet_nan;
  float g = 0.0f, sa = 0.0f, sb = 0.0f;
  const std::size_t n = eA.size();
  for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) {
    const float a = eA[n - 1 - c], b = eB[n - 1 - c];
    g += (a - b) * (a - b);
    sa += a * a;
    sb += b * b;
  }
  return std::sqrt(g / std::min(sa, sb));
}

} // namespace distances

Eigen::MatrixXf mds(const Eigen::MatrixXf &D, unsigned dimensions) {
  if (!is_square(D))
    return Eigen::MatrixXf();
  const Eigen::Index n = D.rows();
  const Eigen::Index dims = std::min<Eigen::Index>(dimensions, n);
  if (n == 0) {
    std::cout << std::endl << std::endl << std::endl;
    return Eigen::MatrixXf();
  }

  const Eigen::MatrixXf J =
      Eigen::MatrixXf::Identity(n, n) - Eigen::MatrixXf::Constant(n, n, 1.0f / static_cast<float>(n));
  const Eigen::MatrixXf B = -0.5f * (J * D.cwiseProduct(D) * J);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(B);
  const bool solved = solver.info() == Eigen::Success && solver.eigenvalues().allFinite();

  // Descending order; the solver gives ascending eigenvalues.
  Eigen::VectorXcf printed(n);
  for (Eigen::Index c = 0; c < n; ++c)
    printed(c) = solved ? solver.eigenvalues()(n - 1 - c) : quiet_nan;
  std::cout << std::endl << printed << std::endl << std::endl;

  Eigen::MatrixXf X(n, dims);
  if (!solved) {
    X.setConstant(quiet_nan);
    return X;
  }
  for (Eigen::Index c = 0; c < dims; ++c) {
    const Eigen::Index q = n - 1 - c;
    X.col(c) = solver.eigenvectors().col(q) * std::sqrt(std::max(solver.eigenvalues()(q), 0.0f));
  }
  return X;
}

Eigen::MatrixXf watts_strogatz(unsigned n, unsigned k, float p) {
  std::random_device source("/dev/urandom");
  return watts_strogatz(n, k, p, static_cast<std::uint32_t>(source()));
}

Eigen::MatrixXf watts_strogatz(unsigned n, unsigned k, float p, std::uint32_t seed) {
  Eigen::MatrixXf A = Eigen::MatrixXf::Zero(n, n);
  if (n == 0)
    return A;
  // With at most (n - 1) / 2 neighbours on each side the two sides of the ring never meet, so
  // every lattice edge is distinct and still present when its turn to be rewired comes.
  const unsigned h = std::min(k / 2, (n - 1) / 2);
  for (unsigned u = 0; u < n; ++u)
    for (unsigned j = 1; j <= h; ++j) {
      const unsigned v = (u + j) % n;
      A(u, v) = A(v, u) = 1.0f;
    }

  std::mt19937 engine(seed);
  // u x 2^-32 in double is exact and below 1, so p = 1 always rewires and p = 0 never does.
  auto uniform = [&engine] { return static_cast<double>(engine()) * 0x1p-32; };
  std::vector<unsigned> free_nodes;
  free_nodes.reserve(n);
  for (unsigned j = 1; j <= h; ++j)
    for (unsigned u = 0; u < n; ++u) {
      if (!(uniform() < p))
        continue;
      free_nodes.clear();
      for (unsigned w = 0; w < n; ++w)
        if (w != u && A(u, w) == 0.0f)
          free_nodes.push_back(w);
      if (free_nodes.empty())
        continue;
      std::uniform_int_distribution<std::size_t> pick(0, free_nodes.size() - 1);
      const unsigned w = free_nodes[pick(engine)];
      const unsigned v = (u + j) % n;
      A(u, v) = A(v, u) = 0.0f;
      A(u, w) = A(w, u) = 1.0f;
    }
  return A;
}

} // namespace nodara

#pragma once
// The matrices the benchmarks measure on: dense |correlation|-like matrices of the sizes studies
// produce, the same for every benchmark and every peer that makes them from the same seed.

#include <Eigen/Core>

#include <random>

namespace bench {

// Absolute correlations of time courses that share a few common signals, ones on the diagonal.
inline Eigen::MatrixXf abs_correlation(int n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal;
  const int samples = 200, signals = 5;
  Eigen::MatrixXf common(samples, signals), loading(signals, n), noise(samples, n);
  for (Eigen::MatrixXf *m : {&common, &loading, &noise})
    for (float *p = m->data(); p != m->data() + m->size(); ++p)
      *p = normal(rng);
  Eigen::MatrixXf X = common * loading + noise;
  X.rowwise() -= X.colwise().mean();
  X.colwise().normalize();
  Eigen::MatrixXf C = (X.transpose() * X).cwiseAbs();
  C.diagonal().setOnes();
  return C;
}

} // namespace bench

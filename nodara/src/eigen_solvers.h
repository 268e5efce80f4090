#pragma once
// Internal: the eigen solvers' heavy parts are compiled once, each in a solver_*.cpp file of its
// own, and only declared here for the files that call them. Each takes longer to compile than the
// rest of its caller; apart, they build side by side with their callers and with each other.

#include <Eigen/Eigenvalues>

// The general (non-symmetric) solver: the Hessenberg reduction, the real Schur decomposition that
// starts from it, and the solver that finds the eigenvectors from that.
extern template void Eigen::HessenbergDecomposition<Eigen::MatrixXf>::_compute(
    Eigen::MatrixXf &, Eigen::HessenbergDecomposition<Eigen::MatrixXf>::CoeffVectorType &,
    Eigen::HessenbergDecomposition<Eigen::MatrixXf>::VectorType &);
extern template Eigen::RealSchur<Eigen::MatrixXf> &
Eigen::RealSchur<Eigen::MatrixXf>::compute(const Eigen::EigenBase<Eigen::MatrixXf> &, bool);
extern template Eigen::EigenSolver<Eigen::MatrixXf> &
Eigen::EigenSolver<Eigen::MatrixXf>::compute(const Eigen::EigenBase<Eigen::MatrixXf> &, bool);

// The symmetric solver.
extern template Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> &
Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf>::compute(const Eigen::EigenBase<Eigen::MatrixXf> &, int);

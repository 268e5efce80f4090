/*
 * Explicitly instantiates the float SelfAdjointEigenSolver's compute member in this translation
 * unit.
 */
#include "eigen_solvers.h"

template Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> &
Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf>::compute(const Eigen::EigenBase<Eigen::MatrixXf> &, int);

/*
 * Explicitly instantiates the float EigenSolver's compute member in this translation unit.
 */
#include "eigen_solvers.h"

template Eigen::EigenSolver<Eigen::MatrixXf> &
Eigen::EigenSolver<Eigen::MatrixXf>::compute(const Eigen::EigenBase<Eigen::MatrixXf> &, bool);

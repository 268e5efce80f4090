/*
 * Explicitly instantiates the float RealSchur's compute member in this translation unit.
 */
#include "eigen_solvers.h"

template Eigen::RealSchur<Eigen::MatrixXf> &
Eigen::RealSchur<Eigen::MatrixXf>::compute(const Eigen::EigenBase<Eigen::MatrixXf> &, bool);

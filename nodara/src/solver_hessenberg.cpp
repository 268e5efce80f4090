/*
 * Explicitly instantiates the float HessenbergDecomposition's internal _compute member in this
 * translation unit.
 */
#include "eigen_solvers.h"

template void Eigen::HessenbergDecomposition<Eigen::MatrixXf>::_compute(
    Eigen::MatrixXf &, Eigen::HessenbergDecomposition<Eigen::MatrixXf>::CoeffVectorType &,
    Eigen::HessenbergDecomposition<Eigen::MatrixXf>::VectorType &);

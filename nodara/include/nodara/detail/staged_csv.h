#pragma once
// Matrix files of a run that gives all its files their names together or none: the text of
// nodara::to_csv, staged under a temporary name. Not part of the library's interface.

#include "nodara/detail/whole_file.h"

#include <Eigen/Dense>
#include <string>

namespace nodara::detail {

/// Writes `matrix` as `nodara::to_csv` writes it, byte for byte, staged for `path` (see
/// `stage_whole_file`): `commit` then gives it its name. True when it was written whole, up to its
/// close; on false errno holds the reason.
bool stage_csv(const Eigen::MatrixXf &matrix, const std::string &path, StagedFile &staged);

} // namespace nodara::detail

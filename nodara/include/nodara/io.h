#pragma once
// Matrix files: the connectivity-matrix CSV text that the two plug-ins exchange, in-place cleaning
// of non-finite coefficients, and the sample matrix of the binary .eig reader.

#include <Eigen/Dense>
#include <eigen_extensions>
#include <string>

namespace nodara {

/// Writes `matrix` to `path` (created or replaced) as CSV text: one line per row, ", " between
/// coefficients, "\n" between rows and none after the last, each value as printf's "%g" at 6
/// significant digits in the classic locale ("nan" for either NaN sign, "inf", "-inf"). A matrix
/// without coefficients gives an empty file. O(rows * cols). The file is written whole or not at
/// all: under a temporary name in its folder, renamed over `path` once written and closed, so that
/// `path` never holds a cut file, and a write that fails leaves the earlier file as it was (a
/// device or a pipe is written in place; see nodara/detail/whole_file.h). Returns false when the
/// file cannot be created or fully written (the close included), errno then holding the reason of
/// the first step that failed.
bool to_csv(const Eigen::MatrixXf &matrix, const std::string &path);

/// Reads a CSV matrix file, numbers in the classic locale. Lines end in "\n" (a final one adds no
/// row); cells are split at ','. Each cell holds exactly one number as std::stof reads it: white
/// space before it is skipped, and after it only spaces, tabs and carriage returns (the "\r" of a
/// "\r\n" line end) may follow. The last cell of a line may be empty or blank after a comma (a trailing
/// comma). Every line must give as many values as the first. O(file size). A file that cannot be opened gives
/// 0 x 0 and a line on standard error; an empty file gives 0 x 0; a file of k empty lines k x 0. Throws
/// std::invalid_argument for a cell without a number (an empty or blank cell elsewhere than after the last
/// comma, a line that is only "\r") and for a cell with text after its number (a file separated by tabs,
/// blanks or ";"), both with the cell's line and its place on the line named, and for lines holding different numbers of values
/// (an empty line between rows included); std::out_of_range for a number outside the float range.
Eigen::MatrixXf from_csv(const std::string &path);

/// Sets every NaN, +inf and -inf coefficient of `matrix` to 0 in place; finite values and the shape
/// are unchanged. O(rows * cols).
void treatment(Eigen::MatrixXf &matrix);

/// The matrix stored in "cities_ratings.eig" in the current working directory; empty when the file
/// is missing or not a float .eig matrix. O(file size).
inline Eigen::MatrixXf sample_ratings() {
  Eigen::MatrixXf matrix;
  eigen_extensions::load("cities_ratings.eig", &matrix);
  return matrix;
}

} // namespace nodara

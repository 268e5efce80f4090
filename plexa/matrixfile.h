#pragma once
// A study's matrix files, read only when they are regular files: a FIFO in their place would block
// the dialog for good and a link to a device would be read without end.

#include <Eigen/Core>

#include <string>

/// Why the matrix file at `path` cannot be read, in words for the user ("is missing", "is a folder",
/// "is not a regular file", "cannot be read: <reason>"); empty when it is a regular file, after
/// following links, that opens for reading. Opens the file without blocking and closes it again.
/// O(1).
std::string matrixFileProblem(const std::string &path);

/// The matrix of the file at `path` as `nodara::from_csv` reads it, read from the very file that was
/// found regular, so that nothing put in its place meanwhile is read instead. A file that is not
/// readable as `matrixFileProblem` says gives 0 x 0 and a line on standard error, as a file that
/// cannot be opened does for the reader. Lets the reader's exceptions pass. O(file size).
Eigen::MatrixXf readMatrixFile(const std::string &path);

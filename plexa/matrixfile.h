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

/// Why the first line of the matrix file at `path` alone shows that the file does not fit a study
/// of `labels` node labels, in words for the user to follow the file's name ("holds 4 values on its
/// first line; the study has 3 node labels", "holds more than 3 values ...", "holds a first line
/// longer than 3 values can fill (256 bytes) ..."), the values counted by `nodara::from_csv` itself.
/// Empty when `labels` is 0, when the line holds `labels` values, for an empty file, a file that
/// `matrixFileProblem` refuses, and a first line whose cells the reader refuses (it says so when it
/// reads the file). The line, "\r" and blanks included, may take 64 bytes per label and 64 more
/// before its "\n": a longer one is refused however many values it holds, and no more of it is read
/// than that room and one byte, so that a line padded without end, or a file of one endless line, is
/// refused at once. O(labels).
std::string firstLineProblem(const std::string &path, std::size_t labels);

/// Why `matrix` is no matrix of a study of `labels` node labels (0: a study without labels), in
/// words for the user to follow the file's name ("holds a 2 x 3 matrix, which is not square",
/// "holds a 4 x 4 matrix; the study has 3 node labels"); empty when it is square and, with labels,
/// `labels` x `labels`. O(1).
std::string shapeProblem(const Eigen::MatrixXf &matrix, std::size_t labels);

#pragma once
// Internal: the library's diagnostic matrix and number printing.
//
// Every matrix the library prints uses the matrix library's default text format (coefficients
// right-aligned to the widest one, one blank between them, rows on separate lines). That printer
// formats each coefficient twice through a fresh string stream, which dominates the run time of the
// path measures on large matrices, so the common case is formatted here directly.

#include <Eigen/Core>
#include <ostream>

namespace nodara {
namespace detail {

/// Writes `m` to `os` exactly as `os << m` would print it with `os`'s current number settings
/// (nothing for an empty matrix, no final newline). O(rows x cols), constant extra memory.
void write_matrix_text(std::ostream &os, const Eigen::MatrixXf &m);

/// Writes `label`, then `value` as `std::cout << value` prints it, then "\n" to standard output, and
/// flushes: the text of `std::cout << label << value << std::endl`. O(1).
void print_number_line(const char *label, float value);

/// Writes `m` to standard output in the default text format followed by "\n", as one block, and
/// flushes once.
void print_matrix_line(const Eigen::MatrixXf &m);

} // namespace detail
} // namespace nodara

#pragma once
// Internal: the library's diagnostic matrix printing.
//
// Every matrix the library prints uses the matrix library's default text format (coefficients
// right-aligned to the widest one, one blank between them, rows on separate lines). That printer
// formats each coefficient twice through a fresh string stream, which dominates the run time of the
// path measures on large matrices, so the common case is formatted here directly.

#include <Eigen/Core>
#include <ostream>
#include <string>

namespace nodara {
namespace detail {

/// Appends `m` to `out` exactly as `os << m` would print it with `os`'s current number settings
/// (nothing for an empty matrix, no final newline). O(rows x cols).
void append_matrix_text(std::string &out, const Eigen::MatrixXf &m, const std::ostream &os);

/// Writes `m` to standard output in the default text format followed by "\n", as one block, and
/// flushes once.
void print_matrix_line(const Eigen::MatrixXf &m);

} // namespace detail
} // namespace nodara

#pragma once
// Spectral methods on weighted graphs: the graph Laplacian, two spectral distances between graphs,
// classical scaling of a distance matrix and a small-world graph generator.

#include <Eigen/Dense>

#include <cstdint>

namespace nodara {

/// Graph Laplacian of the weight matrix W, strength taken along rows.
/// normalized == false: D - W with D = diag(row sums), so L(i, i) = sum over j != i of W(i, j) and
/// L(i, j) = -W(i, j); W may have fewer rows than columns (the diagonal then has rows() entries).
/// normalized == true: I - D^(-1/2) W D^(-1/2) on the square W; as in D - W, self-loops cancel:
/// the diagonal of W counts neither in the degree nor in the product. Rows and columns of a node
/// of degree 0 stay 0; a negative degree gives NaN in its row and column.
/// Odd shapes: more rows than columns, or a non-square W with normalized set, give a 0 x 0
/// matrix. O(n^2).
Eigen::MatrixXf laplacian(const Eigen::MatrixXf &W, bool normalized);

namespace distances {

/// Euclidean distance between the eigenvalue spectra of A and B (self-adjoint solver, lower
/// triangles read). With k > 0 or k == -1 graphs of different sizes are compared: the shorter
/// spectrum is padded with zeros before both are sorted in descending order, so a graph against
/// itself plus isolated nodes is at distance 0; otherwise different shapes give NaN. A
/// non-square matrix or a failed decomposition gives NaN. The arguments are not changed. O(n^3).
float spectral_euclidean(Eigen::MatrixXf &A, Eigen::MatrixXf &B, int k);

/// sqrt(sum (a_i - b_i)^2 / min(sum a_i^2, sum b_i^2)) over the k largest eigenvalues a, b of
/// laplacian(A, false) and laplacian(B, false). NaN for different or non-square shapes, for k
/// outside 1 .. n (k == 0 is 0 / 0) and for a failed decomposition. The arguments are not
/// changed. O(n^3).
float spectral_k_euclidean(Eigen::MatrixXf &A, Eigen::MatrixXf &B, int k);

} // namespace distances

/// Classical scaling of the n x n distance matrix D into n x dimensions coordinates: the double
/// centred B = -1/2 J (D o D) J, J = I - ones / n, its largest eigenvalues in descending order and
/// coordinates V sqrt(max(lambda, 0)), so the embedding reproduces Euclidean distances. Prints a
/// newline, the eigenvalues of B (descending, one per line, as complex numbers) and two newlines
/// to standard output. dimensions above n is taken as n. A non-square D gives a 0 x 0 matrix and
/// prints nothing; a failed decomposition prints and returns NaN. O(n^3).
Eigen::MatrixXf mds(const Eigen::MatrixXf &D, unsigned dimensions);

/// Small-world graph: the ring lattice on n nodes, each joined to floor(k/2) neighbours on each
/// side, then every lattice edge (u, u + j), j = 1 .. floor(k/2), is rewired with probability p to
/// (u, w), w uniform among the nodes neither u nor joined to u. The n x n 0/1 result is symmetric,
/// has no self-loops and keeps the lattice's number of edges. k above n - 1 is taken as the largest
/// even value that fits; k < 2 gives no edges. Seeded from "/dev/urandom" (the standard library's
/// error when it cannot be opened). O(n^2 k) at worst, O(n^2) when p is small.
Eigen::MatrixXf watts_strogatz(unsigned n, unsigned k, float p);

/// The same with a given seed of the 32-bit Mersenne Twister, so that a graph can be repeated.
Eigen::MatrixXf watts_strogatz(unsigned n, unsigned k, float p, std::uint32_t seed);

} // namespace nodara

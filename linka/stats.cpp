#include "stats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace stats {

namespace {

/// Maps the whole pages of fresh storage in one call rather than one fault per page. Only a hint:
/// a kernel without the call leaves the pages to be faulted in as they are written.
void prefault(void *data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  if (end > begin)
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

} // namespace

Eigen::MatrixXf from_raw(const float *const *rows, unsigned nrows, unsigned ncols) {
  // Every coefficient is written below, so the storage starts uninitialised.
  Eigen::MatrixXf m(nrows, ncols);
  prefault(m.data(), m.size() * sizeof(float));
  // Rows are contiguous in the arrays but strided in the column-major result. A block of rows
  // that fills one cache line of each column is copied at a time: each array is then read as one
  // forward stream, and each column's line is written whole before the next block's.
  constexpr unsigned block = 16;
  float *out = m.data();
  for (unsigned i0 = 0; i0 < nrows; i0 += block) {
    const unsigned i1 = std::min(nrows, i0 + block);
    const unsigned next = std::min(nrows, i1 + block);
    for (unsigned j = 0; j < ncols; ++j) {
      // The arrays are scattered in memory: the next block's lines are asked for while this
      // block is copied, one line of each array per 16 values.
      if (j % 16 == 0)
        for (unsigned i = i1; i < next; ++i)
          __builtin_prefetch(rows[i] + j);
      float *column = out + static_cast<std::size_t>(j) * nrows;
      for (unsigned i = i0; i < i1; ++i)
        column[i] = rows[i][j];
    }
  }
  return m;
}

Eigen::VectorXf mean(const Eigen::MatrixXf &m) {
  Eigen::VectorXf result(m.cols());
  const float count = static_cast<float>(m.rows());
  for (Eigen::Index c = 0; c < m.cols(); ++c) {
    float sum = 0;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
      sum += m(r, c);
    result(c) = sum / count;
  }
  return result;
}

Eigen::VectorXf stddev(const Eigen::MatrixXf &m) {
  const Eigen::VectorXf mu = mean(m);
  const float divisor = static_cast<float>(static_cast<long long>(m.rows()) - 1);
  Eigen::VectorXf result(m.cols());
  for (Eigen::Index c = 0; c < m.cols(); ++c) {
    float sum = 0;
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
      const float d = m(r, c) - mu(c);
      sum += d * d;
    }
    result(c) = std::sqrt(sum / divisor);
  }
  return result;
}

Eigen::MatrixXf cov(const Eigen::MatrixXf &m) {
  const Eigen::Index n = m.rows(), count = m.cols();
  if (count < 2) // means or the N - 1 divisor undefined
    return Eigen::MatrixXf::Constant(n, n, std::numeric_limits<float>::quiet_NaN());
  Eigen::MatrixXf x = m.transpose();
  for (Eigen::Index c = 0; c < n; ++c)
    x.col(c).array() -= x.col(c).sum() / static_cast<float>(count);
  return (x.transpose() * x) / static_cast<float>(count - 1);
}

Eigen::MatrixXf corr(const Eigen::MatrixXf &m) {
  const Eigen::Index n = m.rows(), count = m.cols();
  if (count == 0) // no observation to form a mean from
    return Eigen::MatrixXf::Constant(n, n, std::numeric_limits<float>::quiet_NaN());
  const float nf = static_cast<float>(count);

  // Row-wise centred values and spreads; each pair below uses exactly these per-row quantities,
  // so computing them once changes nothing but the cost.
  Eigen::MatrixXf centred(count, n); // one column per row of m, contiguous
  Eigen::VectorXf spread(n);
  for (Eigen::Index r = 0; r < n; ++r) {
    float sum = 0;
    for (Eigen::Index k = 0; k < count; ++k)
      sum += m(r, k);
    const float mu = sum / nf;
    float sum_c = 0, sum_sq = 0;
    for (Eigen::Index k = 0; k < count; ++k) {
      const float d = m(r, k) - mu;
      centred(k, r) = d;
      sum_c += d;
      sum_sq += d * d;
    }
    const float mean_c = sum_c / nf;
    spread(r) = std::sqrt(sum_sq / nf - mean_c * mean_c);
  }
  Eigen::MatrixXf result(n, n);
  for (Eigen::Index j = 0; j < n; ++j) {
    const float *x = centred.col(j).data();
    for (Eigen::Index i = 0; i < n; ++i) {
      const float *y = centred.col(i).data();
      float num = 0;
      for (Eigen::Index k = 0; k < count; ++k)
        num += x[k] * y[k];
      result(j, i) = num / ((nf * spread(j)) * spread(i));
    }
  }
  return result;
}

Eigen::MatrixXf partial_corr(const Eigen::MatrixXf &m) {
  const Eigen::Index n = m.rows();
  if (n == 0)
    return Eigen::MatrixXf(0, 0);
  const Eigen::MatrixXf p = corr(m).inverse();
  Eigen::MatrixXf result(n, n);
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = 0; i < n; ++i)
      result(i, j) = -p(i, j) / std::sqrt(p(i, i) * p(j, j));
  return result;
}

} // namespace stats

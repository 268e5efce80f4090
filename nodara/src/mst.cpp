#include "nodara/mst.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace nodara {

namespace {

// Vertex sets of the growing tree. Which edges join the tree depends only on which vertices are
// connected when an edge comes up, not on how the sets are kept.
class Components {
public:
  explicit Components(std::uint32_t vertices) : parent_(vertices), size_(vertices, 1) {
    std::iota(parent_.begin(), parent_.end(), 0u);
  }

  // Joins the sets of a and b; false when they were one set already.
  bool join(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b)
      return false;
    if (size_[a] < size_[b])
      std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
    return true;
  }

private:
  std::uint32_t find(std::uint32_t v) {
    while (parent_[v] != v) {
      parent_[v] = parent_[parent_[v]];
      v = parent_[v];
    }
    return v;
  }

  std::vector<std::uint32_t> parent_, size_;
};

// An edge of the pair list: its weight and the pair's place in row-major order, row * c + column.
template <typename Place> struct Edge {
  float weight;
  Place place;
};

// Kruskal's queue order: weights alone, through std::greater, the lightest on top.
struct Heavier {
  template <typename Record> bool operator()(const Record &a, const Record &b) const {
    return std::greater<float>()(a.weight, b.weight);
  }
};

// The same comparison for std::pop_heap on a heap too large for the cache. pop_heap walks a hole
// from the root down to a leaf, comparing the right child a with the left child of each node on
// the way, and every step waits for the two records from memory; meanwhile this asks for the 16
// records three levels below a and its sibling, among which the walk goes on three steps later.
// Where a is no record of the heap (the pop's last climb compares a parent with a value of its
// own), the request is wasted or left out; the answer is Heavier's either way.
template <typename Record> struct HeavierFetchingAhead {
  const Record *first;
  std::size_t size;

  bool operator()(const Record &a, const Record &b) const {
    const std::size_t right =
        (reinterpret_cast<std::uintptr_t>(&a) - reinterpret_cast<std::uintptr_t>(first)) / sizeof(Record);
    if (right != 0 && size > 15 && right <= (size - 15) / 8) {
      const Record *below = first + (8 * right - 1);
      __builtin_prefetch(below);
      __builtin_prefetch(below + 8);
      __builtin_prefetch(below + 15);
    }
    return Heavier()(a, b);
  }
};

// Room for the queue's records; a large queue on 2 MiB boundaries and, where the system offers
// them, in huge pages: its pops reach all over it, and in small pages most of their deep steps
// would also miss the address translation cache.
template <typename Record> class HeapStorage {
public:
  explicit HeapStorage(std::size_t count) {
    if (count > (std::numeric_limits<std::size_t>::max() - huge_page) / sizeof(Record))
      throw std::bad_alloc();
    bytes_ = count * sizeof(Record);
    alignment_ = bytes_ < huge_page ? alignof(Record) : huge_page;
    bytes_ = (bytes_ + alignment_ - 1) / alignment_ * alignment_;
    data_ = static_cast<Record *>(::operator new(bytes_, std::align_val_t(alignment_)));
#ifdef MADV_HUGEPAGE
    if (alignment_ == huge_page)
      madvise(data_, bytes_, MADV_HUGEPAGE); // only advice: small pages do as well, if slower
#endif
  }
  HeapStorage(const HeapStorage &) = delete;
  HeapStorage &operator=(const HeapStorage &) = delete;
  ~HeapStorage() { ::operator delete(data_, bytes_, std::align_val_t(alignment_)); }

  Record *data() const { return data_; }

private:
  static constexpr std::size_t huge_page = std::size_t(1) << 21;
  std::size_t bytes_, alignment_;
  Record *data_;
};

// At least the weight of the heaviest edge of a minimum spanning tree over the edges (i, j), i < r,
// j < c, of weight weigh(M(i, j)), r being M's row count: that of the heaviest edge of the tree
// that Prim's algorithm grows over the max(r, c) vertices, taking each vertex v in by its lightest
// edge (v, u) from a vertex u of the tree, by (u, v) where v is no row or u no column. No spanning
// tree's heaviest edge is lighter than a minimum spanning tree's, and for a symmetric M this tree
// is one. O(max(r, c)^2), reading M down its columns but for the rows beyond c.
template <typename Weigh> float heaviest_edge_bound(const Eigen::MatrixXf &M, std::uint32_t c, Weigh weigh) {
  const auto r = static_cast<std::uint32_t>(M.rows());
  const std::uint32_t vertices = std::max(r, c);
  constexpr float none = std::numeric_limits<float>::infinity();
  // Each vertex outside the tree, with its lightest edge to the tree so far.
  std::vector<std::uint32_t> outside(vertices - 1);
  std::iota(outside.begin(), outside.end(), 1u);
  std::vector<float> nearest(vertices, none);
  float heaviest = -none;
  for (std::uint32_t u = 0; !outside.empty();) {
    const float *column = u < c ? M.data() + static_cast<std::size_t>(u) * r : nullptr;
    std::size_t next = 0;
    float lightest = none;
    for (std::size_t k = 0; k < outside.size(); ++k) {
      const std::uint32_t v = outside[k];
      float &d = nearest[v];
      if (column && v < r)
        d = std::min(d, weigh(column[v]));
      else if (u < r && v < c)
        d = std::min(d, weigh(M(u, v)));
      if (k == 0 || d < lightest) {
        lightest = d;
        next = k;
      }
    }
    u = outside[next];
    heaviest = std::max(heaviest, lightest);
    outside[next] = outside.back();
    outside.pop_back();
  }
  return heaviest;
}

// Kruskal's order over one edge per ordered pair (i, j), i < r, j < c, of weight weigh(M(i, j)), r
// being M's row count (the weights hold no NaN), calling accept(i, j, weight) for each tree edge.
// Its queue is a binary heap that std::push_heap fills one edge at a time in row-major order and
// std::pop_heap empties, comparing weights alone with std::greater: what std::priority_queue does
// for a Kruskal over a graph that holds these edges in that order. So the pops come in the same
// order, ties included, and the same edges join the tree.
//
// Except that every edge heavier than heaviest_edge_bound() goes into the queue as +infinity,
// which cheapens their pushes and pops but changes none of the pops made, those before the tree
// is complete, all of edges no heavier than its heaviest. Heap order never puts a light edge
// below a heavy one. A comparison of a light edge with a heavy one comes out the same either way,
// and one of two heavy edges only decides which of them goes where: push_heap lifts a new heavy
// edge among heavy ones only, a new light one past every heavy parent and then among light ones;
// pop_heap walks the hole down the lighter children, into heavy edges only once both children are
// heavy, and lifts the former last edge back up that walk, a heavy one among heavy ones only, a
// light one past every heavy edge and then among light ones. So the light edges take the same
// places in both queues at every step. heaviest_edge_bound() takes O(max(r, c)^2), and is left
// out where that is well beyond r c.
template <typename Place, typename Weigh, typename Accept>
void kruskal(const Eigen::MatrixXf &M, std::uint32_t c, Weigh weigh, Accept accept) {
  const auto r = static_cast<std::uint32_t>(M.rows());
  using Record = Edge<Place>;
  const std::size_t count = static_cast<std::size_t>(r) * c;
  if (count == 0)
    return;
  const std::uint32_t vertices = std::max(r, c);
  const float heaviest =
      static_cast<std::uint64_t>(vertices) * vertices <= 4 * static_cast<std::uint64_t>(count)
          ? heaviest_edge_bound(M, c, weigh)
          : std::numeric_limits<float>::infinity();
  constexpr float heavy = std::numeric_limits<float>::infinity();
  HeapStorage<Record> storage(count);
  Record *const heap = storage.data();
  std::size_t size = 0;
  // Rows a block at a time, read down the columns of the column-major matrix, a cache line of each
  // column while the next columns' lines are on their way.
  constexpr std::uint32_t block = 16, ahead = 8;
  std::vector<float> rows(static_cast<std::size_t>(block) * c);
  for (std::uint32_t i0 = 0; i0 < r; i0 += block) {
    const std::uint32_t height = std::min(block, r - i0);
    for (std::uint32_t j = 0; j < c; ++j) {
      const float *column = M.data() + static_cast<std::size_t>(j) * r + i0;
      if (j + ahead < c)
        __builtin_prefetch(column + static_cast<std::size_t>(ahead) * r);
      for (std::uint32_t k = 0; k < height; ++k) {
        const float weight = weigh(column[k]);
        rows[static_cast<std::size_t>(k) * c + j] = weight > heaviest ? heavy : weight;
      }
    }
    for (std::uint32_t k = 0; k < height; ++k)
      for (std::uint32_t j = 0; j < c; ++j) {
        new (heap + size) Record{rows[static_cast<std::size_t>(k) * c + j], static_cast<Place>(size)};
        std::push_heap(heap, heap + ++size, Heavier());
      }
  }

  // A column index at or beyond r is a vertex of its own. Once the tree spans every vertex, no
  // later edge can join it. A heap that the cache holds gains nothing from fetching ahead.
  Components components(vertices);
  const bool fetch_ahead = count * sizeof(Record) > (std::size_t(1) << 20);
  for (std::uint32_t tree = 0; tree + 1 < vertices && size != 0;) {
    if (fetch_ahead)
      std::pop_heap(heap, heap + size, HeavierFetchingAhead<Record>{heap, size});
    else
      std::pop_heap(heap, heap + size, Heavier());
    const Record e = heap[--size];
    const auto s = static_cast<std::uint32_t>(e.place / c), t = static_cast<std::uint32_t>(e.place % c);
    if (components.join(s, t)) {
      accept(s, t, e.weight);
      ++tree;
    }
  }
}

} // namespace

Eigen::MatrixXf distance_matrix(const Eigen::MatrixXf &X) {
  const Eigen::MatrixXf G = X * X.transpose();
  const Eigen::Index n = G.rows();
  const Eigen::MatrixXf R = G.diagonal().replicate(1, n);
  const Eigen::MatrixXf D = R + (R.transpose() - 2.0f * G);
  return D.array().max(0.0f).sqrt().matrix();
}

namespace mst {

std::pair<Eigen::MatrixXf, Eigen::MatrixXi> minimum_spanning_tree(const Eigen::MatrixXf &W, bool use_distance,
                                                                  bool invert) {
  const std::uint32_t r = static_cast<std::uint32_t>(W.rows());
  const std::uint32_t c = static_cast<std::uint32_t>(W.cols());
  Eigen::MatrixXf weights = Eigen::MatrixXf::Zero(r, c);
  Eigen::MatrixXi links = Eigen::MatrixXi::Zero(r, c);
  if (r == 0)
    return {std::move(weights), std::move(links)};
  // The distance matrix is r x r, so the edge list could not read its columns beyond r.
  if (use_distance && c > r)
    return {Eigen::MatrixXf(), Eigen::MatrixXi()};

  // NaN would break the ordering Kruskal relies on; it means "no connection", and so does -0,
  // whose inverse -inf would make it the shortest edge of all.
  const Eigen::MatrixXf D = use_distance ? distance_matrix(W) : Eigen::MatrixXf();
  const Eigen::MatrixXf &M = use_distance ? D : W;
  const auto connection = [](float v) { return std::isnan(v) || v == 0.0f ? 0.0f : v; };
  const auto weigh = [&](float v) { return invert ? 1.0f / connection(v) : connection(v); };
  // NaN and infinite weights become 0, as treatment() would make them: every other entry is 0.
  const auto accept = [&](std::uint32_t s, std::uint32_t t, float weight) {
    const float value = (invert && !use_distance) ? connection(M(s, t)) : weight;
    weights(s, t) = std::isfinite(value) ? value : 0.0f;
    links(s, t) = 1;
  };
  if (static_cast<std::uint64_t>(r) * c <= std::numeric_limits<std::uint32_t>::max())
    kruskal<std::uint32_t>(M, c, weigh, accept);
  else
    kruskal<std::uint64_t>(M, c, weigh, accept);
  return {std::move(weights), std::move(links)};
}

Eigen::MatrixXi links(const Eigen::MatrixXf &T) {
  const Eigen::Index count = (T.array() != 0.0f).count();
  Eigen::MatrixXi result(count, 2);
  Eigen::Index k = 0;
  for (Eigen::Index i = 0; i < T.rows(); ++i)
    for (Eigen::Index j = 0; j < T.cols(); ++j)
      if (T(i, j) != 0.0f) {
        result(k, 0) = static_cast<int>(i);
        result(k, 1) = static_cast<int>(j);
        ++k;
      }
  return result;
}

Eigen::ArrayXf weights(const Eigen::MatrixXf &T) {
  const Eigen::Index count = (T.array() != 0.0f).count();
  Eigen::ArrayXf result(count);
  Eigen::Index k = 0;
  for (Eigen::Index i = 0; i < T.rows(); ++i)
    for (Eigen::Index j = 0; j < T.cols(); ++j)
      if (T(i, j) != 0.0f)
        result(k++) = T(i, j);
  return result;
}

} // namespace mst
} // namespace nodara

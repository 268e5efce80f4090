#include "nodara/mst.h"

#include "nodara/io.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/kruskal_min_spanning_tree.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace nodara {

namespace {

using TreeGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, float>, boost::no_property, boost::vecS>;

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
    return {weights, links};
  // The distance matrix is r x r, so the edge list could not read its columns beyond r.
  if (use_distance && c > r)
    return {Eigen::MatrixXf(), Eigen::MatrixXi()};

  // NaN would break the ordering Kruskal relies on; it means "no connection", and so does -0,
  // whose inverse -inf would make it the shortest edge of all.
  Eigen::MatrixXf M = use_distance ? distance_matrix(W) : W;
  M = M.unaryExpr([](float v) { return std::isnan(v) || v == 0.0f ? 0.0f : v; });
  const Eigen::MatrixXf Mc = M;
  if (invert)
    for (std::uint32_t j = 0; j < c; ++j)
      for (std::uint32_t i = 0; i < r; ++i)
        M(i, j) = 1.0f / M(i, j);

  // Every ordered pair is an edge of its own; a column index beyond r adds the missing vertices.
  TreeGraph g(std::max(r, c));
  g.m_edges.reserve(static_cast<std::size_t>(r) * c);
  for (std::uint32_t v = 0; v < std::max(r, c); ++v)
    g.m_vertices[v].m_out_edges.reserve(static_cast<std::size_t>(r) + c);
  for (std::uint32_t i = 0; i < r; ++i)
    for (std::uint32_t j = 0; j < c; ++j)
      boost::add_edge(i, j, M(i, j), g);

  std::vector<TreeGraph::edge_descriptor> tree;
  tree.reserve(boost::num_vertices(g));
  boost::kruskal_minimum_spanning_tree(g, std::back_inserter(tree));

  const auto edge_weight = boost::get(boost::edge_weight, g);
  for (const auto &e : tree) {
    const auto s = boost::source(e, g), t = boost::target(e, g);
    weights(s, t) = (invert && !use_distance) ? Mc(s, t) : boost::get(edge_weight, e);
    links(s, t) = 1;
  }
  treatment(weights);
  return {weights, links};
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

#include "driver.h"

#include "nodara/io.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace driver {

Eigen::MatrixXf read_matrix(const std::string &path) {
  if (!std::ifstream(path))
    throw usage_error("cannot read " + path);
  try {
    return nodara::from_csv(path);
  } catch (const std::exception &e) {
    throw usage_error(path + " is not a matrix file (" + e.what() + ")");
  }
}

bool parse_flag(const std::string &text, const char *what) {
  if (text == "0" || text == "1")
    return text == "1";
  throw usage_error(std::string(what) + " must be 0 or 1, not '" + text + "'");
}

unsigned long parse_count(const std::string &text, const char *what) {
  return parse_whole<unsigned long>(text, what);
}

float parse_number(const std::string &text, const char *what) {
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw usage_error(std::string(what) + " must be a number, not '" + text + "'");
  return value;
}

void write_matrix(const Eigen::MatrixXf &m, const std::string &path) {
  if (!nodara::to_csv(m, path))
    throw usage_error("cannot write " + path);
}

void write_int_matrix(const Eigen::MatrixXi &m, const std::string &path) {
  write_matrix(Eigen::MatrixXf(m.cast<float>()), path);
}

void write_column(const Eigen::ArrayXf &a, const std::string &path) {
  write_matrix(Eigen::MatrixXf(a.matrix()), path);
}

void write_scalar(float value, const std::string &path) {
  write_matrix(Eigen::MatrixXf(Eigen::MatrixXf::Constant(1, 1, value)), path);
}

std::string tagged_path(const std::string &path, const std::string &tag) {
  std::filesystem::path p(path);
  return p.replace_filename(p.stem().string() + "." + tag + p.extension().string()).string();
}

} // namespace driver

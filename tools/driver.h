#pragma once
// The nodara driver: `nodara FUNCTION INPUT.csv OUTPUT.csv [ARGS...]` runs one library function on
// a matrix file and writes its result as a matrix file. Each verbs_*.cpp contributes one table of
// functions, listed in main.cpp.

#include <Eigen/Core>

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

namespace driver {

using Args = std::vector<std::string>;

/// One function of the driver. `run` gets the arguments after the function name, exactly
/// `arg_names.size()` of them, and reports bad input by throwing `usage_error`.
struct Verb {
  const char *name;
  std::vector<const char *> arg_names; // shown in the help, e.g. {"INPUT.csv", "OUTPUT.csv", "INVERT"}
  const char *summary;
  void (*run)(const Args &args);
};

/// Bad arguments or unreadable input: the driver prints the message and exits with status 2.
struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The matrix of a matrix CSV file; throws `usage_error` when it cannot be opened or parsed.
Eigen::MatrixXf read_matrix(const std::string &path);

/// "0" or "1" as a flag; throws `usage_error` naming `what` otherwise.
bool parse_flag(const std::string &text, const char *what);
/// A whole decimal number of type T read completely (a sign only where T is signed); throws
/// `usage_error` naming `what` otherwise, also when the number does not fit T.
template <class T> T parse_whole(const std::string &text, const char *what) {
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw usage_error(std::string(what) + " must be a whole number, not '" + text + "'");
  return value;
}
/// A whole decimal number (no sign, no trailing characters); throws `usage_error` otherwise.
unsigned long parse_count(const std::string &text, const char *what);
/// A decimal number read completely; throws `usage_error` otherwise.
float parse_number(const std::string &text, const char *what);

/// Writers of the result to `path`; throw `usage_error` when the file cannot be written.
void write_matrix(const Eigen::MatrixXf &m, const std::string &path);
/// An integer matrix, written as floats.
void write_int_matrix(const Eigen::MatrixXi &m, const std::string &path);
/// A per-node result as an n x 1 column.
void write_column(const Eigen::ArrayXf &a, const std::string &path);
/// A scalar result as a 1 x 1 matrix.
void write_scalar(float value, const std::string &path);

/// `path` with `tag` put before its extension: ("out/tree.csv", "links") gives "out/tree.links.csv".
std::string tagged_path(const std::string &path, const std::string &tag);

const std::vector<Verb> &measure_verbs();
const std::vector<Verb> &spectral_verbs();

} // namespace driver

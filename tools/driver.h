#pragma once
// The nodara driver: `nodara FUNCTION INPUT.csv OUTPUT.csv [ARGS...]` runs one library function on
// a matrix file and writes its result as a matrix file. Each verbs_*.cpp contributes one table of
// functions, listed in main.cpp.

#include <Eigen/Core>

#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace driver {

using Args = std::vector<std::string>;

/// One function of the driver. `run` gets the arguments after the function name, all of
/// `arg_names` but possibly the last `optional_args` of them, and reports bad input by throwing
/// `usage_error`.
struct Verb {
  const char *name;
  std::vector<const char *> arg_names; // shown in the help, e.g. {"INPUT.csv", "OUTPUT.csv", "INVERT"}
  const char *summary;
  void (*run)(const Args &args);
  std::size_t optional_args = 0;
};

/// Bad arguments, input that cannot be read or that the function has no answer for, or a result
/// that does not fit in memory: the driver prints the message and exits with status 2.
struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Throws `usage_error` unless `path` opens for reading and is not a folder.
void check_before_reading(const std::string &path);
/// Throws `usage_error` when `path`, a regular file, cannot be read to its end: the library's
/// readers take a read error for the end of the file. Other files (pipes, devices) cannot be read a
/// second time and are not checked.
void check_after_reading(const std::string &path);

/// The result of `read()`, a library reader of the file `path`, between the two checks above; an
/// error of `read` is reported only when the file itself could be read. Throws `usage_error`, also
/// when there is not enough memory to hold what the file holds.
template <class Read> auto read_checked(const std::string &path, Read read) -> decltype(read()) {
  check_before_reading(path);
  decltype(read()) result{};
  std::exception_ptr failure;
  try {
    result = read();
  } catch (const std::bad_alloc &) {
    failure = std::make_exception_ptr(usage_error("not enough memory to hold what " + path + " holds"));
  } catch (...) {
    failure = std::current_exception();
  }
  check_after_reading(path);
  if (failure)
    std::rethrow_exception(failure);
  return result;
}

/// The matrix of a matrix CSV file; throws `usage_error` when it cannot be opened, read or parsed.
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

/// The name of the function being run, which the notes of the writers begin with.
void set_function_name(const std::string &name);

/// Why a result holds NaN, asked only when it does: "" when the cause is not known.
using NanCause = std::function<std::string()>;

/// Writers of the result to `path`; throw `usage_error` when the file cannot be written. A result
/// that holds NaN is written as it is, and then one line on standard error says how many of its
/// values are NaN and, when `cause` tells, why.
void write_matrix(const Eigen::MatrixXf &m, const std::string &path, const NanCause &cause = {});
/// An integer matrix, written as floats.
void write_int_matrix(const Eigen::MatrixXi &m, const std::string &path);
/// A per-node result as an n x 1 column.
void write_column(const Eigen::ArrayXf &a, const std::string &path, const NanCause &cause = {});
/// A scalar result as a 1 x 1 matrix.
void write_scalar(float value, const std::string &path, const NanCause &cause = {});
/// A text result as one line.
void write_text(const std::string &text, const std::string &path);
/// Several results of one function, each matrix to its path, given their names together or not at
/// all: a path that cannot be written leaves every earlier file of these paths as it was.
void write_matrices(const std::vector<std::pair<Eigen::MatrixXf, std::string>> &results);

/// The causes of NaN that a function's input `m` may hold, in this order: "NaN in the input",
/// "an infinity in the input", else "". O(rows x cols).
std::string nan_in_input(const Eigen::MatrixXf &m);

/// "3 x 4" for a matrix of 3 rows and 4 columns.
std::string shape_text(const Eigen::MatrixXf &m);

/// Refusals of an input that a function has no answer for, named `what` in the message (the
/// function, or the function with the argument that asks for the shape). Rows and columns are
/// counted from 1, as the matrix reader counts lines and cells.
/// Throws `usage_error` unless `m`, read from `path`, is square ("in.csv holds a 3 x 4 matrix;
/// clustering_coeff needs a square one"). A 0 x 0 matrix is square. O(1).
void require_square(const Eigen::MatrixXf &m, const std::string &path, const std::string &what);
/// Throws `usage_error` naming the first negative strength of the square `W` on or above its
/// diagonal, in row-major order, that gives a negative edge length (1 / strength): a path through
/// it can be made as short as one likes, so there are no shortest paths. -0 (no connection, as 0)
/// and -inf (length -0) are no such strength. O(n^2).
[[noreturn]] void refuse_negative_strength(const Eigen::MatrixXf &W, const std::string &path,
                                           const char *what);

/// The memory the machine has available now (MemAvailable of /proc/meminfo, else the free
/// physical pages), in bytes; 0 when neither can be read. O(1).
double available_memory();
/// Throws `usage_error` when computing a `rows` x `cols` float matrix (`what`, named so in the
/// message) takes `copies` times its size and that is more than half of `available_memory()`.
/// Allocations that large do not fail where the system overcommits memory: they grow until it
/// stops some process, so they are refused before they start. Nothing is checked when the
/// available memory is unknown. O(1).
void check_memory_for(std::uint64_t rows, std::uint64_t cols, double copies, const char *what = "result");

/// "160 GB" for 1.6e11: a byte count at three significant digits in decimal units.
std::string size_text(double bytes);

/// `path` with `tag` put before its extension: ("out/tree.csv", "links") gives "out/tree.links.csv".
std::string tagged_path(const std::string &path, const std::string &tag);

const std::vector<Verb> &measure_verbs();
const std::vector<Verb> &spectral_verbs();
const std::vector<Verb> &library_verbs();

} // namespace driver

// Driver functions of the library itself: its sample matrix and its version text.
#include "driver.h"

#include "nodara/io.h"
#include "nodara/version.h"

namespace driver {

namespace {
// The file that `nodara::sample_ratings` reads, in the current working directory.
const std::string sample_file = "cities_ratings.eig";
} // namespace

const std::vector<Verb> &library_verbs() {
  static const std::vector<Verb> verbs = {
      {"sample_ratings",
       {"OUTPUT.csv"},
       "the matrix of the file cities_ratings.eig in the current folder",
       [](const Args &a) {
         const Eigen::MatrixXf m = read_checked(sample_file, [] {
           Eigen::MatrixXf sample = nodara::sample_ratings();
           // An empty result is also what a rejected file gives; only a valid header tells them apart.
           if (sample.size() == 0 && !eigen_extensions::load(sample_file, &sample))
             throw usage_error(sample_file + " is not a float .eig matrix file");
           return sample;
         });
         write_matrix(m, a[0], [&m] { return nan_in_input(m); });
       }},
      {"get_full_version",
       {"OUTPUT.txt"},
       "the library's version text, as one line",
       [](const Args &a) { write_text(nodara::get_full_version(), a[0]); }},
  };
  return verbs;
}

} // namespace driver

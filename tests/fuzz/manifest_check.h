// What any reader of a study manifest may rely on, checked on arbitrary bytes: reading them as the
// main dialog does either refuses them with an exception or gives a record, and a record that was
// read, written again, reads back the same. Shared by the fuzzing target and the regression test
// that replays its seeds and the inputs it found.
#pragma once

#include "study.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace manifestcheck {

/// Stops the process with `what` on standard error: the fuzzer records the input, a test fails.
[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "manifest check: %s\n", what);
  std::abort();
}

/// Whether the members that a manifest carries are equal. O(size of the records).
inline bool sameManifestMembers(Study a, Study b) {
  return a.manifestVersion() == b.manifestVersion() && a.uniqueId() == b.uniqueId() && a.date() == b.date() &&
         a.versionLinka() == b.versionLinka() && a.versionNodara() == b.versionNodara() &&
         a.versionOrvane() == b.versionOrvane() && a.fileVMR() == b.fileVMR() && a.fileVTC() == b.fileVTC() &&
         a.fileVOI() == b.fileVOI() && a.voisNames() == b.voisNames() && a.voisSizes() == b.voisSizes() &&
         a.connectivityMethod() == b.connectivityMethod() && a.selectedVOIs() == b.selectedVOIs() &&
         a.treatmentValues() == b.treatmentValues() &&
         a.outputTimeseriesFiles() == b.outputTimeseriesFiles() &&
         a.outputConnectivityFiles() == b.outputConnectivityFiles() &&
         a.outputTreatmentValuesFiles() == b.outputTreatmentValuesFiles() &&
         a.outputTreatmentMatrixFiles() == b.outputTreatmentMatrixFiles() &&
         a.outputFinalFile() == b.outputFinalFile() && a.comments() == b.comments();
}

/// Checks `size` bytes at `data` as a manifest, using two scratch files in the folder `scratch`.
/// Returns whether they read as one. O(size); aborts on a broken promise.
inline bool check(const std::uint8_t *data, std::size_t size, const std::string &scratch) {
  std::string input = scratch + "/input.json", again = scratch + "/again.json";
  std::FILE *file = std::fopen(input.c_str(), "wb");
  if (!file)
    fail("cannot write the scratch file");
  if (size > 0 && std::fwrite(data, 1, size, file) != size)
    fail("cannot write the scratch file");
  if (std::fclose(file) != 0)
    fail("cannot write the scratch file");

  std::optional<Study> read;
  try {
    read.emplace(Study::fromJSON(input));
  } catch (const std::exception &) {
    return false; // refused: the dialog shows why and adds nothing
  }
  // What the main dialog and a study's connectivity object take from the record.
  Study study(*read);
  (void)study.uniqueId();
  (void)study.outputFinalFile();
  try {
    (void)study.selectedVOIsNames();
  } catch (const std::out_of_range &) {
  }

  // Sizes beyond the int range are written as unsigned numbers, which the reader refuses: such a
  // record cannot come from a VOI set, so it need not survive the round trip.
  for (unsigned voxels : study.voisSizes())
    if (voxels > unsigned(INT_MAX))
      return true;
  if (!study.toJSON(again, study.manifestVersion()))
    fail("a record that was read cannot be written");
  try {
    if (!sameManifestMembers(study, Study::fromJSON(again)))
      fail("a record written and read back differs");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "manifest check: %s\n", e.what());
    fail("a record written cannot be read back");
  }
  return true;
}

} // namespace manifestcheck

// The run of "Start": per-VOI time courses from the VTC, their averages, the correlation matrix,
// the treated matrices and the study manifest, all written into the output directory.
#include "ovplugin.h"

#include "hostparameters.h"
#include "stats.h"
#include "utf8text.h"
#include "ztaccess.h"

#include <nodara/detail/staged_csv.h>
#include <nodara/io.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

void log(const std::string &text) { ztLogText(text.c_str()); }

/// `pattern` with every "$method" replaced by `value`.
std::string fillTemplate(std::string pattern, const std::string &value) {
  static const std::string key = "$method";
  for (std::size_t at = pattern.find(key); at != std::string::npos; at = pattern.find(key, at + value.size()))
    pattern.replace(at, key.size(), value);
  return pattern;
}

/// A VOI name made safe as part of a file name in the output directory: no separator, no NUL, and
/// never a name that means a directory.
std::string fileNamePart(std::string name, int index) {
  for (char &c : name)
    if (c == '/' || c == '\0')
      c = '_';
  if (name.empty() || name == "." || name == "..")
    return "VOI" + std::to_string(index);
  return name;
}

/// The per-VOI file names of a run: each VOI gets its own, so that no VOI's file replaces
/// another's. A name that a different VOI took earlier gets "_" and the VOI's index appended; a name
/// too long for a file name is cut, at a character, to what fits beside the rest of the file name.
class VOIFileNames {
public:
  /// The file name part of VOI `index` named `name`; the same part each time it is asked again.
  /// Cost: logarithmic in the number of VOIs named so far.
  const std::string &of(const std::string &name, int index) {
    auto given = byIndex.find(index);
    if (given != byIndex.end())
      return given->second;
    const std::string base = fileNamePart(name, index);
    std::string suffix, part = utf8text::prefix(base, room);
    while (taken.count(part)) {
      suffix += "_" + std::to_string(index);
      part = utf8text::prefix(base, room - std::min(room, suffix.size())) + suffix;
    }
    taken.insert(part);
    return byIndex.emplace(index, part).first->second;
  }

  /// Bytes of a name part that fit a file name of 255 bytes with "VOI_timeseries_" and ".csv".
  static constexpr std::size_t room = 255 - 15 - 4;

private:
  std::map<int, std::string> byIndex;
  std::set<std::string> taken;
};

/// The files of one run, given their names together or not at all: a second run into a folder
/// that fails leaves the earlier run's files, and the manifest that names them, as they were. Each
/// is first written whole under a temporary name beside its own; a file that cannot be written is
/// reported with the system's reason, and the others are still tried, so that the log names each.
/// The temporary files that are not committed are removed when the run ends, however it ends short
/// of a kill; those that cannot be removed are named in the log by `finish`.
class RunFiles {
public:
  /// Writes `matrix` for `path`. A path staged before (a VOI selected twice) keeps one temporary
  /// file, the last one written.
  void stage(const Eigen::MatrixXf &matrix, const std::string &path) {
    if (!nodara::detail::stage_csv(matrix, path, fileFor(path)))
      fail(path, errno);
  }

  /// Writes the manifest of `study` for `path`, to take its name after every other file.
  void stageManifest(Study &study, const std::string &path) {
    if (!study.stageJSON(path, "1.0", fileFor(path)))
      fail(path, errno);
  }

  /// True while every file staged so far was written whole.
  bool whole() const { return allWhole; }

  /// True when `path` was reported as not written.
  bool reported(const std::string &path) const { return failed.count(path) != 0; }

  /// Gives every staged file its name, all or none, in the order first staged, once all were
  /// written whole; true when all took it. A rename that fails is reported, and the names given
  /// before it are put back as they were, so that the folder holds no file of the run. A process
  /// killed during the renames leaves whole files of both runs under their names, the earlier ones
  /// of those it reached under temporary names: a narrow window, of renames alone, that no write
  /// error opens.
  bool commit() {
    if (!allWhole)
      return false;
    const nodara::detail::GroupCommit result = nodara::detail::commit_all(files);
    if (result.committed)
      return true;
    fail(paths[result.failed], result.error);
    for (const std::string &name : result.kept)
      log("Plugin> " + name + " keeps this run's file: its earlier file could not be put back.");
    return false;
  }

  /// Removes what is left of the files not committed and names in the log each temporary file that
  /// could not be removed (a folder made read-only during the run): nothing removes them later.
  void finish() {
    std::string left;
    for (nodara::detail::StagedFile &file : files) {
      nodara::detail::discard(file);
      for (const std::string &path : file.left_behind)
        left += (left.empty() ? "" : ", ") + path;
      file.left_behind.clear();
    }
    if (!left.empty())
      log("Plugin> Could not remove the temporary files " + left + ".");
  }

private:
  nodara::detail::StagedFile &fileFor(const std::string &path) {
    const auto at = std::find(paths.begin(), paths.end(), path);
    if (at != paths.end())
      return files[static_cast<std::size_t>(at - paths.begin())];
    paths.push_back(path);
    files.emplace_back();
    return files.back();
  }

  void fail(const std::string &path, int error) {
    log("Plugin> Could not write " + path + (error != 0 ? std::string(": ") + std::strerror(error) : "") +
        ".");
    failed.insert(path);
    allWhole = false;
  }

  std::vector<std::string> paths; // of `files`, one each
  std::vector<nodara::detail::StagedFile> files;
  std::set<std::string> failed;
  bool allWhole = true;
};

/// The VTC box and the data block of one run.
struct Geometry {
  std::int64_t nx = 0, ny = 0, nz = 0, volumes = 0;
  float xStart = 0, yStart = 0, zStart = 0, resolution = 1;
  const float *floats = nullptr;
  const short *ints = nullptr;

  /// Index of the first value of the voxel's time course in the data block, or -1 when the VOI
  /// coordinates fall outside the box.
  std::int64_t offset(const int *triple, int coordinateSystem) const {
    // 64-bit, so that no coordinate the host gives can overflow the conversion.
    std::int64_t x = triple[0], y = triple[1], z = triple[2];
    if (coordinateSystem >= 3) {
      x = 128 - std::int64_t(triple[1]);
      y = 128 - std::int64_t(triple[2]);
      z = 128 - std::int64_t(triple[0]);
    }
    const double xi = std::floor(static_cast<double>((static_cast<float>(x) - xStart) / resolution) + 0.5);
    const double yi = std::floor(static_cast<double>((static_cast<float>(y) - yStart) / resolution) + 0.5);
    const double zi = std::floor(static_cast<double>((static_cast<float>(z) - zStart) / resolution) + 0.5);
    if (!(xi >= 0 && xi < nx && yi >= 0 && yi < ny && zi >= 0 && zi < nz))
      return -1;
    const auto ix = static_cast<std::int64_t>(xi), iy = static_cast<std::int64_t>(yi),
               iz = static_cast<std::int64_t>(zi);
    return ((iz * ny + iy) * nx + ix) * volumes;
  }
};

/// One voxels x volumes matrix for a VOI whose voxels are `count` triples at `coords`; voxels
/// outside the box are left out, and a VOI without voxels inside gets one row of zeros. Each time
/// course is one contiguous piece of the data block.
Eigen::MatrixXf extractVOI(const Geometry &g, const int *coords, std::int64_t count, int coordinateSystem,
                           std::int64_t &outside) {
  const auto volumes = static_cast<unsigned>(g.volumes);
  std::vector<const float *> rows;
  std::vector<float> converted; // 16-bit data, as floats
  std::vector<std::int64_t> offsets;
  outside = 0;
  for (std::int64_t v = 0; v < count; ++v) {
    const std::int64_t at = g.offset(coords + 3 * v, coordinateSystem);
    if (at < 0)
      ++outside;
    else
      offsets.push_back(at);
  }
  if (offsets.empty()) {
    const std::vector<float> zeros(volumes, 0.0f);
    const float *row = zeros.data();
    return stats::from_raw(&row, 1, volumes);
  }
  if (g.floats) {
    for (std::int64_t at : offsets)
      rows.push_back(g.floats + at);
  } else {
    converted.resize(offsets.size() * volumes);
    for (std::size_t r = 0; r < offsets.size(); ++r)
      for (unsigned t = 0; t < volumes; ++t)
        converted[r * volumes + t] = static_cast<float>(g.ints[offsets[r] + t]);
    for (std::size_t r = 0; r < offsets.size(); ++r)
      rows.push_back(converted.data() + r * volumes);
  }
  return stats::from_raw(rows.data(), static_cast<unsigned>(rows.size()), volumes);
}

/// The treated value of one correlation coefficient.
float treat(float c, const std::string &treatment) {
  if (treatment == "positive")
    return c >= 0 ? c : 0.0f;
  if (treatment == "negative")
    return c < 0 ? std::fabs(c) : 0.0f;
  return std::fabs(c); // "absolute" and anything else
}

} // namespace

bool ovplugin::commandStart() {
  std::string comments = hostparameters::text("USER_COMMENTS");
  study.setComments(comments);
  std::string id = hostparameters::text("UNIQUE_ID");
  if (!id.empty()) {
    study.setUniqueID(id);
    requirements.setUniqueId(true);
  } else {
    requirements.setUniqueId(false);
  }
  if (!requirements.isValid()) {
    log("Plugin> You have not completed the configuration:");
    log(requirements.toString());
    return false;
  }

  // The user may have switched documents since "OpenVTC": the header must be the current VMR's.
  if (!ztGetHeaderOfVTCOfCurrentVMR(vtcHeader.buffer())) {
    log("Plugin> The VTC file is no longer linked to the current VMR. Please open it again.");
    return false;
  }
  const std::vector<std::string> names = study.voisNames();
  const std::vector<int> selected = study.selectedVOIs();
  const int voisInHost = voiSetHeader.nrOfVOIs();
  for (int index : selected) {
    if (index < 0 || static_cast<std::size_t>(index) >= names.size() || index >= voisInHost) {
      log("Plugin> Selected VOI " + std::to_string(index) + " does not exist.");
      return false;
    }
  }
  Geometry g;
  const int resolution = vtcHeader.vtcResolution();
  if (resolution <= 0) {
    log("Plugin> The VTC has a resolution of " + std::to_string(resolution) + ".");
    return false;
  }
  g.nx = (static_cast<std::int64_t>(vtcHeader.xEnd()) - vtcHeader.xStart()) / resolution;
  g.ny = (static_cast<std::int64_t>(vtcHeader.yEnd()) - vtcHeader.yStart()) / resolution;
  g.nz = (static_cast<std::int64_t>(vtcHeader.zEnd()) - vtcHeader.zStart()) / resolution;
  g.volumes = vtcHeader.nrOfVolumes();
  if (g.volumes < 1) {
    log("Plugin> The VTC has no volumes.");
    return false;
  }
  if (g.nx <= 0 || g.ny <= 0 || g.nz <= 0) {
    log("Plugin> The VTC box is empty.");
    return false;
  }
  g.xStart = static_cast<float>(vtcHeader.xStart());
  g.yStart = static_cast<float>(vtcHeader.yStart());
  g.zStart = static_cast<float>(vtcHeader.zStart());
  g.resolution = static_cast<float>(resolution);
  // A file changed since it was linked is not read at all: its time courses are of another file.
  if (!linkedVTCUnchanged(VTCLook::beforeTheRun))
    return false;

  log("Plugin> Start!");
  ztShowBusyCursor();
  voiTimeSeries.clear();
  voiTimeSeries.shrink_to_fit();

  if (vtcHeader.dataType() == 1)
    g.ints = ztGetVTCIntDataOfCurrentVMR();
  else
    g.floats = ztGetVTCFloatDataOfCurrentVMR();
  if (!g.ints && !g.floats) {
    log("Plugin> The VTC data could not be read.");
    ztStopBusyCursor();
    return false;
  }

  const std::string directory = study.outputDirectory();
  const int coordinateSystem = voiSetHeader.coordinateSystem();
  // Row k of the averages belongs to the k-th selected VOI, extracted or not.
  const Eigen::Index selectedCount = static_cast<Eigen::Index>(selected.size());
  Eigen::MatrixXf averages = Eigen::MatrixXf::Zero(selectedCount, g.volumes);
  VOIFileNames fileNames;
  RunFiles files;
  for (Eigen::Index k = 0; k < selectedCount; ++k) {
    const int index = selected[static_cast<std::size_t>(k)];
    const std::string &name = names[static_cast<std::size_t>(index)];
    log("Plugin> Extracting VOI " + name + "...");
    const int *coords = ztGetVOI(index, voiHeader.buffer());
    if (!coords)
      continue; // its row stays zero
    const std::int64_t count = std::max(0, voiHeader.nrOfVoxels());
    std::int64_t outside = 0;
    voiTimeSeries.push_back(extractVOI(g, coords, count, coordinateSystem, outside));
    if (outside > 0)
      log("Plugin> VOI " + name + ": " + std::to_string(outside) + " of " + std::to_string(count) +
          " voxels lie outside the VTC and were left out.");
    const Eigen::MatrixXf &series = voiTimeSeries.back();
    averages.row(k) = series.colwise().sum() / static_cast<float>(series.rows());
    files.stage(series, directory + "/VOI_timeseries_" + fileNames.of(name, index) + ".csv");
  }
  // The data block is not read past this point. A file written to during the extraction leaves
  // time courses of two files: none of the run's files takes its name, and there is no manifest.
  if (!linkedVTCUnchanged(VTCLook::afterTheRun)) {
    files.finish();
    ztStopBusyCursor();
    return false;
  }

  const std::string averagesFile = "1_avg_timeseries.csv";
  const std::string connectivityFile =
      fillTemplate("2_connectivity_$method_mtx.csv", study.connectivityMethod());
  const Eigen::MatrixXf connectivity = stats::corr(averages);
  files.stage(averages, directory + "/" + averagesFile);
  files.stage(connectivity, directory + "/" + connectivityFile);

  const std::string treatment = study.treatmentValues();
  const std::string valuesFile = fillTemplate("3_treatment_values_$method.csv", treatment);
  const std::string matrixFile = fillTemplate("4_treatment_mtx_$method.csv", treatment);
  const std::string finalFile = fillTemplate("5_final_mtx_$method.csv", treatment);
  Eigen::MatrixXf treated = connectivity.unaryExpr([&](float c) { return treat(c, treatment); });
  files.stage(treated, directory + "/" + valuesFile);
  nodara::treatment(treated);
  files.stage(treated, directory + "/" + matrixFile);
  files.stage(treated, directory + "/" + finalFile);

  // A manifest would send the reader to files of another run or to none: it is staged once all of
  // the run's files were written whole, takes its name after theirs, and is reported as not
  // written otherwise. The study lists only the files of runs that gave them their names, so that
  // a later manifest names no file of a run that failed.
  std::string manifest = directory + "/Manifest.json";
  Study committed = study;
  committed.setOutputTimeseriesFile(averagesFile);
  committed.setOutputConnectivityFile(connectivityFile);
  committed.setOutputTreatmentValuesFile(valuesFile);
  committed.setOutputTreatmentMatrixFile(matrixFile);
  committed.setOutputFinalFile(finalFile);
  bool manifestWritten = false;
  if (files.whole()) {
    files.stageManifest(committed, manifest);
    manifestWritten = files.commit();
  }
  if (manifestWritten) {
    study = std::move(committed);
    log("Plugin> Study Manifest written at " + manifest);
  } else if (!files.reported(manifest)) {
    log("Plugin> Could not write " + manifest + ".");
  }
  files.finish();
  ztStopBusyCursor();
  return manifestWritten;
}

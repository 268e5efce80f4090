// The run of "Start" as the host drives it: a small synthetic study configured through the script
// commands, its files compared with the same pipeline computed here in double precision.
#include "linka/linka_fixture.h"
#include "study.h"

#include <nodara/io.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>

namespace {

using Rows = std::vector<std::vector<double>>;

// A small VTC: box 4 x 3 x 2 at resolution 1, 7 float volumes with distinct values.
zthost::Vtc small_vtc() {
  zthost::Vtc v;
  v.nrOfVolumes = 7;
  v.xEnd = 4;
  v.yEnd = 3;
  v.zEnd = 2;
  v.dataType = 2;
  v.floatData.resize(4 * 3 * 2 * 7);
  for (std::size_t e = 0; e < v.floatData.size(); ++e)
    v.floatData[e] = static_cast<float>(std::sin(0.7 * e) * 10 + std::cos(1.3 * e * e) + e % 5);
  return v;
}

// Four VOIs, one of them empty.
zthost::VoiSet four_vois() {
  zthost::VoiSet set;
  set.coordinateSystem = 2;
  set.vois = {{"left", {{0, 0, 0}, {1, 2, 1}, {3, 1, 0}}},
              {"right", {{2, 2, 1}, {0, 1, 1}}},
              {"hollow", {}},
              {"wide", {{1, 1, 0}, {2, 0, 1}, {3, 2, 1}, {0, 2, 0}}}};
  return set;
}

// Reads matrix CSV text with its own simple parser.
Rows read_csv(const std::string &path) {
  std::ifstream in(path);
  Rows rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ','))
      row.push_back(cell.find("nan") != std::string::npos ? NAN : std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

std::string repeat(const std::string &piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += piece;
  return text;
}

bool file_exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

void expect_rows_near(const Rows &actual, const Rows &expected, const std::string &what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size()) << what << " row " << i;
    for (std::size_t j = 0; j < expected[i].size(); ++j) {
      if (std::isnan(expected[i][j]))
        EXPECT_TRUE(std::isnan(actual[i][j])) << what << " (" << i << ", " << j << ")";
      else
        EXPECT_NEAR(actual[i][j], expected[i][j], 2e-5 * std::max(1.0, std::fabs(expected[i][j])))
            << what << " (" << i << ", " << j << ")";
    }
  }
}

// The pipeline in double precision: per-VOI rows, means, Pearson correlation.
struct Expected {
  std::vector<Rows> series;
  Rows averages, correlation;
};

Expected compute(const zthost::Vtc &vtc, const zthost::VoiSet &set, const std::vector<int> &selected) {
  Expected e;
  const int nx = vtc.xEnd - vtc.xStart, ny = vtc.yEnd - vtc.yStart, volumes = vtc.nrOfVolumes;
  for (int index : selected) {
    Rows rows;
    for (const auto &c : set.vois[index].voxels) {
      std::vector<double> course;
      for (int t = 0; t < volumes; ++t)
        course.push_back(vtc.floatData[((c[2] * ny + c[1]) * nx + c[0]) * volumes + t]);
      rows.push_back(course);
    }
    if (rows.empty())
      rows.push_back(std::vector<double>(volumes, 0.0));
    std::vector<double> mean(volumes, 0.0);
    for (const auto &r : rows)
      for (int t = 0; t < volumes; ++t)
        mean[t] += r[t] / rows.size();
    e.series.push_back(rows);
    e.averages.push_back(mean);
  }
  for (const auto &x : e.averages) {
    std::vector<double> row;
    for (const auto &y : e.averages) {
      double mx = 0, my = 0;
      for (int t = 0; t < volumes; ++t) {
        mx += x[t] / volumes;
        my += y[t] / volumes;
      }
      double sxy = 0, sxx = 0, syy = 0;
      for (int t = 0; t < volumes; ++t) {
        sxy += (x[t] - mx) * (y[t] - my);
        sxx += (x[t] - mx) * (x[t] - mx);
        syy += (y[t] - my) * (y[t] - my);
      }
      row.push_back(sxx == 0 || syy == 0 ? NAN : sxy / std::sqrt(sxx * syy));
    }
    e.correlation.push_back(row);
  }
  return e;
}

// The reason that `logs` give for the file `path` that could not be written: the system's text,
// "" for a line that gives none, "(not reported)" when no line names it.
std::string writeFailure(const std::vector<std::string> &logs, const std::string &path) {
  const std::string head = "Plugin> Could not write " + path;
  for (const std::string &line : logs) {
    if (line == head + ".")
      return "";
    if (line.rfind(head + ": ", 0) == 0 && line.back() == '.')
      return line.substr(head.size() + 2, line.size() - head.size() - 3);
  }
  return "(not reported)";
}

class Run : public Linka {
protected:
  // Starts the plug-in and runs every configuration command on files holding `vtc` and `set`.
  void configure(const zthost::Vtc &vtc, const zthost::VoiSet &set, const std::string &selection,
                 const std::string &treatment = "absolute") {
    start();
    vtcFile = tempPath("study.vtc");
    const std::string voiFile = tempPath("study.voi");
    ASSERT_TRUE(zthost::writeVTCFile(vtcFile, vtc));
    ASSERT_TRUE(zthost::writeVOIFile(voiFile, set));
    out = ::testing::TempDir() + "linka_run_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    ASSERT_TRUE(run("InitPlugin"));
    zthost::queueOpenFileAnswer(vtcFile);
    ASSERT_TRUE(run("OpenVTC"));
    zthost::queueOpenFileAnswer(voiFile);
    ASSERT_TRUE(run("OpenVOI"));
    zthost::setStringParameter("SELECTED_VOIS", selection);
    ASSERT_TRUE(run("SetSelectedVOIs"));
    zthost::setStringParameter("TREATMENT_VALUES", treatment);
    ASSERT_TRUE(run("SetTreatmentValues"));
    zthost::queueSaveFileAnswer(out);
    ASSERT_TRUE(run("SelectOutputDirectory"));
    zthost::setStringParameter("UNIQUE_ID", "S01");
    zthost::setStringParameter("USER_COMMENTS", "pilot run");
  }

  void TearDown() override {
    if (!out.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(out, ignored);
    }
    Linka::TearDown();
  }

  std::string file(const std::string &name) const { return out + "/" + name; }

  bool logged(const std::string &text) const {
    const auto &logs = zthost::logTexts();
    return std::find(logs.begin(), logs.end(), text) != logs.end();
  }

  // Log texts that start with `prefix`, in order.
  std::vector<std::string> logsStartingWith(const std::string &prefix) const {
    std::vector<std::string> found;
    for (const std::string &text : zthost::logTexts())
      if (text.rfind(prefix, 0) == 0)
        found.push_back(text);
    return found;
  }

  // The reason the log gives for the file `name` of the output folder, as `writeFailure`.
  std::string failure(const std::string &name) const { return writeFailure(zthost::logTexts(), file(name)); }

  std::string out, vtcFile;
  static inline int serial = 0;
};

TEST_F(Run, WritesEveryFileAsTheDoublePrecisionPipelineGives) {
  const zthost::Vtc vtc = small_vtc();
  const zthost::VoiSet set = four_vois();
  configure(vtc, set, "3,0,2");
  ASSERT_TRUE(run("Start"));

  // The selection runs in ascending order, the empty VOI included.
  const std::vector<int> selected = {0, 2, 3};
  const Expected e = compute(vtc, set, selected);
  EXPECT_EQ(logsStartingWith("Plugin> Extracting VOI "),
            (std::vector<std::string>{"Plugin> Extracting VOI left...", "Plugin> Extracting VOI hollow...",
                                      "Plugin> Extracting VOI wide..."}));
  for (std::size_t k = 0; k < selected.size(); ++k) {
    const std::string name = set.vois[selected[k]].name;
    expect_rows_near(read_csv(file("VOI_timeseries_" + name + ".csv")), e.series[k], name);
  }
  EXPECT_FALSE(file_exists(file("VOI_timeseries_right.csv")));
  expect_rows_near(read_csv(file("1_avg_timeseries.csv")), e.averages, "averages");
  expect_rows_near(read_csv(file("2_connectivity_correlation_mtx.csv")), e.correlation, "correlation");

  Rows absolute = e.correlation, cleaned = e.correlation;
  for (std::size_t i = 0; i < absolute.size(); ++i)
    for (std::size_t j = 0; j < absolute.size(); ++j) {
      absolute[i][j] = std::fabs(absolute[i][j]);
      cleaned[i][j] = std::isnan(absolute[i][j]) ? 0 : absolute[i][j];
    }
  expect_rows_near(read_csv(file("3_treatment_values_absolute.csv")), absolute, "treated values");
  expect_rows_near(read_csv(file("4_treatment_mtx_absolute.csv")), cleaned, "treated matrix");
  expect_rows_near(read_csv(file("5_final_mtx_absolute.csv")), cleaned, "final matrix");

  std::string manifest = file("Manifest.json");
  EXPECT_TRUE(logged("Plugin> Study Manifest written at " + manifest));
  Study study = Study::fromJSON(manifest);
  EXPECT_EQ(study.manifestVersion(), "1.0");
  EXPECT_EQ(study.uniqueId(), "S01");
  EXPECT_EQ(study.comments(), "pilot run");
  EXPECT_EQ(study.selectedVOIs(), selected);
  EXPECT_EQ(study.selectedVOIsNames(), (std::vector<std::string>{"left", "hollow", "wide"}));
  EXPECT_EQ(study.voisSizes(), (std::vector<unsigned>{3, 2, 0, 4}));
  EXPECT_EQ(study.outputFinalFile(), std::vector<std::string>{"5_final_mtx_absolute.csv"});
  EXPECT_EQ(study.outputTimeseriesFiles(), std::vector<std::string>{"1_avg_timeseries.csv"});
  EXPECT_FALSE(zthost::busyCursorOn());
  EXPECT_EQ(zthost::busyCursorChanges(), (std::vector<bool>{true, false}));

  // A second run without "Close" lists its files again.
  ASSERT_TRUE(run("Start"));
  EXPECT_EQ(Study::fromJSON(manifest).outputFinalFile(),
            (std::vector<std::string>{"5_final_mtx_absolute.csv", "5_final_mtx_absolute.csv"}));
}

TEST_F(Run, TreatmentsNameTheirFilesAndShapeTheValues) {
  struct Case {
    std::string treatment, stored;
    double (*treat)(double);
  };
  const Case cases[] = {
      {"absolute", "absolute", [](double c) { return std::fabs(c); }},
      {"positive", "positive", [](double c) { return c >= 0 ? c : 0.0; }},
      {"negative", "negative", [](double c) { return c < 0 ? -c : 0.0; }},
      {"Negative", "absolute", [](double c) { return std::fabs(c); }},
  };
  for (const Case &c : cases) {
    zthost::reset();
    configure(small_vtc(), four_vois(), "0,1,3", c.treatment);
    ASSERT_TRUE(run("Start")) << c.treatment;
    const Rows correlation = read_csv(file("2_connectivity_correlation_mtx.csv"));
    Rows treated = correlation;
    for (auto &row : treated)
      for (double &v : row)
        v = c.treat(v);
    expect_rows_near(read_csv(file("3_treatment_values_" + c.stored + ".csv")), treated, c.treatment);
    expect_rows_near(read_csv(file("5_final_mtx_" + c.stored + ".csv")), treated, c.treatment);
    EXPECT_TRUE(file_exists(file("4_treatment_mtx_" + c.stored + ".csv"))) << c.treatment;
    // Only a study with coefficients of both signs tells the treatments apart.
    bool negative = false;
    for (const auto &row : correlation)
      for (double v : row)
        negative = negative || v < 0;
    EXPECT_TRUE(negative) << "the fixture lost its negative correlations";
  }
}

TEST_F(Run, ReadsTheVoxelThatEachCoordinateSystemNames) {
  struct Case {
    const char *what;
    int coordinateSystem, start, resolution;
    std::array<int, 3> triple;
    std::array<int, 3> voxel; // expected x, y, z of the VTC voxel
    int dataType;
  };
  const Case cases[] = {
      {"converted system", 3, 0, 1, {10, 20, 30}, {108, 98, 118}, 2},
      {"halves round up", 2, 5, 2, {10, 20, 30}, {3, 8, 13}, 2},
      {"16-bit data", 2, 0, 1, {1, 2, 3}, {1, 2, 3}, 1},
  };
  for (const Case &c : cases) {
    zthost::reset();
    // A box just large enough to hold the expected voxel; every value names its own element.
    zthost::Vtc vtc;
    vtc.nrOfVolumes = 2;
    vtc.vtcResolution = c.resolution;
    vtc.dataType = c.dataType;
    vtc.xStart = vtc.yStart = vtc.zStart = c.start;
    const int n[3] = {c.voxel[0] + 2, c.voxel[1] + 2, c.voxel[2] + 2};
    vtc.xEnd = c.start + n[0] * c.resolution;
    vtc.yEnd = c.start + n[1] * c.resolution;
    vtc.zEnd = c.start + n[2] * c.resolution;
    const std::size_t count = std::size_t(n[0]) * n[1] * n[2] * 2;
    for (std::size_t e = 0; e < count; ++e) {
      if (c.dataType == 1)
        vtc.intData.push_back(static_cast<short>(-static_cast<int>(e % 30000)));
      else
        vtc.floatData.push_back(static_cast<float>(e));
    }
    zthost::VoiSet set;
    set.coordinateSystem = c.coordinateSystem;
    set.vois = {{"probe", {c.triple}}};
    configure(vtc, set, "0");
    ASSERT_TRUE(run("Start")) << c.what;
    const long element = ((long(c.voxel[2]) * n[1] + c.voxel[1]) * n[0] + c.voxel[0]) * 2;
    // 16-bit values are stored negated and folded into their range.
    auto value = [&](long e) { return c.dataType == 1 ? -double(e % 30000) : double(e); };
    expect_rows_near(read_csv(file("VOI_timeseries_probe.csv")), Rows{{value(element), value(element + 1)}},
                     c.what);
  }
}

TEST_F(Run, RefusesSelectionsOutsideTheVOIs) {
  configure(small_vtc(), four_vois(), "1,4");
  EXPECT_FALSE(run("Start"));
  EXPECT_TRUE(logged("Plugin> Selected VOI 4 does not exist."));
  EXPECT_TRUE(logsStartingWith("Plugin> Extracting").empty());
  EXPECT_FALSE(file_exists(file("Manifest.json")));
  EXPECT_FALSE(zthost::busyCursorOn());

  zthost::reset();
  configure(small_vtc(), four_vois(), "-1,2");
  EXPECT_FALSE(run("Start"));
  EXPECT_TRUE(logged("Plugin> Selected VOI -1 does not exist."));
}

TEST_F(Run, LeavesOutVoxelsOutsideTheBox) {
  zthost::VoiSet set = four_vois();
  set.vois[0].voxels.push_back({4, 0, 0});  // x just past the box
  set.vois[0].voxels.push_back({0, 0, 2});  // z just past the box
  set.vois[0].voxels.push_back({-1, 0, 0}); // before it
  set.vois[1].voxels = {{9, 9, 9}};         // nothing left inside
  configure(small_vtc(), set, "0,1");
  ASSERT_TRUE(run("Start"));
  const Expected e = compute(small_vtc(), four_vois(), {0});
  expect_rows_near(read_csv(file("VOI_timeseries_left.csv")), e.series[0], "left");
  expect_rows_near(read_csv(file("VOI_timeseries_right.csv")), Rows{std::vector<double>(7, 0.0)}, "right");
  EXPECT_EQ(
      logsStartingWith("Plugin> VOI "),
      (std::vector<std::string>{"Plugin> VOI left: 3 of 6 voxels lie outside the VTC and were left out.",
                                "Plugin> VOI right: 1 of 1 voxels lie outside the VTC and were left out."}));

  // Extreme coordinates in the converted system: left out, with no overflow on the way.
  zthost::reset();
  zthost::VoiSet extreme;
  extreme.coordinateSystem = 3;
  extreme.vois = {{"far", {{2147483647, -2147483647 - 1, 0}, {-2147483647 - 1, 2147483647, 2147483647}}}};
  configure(small_vtc(), extreme, "0");
  ASSERT_TRUE(run("Start"));
  EXPECT_EQ(
      logsStartingWith("Plugin> VOI "),
      std::vector<std::string>{"Plugin> VOI far: 2 of 2 voxels lie outside the VTC and were left out."});
}

TEST_F(Run, KeepsEachRowWithItsVOIWhenTheHostCannotGiveOne) {
  const zthost::Vtc vtc = small_vtc();
  const zthost::VoiSet set = four_vois();
  configure(vtc, set, "0,1,3");
  zthost::faults().unavailableVOIs = {1};
  ASSERT_TRUE(run("Start"));
  const Expected e = compute(vtc, set, {0, 1, 3});
  const Rows averages = read_csv(file("1_avg_timeseries.csv"));
  ASSERT_EQ(averages.size(), 3u);
  expect_rows_near({averages[0]}, {e.averages[0]}, "first VOI");
  expect_rows_near({averages[1]}, {std::vector<double>(7, 0.0)}, "the missing VOI");
  expect_rows_near({averages[2]}, {e.averages[2]}, "last VOI");
  EXPECT_FALSE(file_exists(file("VOI_timeseries_right.csv")));
}

TEST_F(Run, EndsInOrderOnAVTCItCannotUse) {
  struct Case {
    const char *what;
    void (*change)(zthost::Vtc &);
    bool noDataBlock, headerGone;
    const char *message;
  };
  const Case cases[] = {
      {"resolution 0", [](zthost::Vtc &v) { v.vtcResolution = 0; }, false, false,
       "Plugin> The VTC has a resolution of 0."},
      // Ends before starts: the box would count as 4 x 3 x 2 voxels.
      {"negative resolution",
       [](zthost::Vtc &v) {
         v.vtcResolution = -1;
         std::swap(v.xStart, v.xEnd);
         std::swap(v.yStart, v.yEnd);
         std::swap(v.zStart, v.zEnd);
       },
       false, false, "Plugin> The VTC has a resolution of -1."},
      {"no volumes", [](zthost::Vtc &v) { v.nrOfVolumes = 0; }, false, false,
       "Plugin> The VTC has no volumes."},
      {"empty box", [](zthost::Vtc &v) { v.zEnd = v.zStart; }, false, false, "Plugin> The VTC box is empty."},
      {"no data block", [](zthost::Vtc &) {}, true, false, "Plugin> The VTC data could not be read."},
      {"header gone", [](zthost::Vtc &) {}, false, true,
       "Plugin> The VTC file is no longer linked to the current VMR. Please open it again."},
  };
  for (const Case &c : cases) {
    zthost::reset();
    configure(small_vtc(), four_vois(), "0,1");
    // The host now holds another VTC for the VMR; "Start" must use what the host gives now.
    zthost::Vtc changed = small_vtc();
    c.change(changed);
    zthost::linkVTC(0, changed);
    zthost::faults().noDataBlock = c.noDataBlock;
    zthost::faults().vtcHeaderFails = c.headerGone;
    EXPECT_FALSE(run("Start")) << c.what;
    EXPECT_TRUE(logged(c.message)) << c.what;
    EXPECT_FALSE(zthost::busyCursorOn()) << c.what;
    EXPECT_TRUE(logsStartingWith("Plugin> Extracting").empty()) << c.what;
  }
}

TEST_F(Run, KeepsVOIFilesInsideTheOutputDirectory) {
  zthost::VoiSet set = four_vois();
  set.vois[0].name = "../escape";
  set.vois[1].name = "..";
  set.vois[3].name = "";
  configure(small_vtc(), set, "0,1,3");
  ASSERT_TRUE(run("Start"));
  EXPECT_TRUE(file_exists(file("VOI_timeseries_.._escape.csv")));
  EXPECT_TRUE(file_exists(file("VOI_timeseries_VOI1.csv")));
  EXPECT_TRUE(file_exists(file("VOI_timeseries_VOI3.csv")));
  EXPECT_FALSE(file_exists(out + "/../escape.csv"));
}

TEST_F(Run, GivesEveryVOIItsOwnFile) {
  const std::string e = "\xC3\xA9";
  struct Case {
    std::vector<std::string> names; // of VOIs 0, 1, 2, ...
    std::string selection;
    std::map<std::string, int> files; // per-VOI file name part -> the VOI whose rows it holds
  };
  const Case cases[] = {
      {{"A", "A"}, "0,1", {{"A", 0}, {"A_1", 1}}},
      {{"a/b", "a_b"}, "0,1", {{"a_b", 0}, {"a_b_1", 1}}},
      {{"A", "A", "A_1"}, "0,1,2", {{"A", 0}, {"A_1", 1}, {"A_1_2", 2}}},
      {{"A", "A"}, "0,0,1", {{"A", 0}, {"A_1", 1}}},
      {{"A", "A"}, "1,1", {{"A", 1}}},
      {{"", "VOI0"}, "0,1", {{"VOI0", 0}, {"VOI0_1", 1}}},
      // Names cut to the 236 bytes that fit a file name, at a character; cut alike, they collide.
      {{std::string(240, 'a'), std::string(239, 'a') + "b"},
       "0,1",
       {{std::string(236, 'a'), 0}, {std::string(234, 'a') + "_1", 1}}},
      {{"x" + repeat(e, 125), repeat(e, 125)}, "0,1", {{"x" + repeat(e, 117), 0}, {repeat(e, 118), 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.names[0] + ", " + c.names[1] + " selected " + c.selection);
    zthost::reset();
    zthost::VoiSet set = four_vois();
    for (std::size_t i = 0; i < c.names.size(); ++i)
      set.vois[i].name = c.names[i];
    configure(small_vtc(), set, c.selection);
    ASSERT_TRUE(run("Start"));
    std::map<std::string, int> found;
    for (const auto &entry : std::filesystem::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("VOI_timeseries_", 0) == 0)
        found[name.substr(15, name.size() - 19)] = -1;
    }
    ASSERT_EQ(found.size(), c.files.size());
    for (const auto &[part, voi] : c.files) {
      ASSERT_TRUE(found.count(part)) << part;
      const Expected e = compute(small_vtc(), set, {voi});
      expect_rows_near(read_csv(file("VOI_timeseries_" + part + ".csv")), e.series[0], part);
    }
  }
}

// Texts longer than the host's buffers reach the plug-in cut at a character, so that the manifest
// stays UTF-8 and its reader takes it back.
TEST_F(Run, LongNamesAndCommentsReadBackFromTheManifest) {
  const std::string e = "\xC3\xA9";
  zthost::VoiSet set = four_vois();
  set.vois[0].name = repeat(e, 150);
  set.vois[1].name = "x" + repeat(e, 150);
  configure(small_vtc(), set, "0,1");
  ASSERT_TRUE(zthost::setStringParameter("USER_COMMENTS", repeat(e, 300), zthost::TextKind::free));
  ASSERT_TRUE(zthost::setStringParameter("UNIQUE_ID", "S" + repeat(e, 300), zthost::TextKind::free));
  ASSERT_TRUE(run("Start"));
  std::string manifest = file("Manifest.json");
  Study study = Study::fromJSON(manifest);
  EXPECT_EQ(study.selectedVOIsNames(), (std::vector<std::string>{repeat(e, 129), "x" + repeat(e, 129)}));
  EXPECT_EQ(study.comments(), repeat(e, 255));
  EXPECT_EQ(study.uniqueId(), "S" + repeat(e, 255));
  EXPECT_TRUE(file_exists(file("VOI_timeseries_" + repeat(e, 118) + ".csv")));
  EXPECT_TRUE(file_exists(file("VOI_timeseries_x" + repeat(e, 117) + ".csv")));
  EXPECT_TRUE(logsStartingWith("Plugin> Could not write").empty());
}

// A host in a one-byte code page gives names and texts that are not UTF-8; the manifest holds them
// in a form its reader gives back unchanged.
TEST_F(Run, TextsThatAreNotUtf8ReadBackFromTheManifest) {
  const std::string latin1 = "r\xe9gion";
  configure(small_vtc(), four_vois(), "0,1");
  std::vector<std::string> names = {latin1, "caf\xe9", "hollow", "wide"};
  object().study.setVOIsNames(names);
  ASSERT_TRUE(zthost::setStringParameter("USER_COMMENTS", "pilot \xe9 run", zthost::TextKind::free));
  ASSERT_TRUE(zthost::setStringParameter("UNIQUE_ID", "S\xe9", zthost::TextKind::free));
  ASSERT_TRUE(run("Start"));
  EXPECT_TRUE(file_exists(file("VOI_timeseries_" + latin1 + ".csv")));
  std::string manifest = file("Manifest.json");
  Study study = Study::fromJSON(manifest);
  EXPECT_EQ(study.comments(), "pilot \xe9 run");
  EXPECT_EQ(study.uniqueId(), "S\xe9");
  EXPECT_EQ(study.voisNames(), names);
  EXPECT_EQ(study.selectedVOIsNames(), (std::vector<std::string>{latin1, "caf\xe9"}));
}

TEST_F(Run, ReportsFilesItCannotWriteAndGoesOn) {
  configure(small_vtc(), four_vois(), "0,1");
  ASSERT_EQ(rmdir(out.c_str()), 0);
  EXPECT_FALSE(run("Start"));
  EXPECT_EQ(failure("VOI_timeseries_left.csv"), "No such file or directory");
  EXPECT_EQ(failure("5_final_mtx_absolute.csv"), "No such file or directory");
  // Not tried once another file failed: no reason of its own.
  EXPECT_EQ(failure("Manifest.json"), "");
  EXPECT_TRUE(logsStartingWith("Plugin> Study Manifest written").empty());
  EXPECT_FALSE(zthost::busyCursorOn());
}

// ---------------------------------------------------------------- writes that fail part-way

// Names and bytes of the files in `dir`.
std::map<std::string, std::string> filesIn(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

class FailedWrites : public Run {
protected:
  // The run of four VOIs, 0, 1 and 3 selected, written whole into a folder of its own: the files
  // that a run cut short is compared with.
  void SetUp() override {
    Run::SetUp();
    configure(small_vtc(), four_vois(), "0,1,3");
    ASSERT_TRUE(run("Start"));
    whole = filesIn(out);
    ASSERT_EQ(whole.size(), 9u);
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    zthost::reset();
    configure(small_vtc(), four_vois(), "0,1,3");
  }

  // After a run into an empty folder: all of the run's files, whole, when it started; none at
  // all, not even a temporary file, when it did not, with each file that it could not write named
  // in the log with the system's reason `reason` (`failed`: the names that must be; the manifest
  // always is, without a reason where it was not tried) and no other.
  void expectAllOrNothing(bool started, const std::vector<std::string> &logs,
                          const std::function<bool(const std::string &name)> &failed,
                          const std::string &reason) {
    const std::map<std::string, std::string> left = filesIn(out);
    if (started) {
      EXPECT_EQ(left.size(), whole.size());
      for (const auto &[name, bytes] : whole) {
        if (name != "Manifest.json") { // it holds the time of its run
          EXPECT_EQ(left.count(name) ? left.at(name) : "(missing)", bytes) << name;
        }
      }
      return;
    }
    for (const auto &entry : left)
      ADD_FAILURE() << "left over: " << entry.first;
    const std::string manifestFailure = writeFailure(logs, file("Manifest.json"));
    EXPECT_TRUE(manifestFailure == "" || (failed("Manifest.json") && manifestFailure == reason))
        << manifestFailure;
    for (const auto &[name, bytes] : whole) {
      if (name != "Manifest.json") {
        EXPECT_EQ(writeFailure(logs, file(name)), failed(name) ? reason : "(not reported)") << name;
      }
    }
  }

  std::map<std::string, std::string> whole;
};

// The mount namespace of this test process made its own, once, so that what a test mounts is seen
// by nothing else on the machine and goes when the process ends. False where it cannot be made.
bool ownMountNamespace() {
  static const bool made =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return made;
}

// A small file system of its own for the output folder, mounted for one test where the test may
// mount one (as root), in the process's own mount namespace; the test is skipped elsewhere.
class SmallFileSystem {
public:
  SmallFileSystem(const std::string &dir, const std::string &size) : dir(dir) {
    std::filesystem::create_directories(dir);
    mounted = ownMountNamespace() && mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted)
      umount2(dir.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove(dir, ignored);
  }
  bool mounted = false;

private:
  std::string dir;
};

TEST_F(FailedWrites, FullFileSystemEndsTheRunAsAFailure) {
  // Each file takes at least one page of 4 KiB: 4 pages hold the first 4 files of 9, 8 pages all
  // but the manifest.
  for (const char *size : {"16k", "32k"}) {
    SCOPED_TRACE(size);
    zthost::reset();
    const std::string mountPoint = ::testing::TempDir() + "linka_small_fs_" + std::to_string(getpid());
    SmallFileSystem fs(mountPoint, size);
    if (!fs.mounted)
      GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    configure(small_vtc(), four_vois(), "0,1,3");
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    out = mountPoint + "/out";
    zthost::queueSaveFileAnswer(out);
    ASSERT_TRUE(run("SelectOutputDirectory"));
    EXPECT_FALSE(run("Start"));
    // Which files found no room depends on the file system's rounding: with 32k only the manifest.
    expectAllOrNothing(
        false, zthost::logTexts(), [&](const std::string &name) { return failure(name) != "(not reported)"; },
        "No space left on device");
    EXPECT_TRUE(logsStartingWith("Plugin> Study Manifest written").empty());
    EXPECT_FALSE(zthost::busyCursorOn());
    std::filesystem::remove_all(out, ignored);
    out.clear();
  }
}

// "Start" in a child process under a file-size limit, with the limit's signal ignored: the
// result of "Start" and the log texts.
std::pair<bool, std::vector<std::string>> startUnderFileSizeLimit(OVZTPluginInterface &plugin, rlim_t limit) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return {true, {"no pipe"}};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, limit};
    std::string report =
        setrlimit(RLIMIT_FSIZE, &fileSize) == 0 && !zthost::runCommand(plugin, "Start") ? "0" : "1";
    for (const std::string &text : zthost::logTexts())
      report += text + '\n';
    for (std::size_t at = 0; at < report.size();) {
      const ssize_t n = write(pipeEnds[1], report.data() + at, report.size() - at);
      if (n <= 0)
        _exit(1);
      at += std::size_t(n);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, std::size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
    return {true, {"the child run failed"}};
  std::vector<std::string> logs;
  std::istringstream lines(report.substr(1));
  for (std::string line; std::getline(lines, line);)
    logs.push_back(line);
  return {report[0] == '1', logs};
}

TEST_F(FailedWrites, FileSizeLimitEndsTheRunAsAFailure) {
  std::size_t smallest = SIZE_MAX, manifest = whole.at("Manifest.json").size();
  for (const auto &[name, bytes] : whole)
    smallest = std::min(smallest, bytes.size());
  const std::size_t averages = whole.at("1_avg_timeseries.csv").size();
  ASSERT_LT(averages, manifest);
  struct Case {
    const char *what;
    std::size_t limit;
    bool started;
  };
  const Case cases[] = {
      {"no byte", 0, false},
      {"one byte short of the smallest file", smallest - 1, false},
      {"one byte short of the averages", averages - 1, false},
      {"one byte short of the manifest", manifest - 1, false},
      {"just the manifest", manifest, true},
  };
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      zthost::reset();
      configure(small_vtc(), four_vois(), "0,1,3");
    }
    first = false;
    const auto [started, logs] = startUnderFileSizeLimit(*plugin, c.limit);
    EXPECT_EQ(started, c.started);
    // The files within the limit were written whole as well, and are not named; they are not kept.
    expectAllOrNothing(
        started, logs, [&](const std::string &name) { return whole.at(name).size() > c.limit; },
        "File too large");
  }
}

// A second "Start" into the folder of a whole run, one that cannot write all its files (a file-size
// limit of 0, one that lets only the small files through, one short of its manifest), fails and
// leaves the folder as the first run left it, byte for byte, with no file of its own beside: every
// file that the manifest names exists and reads as a matrix of the shape it names, also when the
// second run has another selection or another treatment, whose files would have other shapes or
// names.
TEST_F(FailedWrites, FailedSecondStartLeavesEveryFileTheManifestNames) {
  ASSERT_TRUE(run("Start"));
  const std::map<std::string, std::string> first = filesIn(out);
  ASSERT_EQ(first.size(), 9u);
  const std::size_t averages = first.at("1_avg_timeseries.csv").size();
  const std::size_t manifestSize = first.at("Manifest.json").size();
  struct Case {
    const char *treatment, *selection;
    rlim_t limit;
    const char *reported; // a file that the log names
  };
  const Case cases[] = {
      {"absolute", "0,1,3", 0, "1_avg_timeseries.csv"},
      {"absolute", "0,1,3", averages - 1, "1_avg_timeseries.csv"},
      {"positive", "0,1,3", 0, "1_avg_timeseries.csv"},
      {"positive", "0,1,3", averages - 1, "1_avg_timeseries.csv"},
      // Two VOIs: every matrix but the averages fits, each of another shape than the first run's.
      {"absolute", "0,1", averages / 2, "1_avg_timeseries.csv"},
      {"positive", "0,1", averages / 2, "1_avg_timeseries.csv"},
      // Every matrix fits, the manifest does not.
      {"absolute", "0,1", manifestSize - 1, "Manifest.json"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.treatment) + ", " + c.selection + ", limit " + std::to_string(c.limit));
    zthost::setStringParameter("TREATMENT_VALUES", c.treatment);
    ASSERT_TRUE(run("SetTreatmentValues"));
    zthost::setStringParameter("SELECTED_VOIS", c.selection);
    ASSERT_TRUE(run("SetSelectedVOIs"));
    const auto [started, logs] = startUnderFileSizeLimit(*plugin, c.limit);
    EXPECT_FALSE(started);
    EXPECT_EQ(writeFailure(logs, file(c.reported)), "File too large");
    const std::map<std::string, std::string> left = filesIn(out);
    for (const auto &[name, bytes] : first) {
      ASSERT_TRUE(left.count(name)) << name;
      EXPECT_EQ(left.at(name), bytes) << name;
    }
    for (const auto &entry : left)
      EXPECT_TRUE(first.count(entry.first)) << "left over: " << entry.first;

    std::string manifest = file("Manifest.json");
    Study named = Study::fromJSON(manifest);
    const std::vector<std::pair<std::vector<std::string>, Eigen::Index>> lists = {
        {named.outputTimeseriesFiles(), 7},
        {named.outputConnectivityFiles(), 3},
        {named.outputTreatmentValuesFiles(), 3},
        {named.outputTreatmentMatrixFiles(), 3},
        {named.outputFinalFile(), 3}};
    for (const auto &[names, cols] : lists) {
      ASSERT_FALSE(names.empty());
      for (const std::string &name : names) {
        ASSERT_TRUE(file_exists(file(name))) << name;
        const Eigen::MatrixXf m = nodara::from_csv(file(name));
        EXPECT_EQ(m.rows(), 3) << name;
        EXPECT_EQ(m.cols(), cols) << name;
      }
    }
  }
}

// A second "Start" that succeeds replaces the files of equal names, leaves the others, and lists
// its five names after the first run's: with another treatment the manifest names the matrices of
// both.
TEST_F(FailedWrites, SecondStartReplacesFilesAndListsItsNamesAgain) {
  ASSERT_TRUE(run("Start"));
  const std::map<std::string, std::string> first = filesIn(out);
  zthost::setStringParameter("SELECTED_VOIS", "0,1");
  ASSERT_TRUE(run("SetSelectedVOIs"));
  zthost::setStringParameter("TREATMENT_VALUES", "positive");
  ASSERT_TRUE(run("SetTreatmentValues"));
  ASSERT_TRUE(run("Start"));
  const std::map<std::string, std::string> second = filesIn(out);
  EXPECT_EQ(second.size(), first.size() + 3);
  for (const char *name : {"VOI_timeseries_left.csv", "VOI_timeseries_right.csv", "VOI_timeseries_wide.csv",
                           "3_treatment_values_absolute.csv", "5_final_mtx_absolute.csv"})
    EXPECT_EQ(second.at(name), first.at(name)) << name;
  EXPECT_EQ(nodara::from_csv(file("1_avg_timeseries.csv")).rows(), 2);
  EXPECT_EQ(nodara::from_csv(file("2_connectivity_correlation_mtx.csv")).rows(), 2);
  EXPECT_EQ(nodara::from_csv(file("5_final_mtx_positive.csv")).rows(), 2);
  std::string manifest = file("Manifest.json");
  const Study named = Study::fromJSON(manifest);
  EXPECT_EQ(named.m_outputTimeseriesFiles,
            (std::vector<std::string>{"1_avg_timeseries.csv", "1_avg_timeseries.csv"}));
  EXPECT_EQ(named.m_outputFinalFile,
            (std::vector<std::string>{"5_final_mtx_absolute.csv", "5_final_mtx_positive.csv"}));
}

// A run that failed gave no file its name, and a later manifest names none of its files: every
// file that the manifest of the run after it names is there.
TEST_F(FailedWrites, FailedRunAddsNoNamesToLaterManifests) {
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(run("Start"));
  zthost::setStringParameter("TREATMENT_VALUES", "positive");
  ASSERT_TRUE(run("SetTreatmentValues"));
  const std::string full = file("4_treatment_mtx_positive.csv");
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  EXPECT_FALSE(run("Start"));
  EXPECT_EQ(failure("4_treatment_mtx_positive.csv"), "No space left on device");
  ASSERT_EQ(unlink(full.c_str()), 0);
  zthost::setStringParameter("TREATMENT_VALUES", "negative");
  ASSERT_TRUE(run("SetTreatmentValues"));
  ASSERT_TRUE(run("Start"));
  std::string manifest = file("Manifest.json");
  const Study named = Study::fromJSON(manifest);
  EXPECT_EQ(named.m_outputTreatmentMatrixFiles,
            (std::vector<std::string>{"4_treatment_mtx_absolute.csv", "4_treatment_mtx_negative.csv"}));
  for (const auto &names :
       {named.m_outputTimeseriesFiles, named.m_outputConnectivityFiles, named.m_outputTreatmentValuesFiles,
        named.m_outputTreatmentMatrixFiles, named.m_outputFinalFile})
    for (const std::string &name : names)
      EXPECT_TRUE(file_exists(file(name))) << name;
}

// A file name of the output folder that leads to a device that takes no bytes: the write fails at
// the close. The link itself is no cut file and stays.
TEST_F(FailedWrites, DeviceThatTakesNoBytesEndsTheRunAsAFailure) {
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char *name;
  };
  // A file that the manifest does not name fails the run all the same.
  const Case cases[] = {{"VOI_timeseries_right.csv"},
                        {"1_avg_timeseries.csv"},
                        {"5_final_mtx_absolute.csv"},
                        {"Manifest.json"}};
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      zthost::reset();
      configure(small_vtc(), four_vois(), "0,1,3");
    }
    first = false;
    ASSERT_EQ(symlink("/dev/full", file(c.name).c_str()), 0);
    EXPECT_FALSE(run("Start"));
    EXPECT_EQ(failure(c.name), "No space left on device");
    struct stat info;
    ASSERT_EQ(lstat(file(c.name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    ASSERT_EQ(unlink(file(c.name).c_str()), 0);
    expectAllOrNothing(
        false, zthost::logTexts(), [&](const std::string &name) { return name == c.name; },
        "No space left on device");
    EXPECT_TRUE(logsStartingWith("Plugin> Study Manifest written").empty());
  }
}

// ---------------------------------------------------------------- the VTC file changed while linked

// The host's ztGetVOI with `change` run first on the plug-in's `at`-th call: what another program
// does to the VTC file while the run reads one VOI after the other from its mapping.
struct ChangeAtVOI {
  using GetVOI = const int *(*)(int, char *);
  static inline GetVOI host = nullptr;
  static inline int calls = 0, at = 0;
  static inline std::function<void()> change;
  static const int *getVOI(int voi, char *header) {
    if (++calls == at)
      change();
    return host(voi, header);
  }
};

// The plug-in's table entry for ztGetVOI, bound by its start.
void **pluginGetVOI(const zthost::PluginLibrary &library) {
  return static_cast<void **>(zthost::pluginSymbol(library, "ztGetVOI"));
}

// What the run's last line says of the VTC file after "Plugin> The VTC file PATH".
const std::string changedDuringTheRun = " changed during the run.";
const std::string changedSinceLinked = " changed since it was linked: link it again.";
const std::string heldForWriting = " is held open for writing by another program: close it and start again.";
const std::string heldWhenLinked =
    " was held open for writing by another program when it was linked: link it again.";

// Runs "Start" through `start` with `change` run first on the plug-in's `at`-th call of ztGetVOI (at
// 0, before the run), and checks that the run failed on the VTC file `vtcFile`, its last line saying
// `why`, with `starts` "Plugin> Start!" lines (0 when the check before the first read caught it).
template <typename Start>
void expectStartFailsOnAChangedVTC(const zthost::PluginLibrary &library, const std::string &vtcFile, int at,
                                   std::function<void()> change, const std::string &why, int starts,
                                   Start start) {
  void **slot = pluginGetVOI(library);
  ASSERT_NE(slot, nullptr);
  ChangeAtVOI::host = reinterpret_cast<ChangeAtVOI::GetVOI>(*slot);
  ChangeAtVOI::calls = 0;
  ChangeAtVOI::at = at;
  ChangeAtVOI::change = std::move(change);
  *slot = reinterpret_cast<void *>(&ChangeAtVOI::getVOI);
  if (at == 0)
    ChangeAtVOI::change();
  const std::size_t logsBefore = zthost::logTexts().size();
  const bool started = start();
  *slot = reinterpret_cast<void *>(ChangeAtVOI::host);

  EXPECT_FALSE(started);
  const std::vector<std::string> logs(zthost::logTexts().begin() + logsBefore, zthost::logTexts().end());
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back(), "Plugin> The VTC file " + vtcFile + why);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), "Plugin> Start!"), starts);
  EXPECT_FALSE(zthost::busyCursorOn());
}

// Waits until a write to `path` gets times of its own: the fixture writes the file just before it
// links it, and a file system that stamps from the kernel's tick would give a write within the same
// tick the same times. Another program's write comes later than that.
void waitForTheClockToPass(const std::string &path) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  for (timespec now{};;) {
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > info.st_ctim.tv_sec ||
        (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
      return;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// Writes the data block of `vtc` over the file's own block, in place and at the same size, as
// `dd conv=notrunc` would.
void overwriteBlockInPlace(const std::string &path, const zthost::Vtc &vtc) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::size_t bytes = vtc.floatData.size() * sizeof(float);
  EXPECT_EQ(pwrite(fd, vtc.floatData.data(), bytes, 848), static_cast<ssize_t>(bytes));
  close(fd);
}

TEST_F(Run, FailsWhenTheVTCFileChangesAfterItWasLinked) {
  zthost::Vtc other = small_vtc();
  for (float &v : other.floatData)
    v += 1000;
  struct Case {
    const char *what;
    int atVOI; // the ztGetVOI call of the second "Start" before which the file changes; 0: before it
    std::function<void(const std::string &)> change;
    bool mixed; // the run's mapping shows the new bytes from VOI "right" on
    const std::string &why;
  };
  const Case cases[] = {
      {"overwritten in place during the run", 2,
       [&](const std::string &path) { overwriteBlockInPlace(path, other); }, true, changedDuringTheRun},
      {"overwritten in place, its modification time put back", 2,
       [&](const std::string &path) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         overwriteBlockInPlace(path, other);
         const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       true, changedDuringTheRun},
      {"replaced under its name during the run", 3,
       [&](const std::string &path) {
         ASSERT_TRUE(zthost::writeVTCFile(path + ".new", other));
         ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
       },
       false, changedDuringTheRun},
      // As cp begins: the pages gone would end the process with SIGBUS; the run reads zeros there.
      {"cut short during the run", 2,
       [&](const std::string &path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }, true, changedDuringTheRun},
      {"cut short and written again during the run, as by cp", 2,
       [&](const std::string &path) {
         ASSERT_EQ(truncate(path.c_str(), 0), 0);
         ASSERT_TRUE(zthost::writeVTCFile(path, other));
       },
       true, changedDuringTheRun},
      {"overwritten in place between linking and the run", 0,
       [&](const std::string &path) { overwriteBlockInPlace(path, other); }, false, changedSinceLinked},
      {"its times moved between two runs", 0,
       [&](const std::string &path) { ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0); }, false,
       changedSinceLinked},
      {"cut short between two runs", 0,
       [&](const std::string &path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }, false, changedSinceLinked},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zthost::reset();
    configure(small_vtc(), four_vois(), "0,1,3");
    // A first run into the folder: the second must leave it as the first left it.
    ASSERT_TRUE(run("Start"));
    const std::map<std::string, std::string> first = filesIn(out);
    waitForTheClockToPass(vtcFile);
    const std::vector<Eigen::MatrixXf> firstSeries = object().voiTimeSeries;
    expectStartFailsOnAChangedVTC(
        library(), vtcFile, c.atVOI, [&] { c.change(vtcFile); }, c.why, c.atVOI == 0 ? 0 : 1,
        [&] { return run("Start"); });
    // The folder is as the first run left it: the manifest, the matrices that it names and the
    // VOIs' time courses, with no file of the second run beside them.
    EXPECT_EQ(filesIn(out), first);
    // What the check guards against: the VOIs after the change read from the new bytes.
    const std::vector<Eigen::MatrixXf> &secondSeries = object().voiTimeSeries;
    if (c.atVOI != 0) {
      ASSERT_EQ(secondSeries.size(), firstSeries.size());
      EXPECT_EQ(secondSeries[0], firstSeries[0]);
      EXPECT_EQ(secondSeries[1] != firstSeries[1], c.mixed);
    }
  }
}

// What a program writing the VTC file holds of it: a descriptor open for writing, or a shared
// writable mapping whose descriptor is closed already.
struct HeldForWriting {
  int fd = -1;
  unsigned char *mapping = nullptr;
  std::size_t length = 0;
  HeldForWriting() = default;
  HeldForWriting(const HeldForWriting &) = delete;
  HeldForWriting &operator=(const HeldForWriting &) = delete;
  ~HeldForWriting() { release(); }
  void hold(const std::string &path, bool mapped) {
    fd = open(path.c_str(), (mapped ? O_RDWR : O_WRONLY) | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    if (!mapped)
      return;
    struct stat info;
    ASSERT_EQ(fstat(fd, &info), 0);
    length = static_cast<std::size_t>(info.st_size);
    void *at = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(at, MAP_FAILED) << std::strerror(errno);
    mapping = static_cast<unsigned char *>(at);
    close(fd);
    fd = -1;
  }
  void release() {
    if (fd >= 0)
      close(fd);
    if (mapping)
      munmap(mapping, length);
    fd = -1;
    mapping = nullptr;
  }
};

// One large write(2) under way stamps the file's times once, at its start, and goes on changing
// the bytes under the host's mapping with the times as they were; all that tells of it is the
// writer's open file. A shared mapping written to again and again does the same: only the first
// write to a page moves the times.
TEST_F(Run, FailsWhileAProgramHoldsTheVTCFileOpenForWriting) {
  zthost::Vtc other = small_vtc();
  for (float &v : other.floatData)
    v += 1000;
  enum class Opens { beforeLinking, beforeTheRun, atVOI2 };
  struct Case {
    const char *what;
    Opens opens;
    bool mapped; // a shared mapping that writes the other block at VOI "right"
    bool closesBeforeTheRun;
    bool starts; // the run reads the data block before a check fails it
    const std::string &why;
  };
  const Case cases[] = {
      {"open for writing from before linking to the end of the run", Opens::beforeLinking, false, false,
       false, heldForWriting},
      {"open for writing while linking, closed before the run", Opens::beforeLinking, false, true, false,
       heldWhenLinked},
      {"opened for writing between linking and the run", Opens::beforeTheRun, false, false, false,
       heldForWriting},
      {"opened for writing during the run, nothing written", Opens::atVOI2, false, false, true,
       heldForWriting},
      {"mapped for writing before linking, the block written during the run", Opens::beforeLinking, true,
       false, false, heldForWriting},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zthost::reset();
    configure(small_vtc(), four_vois(), "0,1,3");
    ASSERT_TRUE(run("Start"));
    const std::map<std::string, std::string> first = filesIn(out);
    HeldForWriting writer;
    if (c.opens == Opens::beforeLinking)
      writer.hold(vtcFile, c.mapped);
    // The write begins before linking, and with it the file's new times.
    if (c.mapped)
      std::memcpy(writer.mapping + 848, other.floatData.data(), sizeof(float));
    zthost::queueOpenFileAnswer(vtcFile);
    ASSERT_TRUE(run("OpenVTC"));
    if (c.opens == Opens::beforeTheRun)
      writer.hold(vtcFile, false);
    if (c.closesBeforeTheRun)
      writer.release();
    const auto change = [&] {
      if (c.opens == Opens::atVOI2)
        writer.hold(vtcFile, false);
      if (c.mapped)
        std::memcpy(writer.mapping + 848, other.floatData.data(), other.floatData.size() * sizeof(float));
    };
    expectStartFailsOnAChangedVTC(library(), vtcFile, 2, change, c.why, c.starts ? 1 : 0,
                                  [&] { return run("Start"); });
    // Nothing read from two files: what a VOI file was written again holds the same bytes.
    EXPECT_EQ(filesIn(out), first);
    writer.release();
    // Nothing of the plug-in's holds a lease on the file: a writer that would not wait opens it.
    const int fd = open(vtcFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    if (fd >= 0)
      close(fd);
  }
}

TEST_F(Run, RefusesWithoutIdentifierButKeepsTheComment) {
  configure(small_vtc(), four_vois(), "0,1");
  zthost::setStringParameter("UNIQUE_ID", "");
  zthost::setStringParameter("USER_COMMENTS", "second try");
  EXPECT_FALSE(run("Start"));
  EXPECT_TRUE(logged("Plugin> You have not completed the configuration:"));
  EXPECT_EQ(checklistLine(0), " Unique ID set: No");
  EXPECT_EQ(object().study.m_comments, "second try");
  EXPECT_TRUE(zthost::busyCursorChanges().empty());
  EXPECT_FALSE(file_exists(file("1_avg_timeseries.csv")));
}

TEST_F(Run, RepeatedSelectionGivesEqualRows) {
  configure(small_vtc(), four_vois(), "1,1");
  ASSERT_TRUE(run("Start"));
  EXPECT_EQ(logsStartingWith("Plugin> Extracting VOI ").size(), 2u);
  const Rows c = read_csv(file("2_connectivity_correlation_mtx.csv"));
  ASSERT_EQ(c.size(), 2u);
  expect_rows_near({c[0]}, {c[1]}, "rows of one VOI");
}

} // namespace

namespace {

// Temporary files in `dir`, by path.
std::set<std::string> temporariesIn(const std::string &dir) {
  std::set<std::string> found;
  for (const auto &[name, bytes] : filesIn(dir))
    if (name.rfind(".nodara-", 0) == 0 && name.size() == 14)
      found.insert(dir + "/" + name);
  return found;
}

// "Start" with `change` run when the plug-in asks the host for its third VOI: the files of the
// first two are written under their temporary names by then.
bool startChangingAtTheThirdVOI(const zthost::PluginLibrary &library, const std::function<bool()> &start,
                                std::function<void()> change) {
  void **slot = pluginGetVOI(library);
  if (!slot)
    return true;
  ChangeAtVOI::host = reinterpret_cast<ChangeAtVOI::GetVOI>(*slot);
  ChangeAtVOI::calls = 0;
  ChangeAtVOI::at = 3;
  ChangeAtVOI::change = std::move(change);
  *slot = reinterpret_cast<void *>(&ChangeAtVOI::getVOI);
  const bool started = start();
  *slot = reinterpret_cast<void *>(ChangeAtVOI::host);
  return started;
}

// A second run whose commit fails at one rename (a file bound over its name meanwhile, which no
// rename may replace) puts back the files it had given their names: the folder is as the first run
// left it, and its manifest names the first run's matrices, of the first run's shapes.
TEST_F(FailedWrites, CommitFailingAtOneRenamePutsBackTheNamesBeforeIt) {
  if (!ownMountNamespace())
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  ASSERT_TRUE(run("Start"));
  const std::map<std::string, std::string> first = filesIn(out);
  zthost::setStringParameter("SELECTED_VOIS", "0,1,2,3");
  ASSERT_TRUE(run("SetSelectedVOIs"));
  const std::string busy = file("VOI_timeseries_right.csv");
  const std::string copy = tempPath("right-copy.csv");
  std::ofstream(copy, std::ios::binary) << first.at("VOI_timeseries_right.csv");
  bool mounted = false;
  EXPECT_FALSE(startChangingAtTheThirdVOI(
      library(), [&] { return run("Start"); },
      [&] { mounted = mount(copy.c_str(), busy.c_str(), nullptr, MS_BIND, nullptr) == 0; }));
  ASSERT_TRUE(mounted) << std::strerror(errno);
  EXPECT_EQ(failure("VOI_timeseries_right.csv"), "Device or resource busy");
  EXPECT_EQ(failure("Manifest.json"), "");
  EXPECT_EQ(logsStartingWith("Plugin> Study Manifest written").size(), 1u); // the first run's
  EXPECT_TRUE(logsStartingWith("Plugin> Could not remove").empty());
  umount2(busy.c_str(), MNT_DETACH);
  EXPECT_EQ(filesIn(out), first);
  std::string manifest = file("Manifest.json");
  const Study named = Study::fromJSON(manifest);
  for (const std::string &name : named.m_outputTimeseriesFiles)
    EXPECT_EQ(nodara::from_csv(file(name)).rows(), 3) << name;
  for (const std::string &name : named.m_outputFinalFile)
    EXPECT_EQ(nodara::from_csv(file(name)).rows(), 3) << name;
}

// An output folder made read-only during the run: nothing can be written or removed any more, and
// the log names every temporary file that stays, for nothing removes them later.
TEST_F(FailedWrites, TemporaryFilesThatStayAreNamed) {
  if (!ownMountNamespace())
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  bool locked = false;
  EXPECT_FALSE(startChangingAtTheThirdVOI(
      library(), [&] { return run("Start"); },
      [&] {
        locked = mount(out.c_str(), out.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                 mount(nullptr, out.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      }));
  ASSERT_TRUE(locked) << std::strerror(errno);
  umount2(out.c_str(), MNT_DETACH);
  EXPECT_EQ(failure("VOI_timeseries_wide.csv"), "Read-only file system");
  const std::set<std::string> left = temporariesIn(out);
  EXPECT_EQ(left.size(), 2u); // the time courses of the first two VOIs
  const std::vector<std::string> lines = logsStartingWith("Plugin> Could not remove the temporary files ");
  ASSERT_EQ(lines.size(), 1u);
  std::set<std::string> named;
  const std::string &line = lines.front();
  std::size_t at = std::string("Plugin> Could not remove the temporary files ").size();
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(", ", at), line.size() - 1);
    named.insert(line.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(named, left);
  EXPECT_EQ(line.back(), '.');
}

} // namespace

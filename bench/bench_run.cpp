// A study through the host layer: "Start" alone, and the whole path from the study files (the
// host's readers, the configuration commands, "Start" and its outputs). The study: a VTC file of
// 64 x 64 x 48 voxels and 300 float volumes, a VOI file of 100 VOIs with 500 voxels each.
#include "pluginloader.h"
#include "zthost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int nx = 64, ny = 64, nz = 48, volumes = 300, vois = 100, voxelsPerVOI = 500;

// The study files, written once per process into a directory of its own and removed at exit.
struct StudyFiles {
  std::string dir = "/tmp/bench_run_" + std::to_string(getpid());
  std::string vtc = dir + "/study.vtc", voi = dir + "/study.voi", out = dir + "/out";
  bool written = false;

  StudyFiles() {
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    std::mt19937 random(3);
    zthost::Vtc v;
    v.nrOfVolumes = volumes;
    v.xEnd = nx;
    v.yEnd = ny;
    v.zEnd = nz;
    v.dataType = 2;
    std::uniform_real_distribution<float> uniform(0, 1000);
    v.floatData.resize(std::size_t(nx) * ny * nz * volumes);
    for (float &value : v.floatData)
      value = uniform(random);
    zthost::VoiSet set;
    std::uniform_int_distribution<int> x(0, nx - 1), y(0, ny - 1), z(0, nz - 1);
    for (int k = 0; k < vois; ++k) {
      zthost::Voi voi{"region_" + std::to_string(k), {}};
      for (int i = 0; i < voxelsPerVOI; ++i)
        voi.voxels.push_back({x(random), y(random), z(random)});
      set.vois.push_back(voi);
    }
    written = zthost::writeVTCFile(vtc, v) && zthost::writeVOIFile(voi, set);
  }
  ~StudyFiles() { std::system(("rm -rf '" + dir + "'").c_str()); }
  void removeOutput() const { std::system(("rm -rf '" + out + "'").c_str()); }
};

const StudyFiles &study() {
  static const StudyFiles files;
  return files;
}

const zthost::PluginLibrary &linka() {
  static const zthost::PluginLibrary library = zthost::loadPlugin(zthost::builtPluginPath("Linka"));
  return library;
}

// A fresh host and plug-in configured from the study files, every VOI selected; null when any
// step fails.
std::unique_ptr<OVZTPluginInterface> configuredPlugin() {
  const StudyFiles &files = study();
  zthost::reset();
  zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  std::unique_ptr<OVZTPluginInterface> plugin = zthost::createPlugin(linka());
  if (!plugin || !plugin->initPlugin())
    return nullptr;
  std::string selection;
  for (int k = 0; k < vois; ++k)
    selection += std::to_string(k) + ",";
  zthost::setStringParameter("SELECTED_VOIS", selection);
  zthost::setStringParameter("UNIQUE_ID", "BENCH");
  zthost::queueOpenFileAnswer(files.vtc);
  zthost::queueOpenFileAnswer(files.voi);
  zthost::queueSaveFileAnswer(files.out);
  for (const char *command : {"InitPlugin", "OpenVTC", "OpenVOI", "SetSelectedVOIs", "SelectOutputDirectory"})
    if (!zthost::runCommand(*plugin, command))
      return nullptr;
  return plugin;
}

// Skips the benchmark unless the plug-in is built and the study files are written.
bool ready(benchmark::State &state) {
  if (!linka().loaded())
    state.SkipWithError(linka().error.c_str());
  else if (!study().written)
    state.SkipWithError("the study files could not be written");
  return linka().loaded() && study().written;
}

void setCounters(benchmark::State &state) {
  state.SetItemsProcessed(state.iterations() * std::int64_t(vois) * voxelsPerVOI * volumes);
}

void BM_start(benchmark::State &state) {
  if (!ready(state))
    return;
  study().removeOutput();
  std::unique_ptr<OVZTPluginInterface> plugin = configuredPlugin();
  if (!plugin) {
    state.SkipWithError("the study could not be configured");
    return;
  }
  for (auto _ : state) {
    if (!zthost::runCommand(*plugin, "Start")) {
      state.SkipWithError("Start was refused");
      break;
    }
  }
  setCounters(state);
  plugin.reset();
  study().removeOutput();
}
BENCHMARK(BM_start)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_run_from_files(benchmark::State &state) {
  if (!ready(state))
    return;
  for (auto _ : state) {
    state.PauseTiming();
    study().removeOutput(); // the plug-in creates its output directory and refuses one that exists
    state.ResumeTiming();
    std::unique_ptr<OVZTPluginInterface> plugin = configuredPlugin();
    if (!plugin || !zthost::runCommand(*plugin, "Start")) {
      state.SkipWithError("the study could not be configured or run");
      break;
    }
    zthost::runCommand(*plugin, "Close");
  }
  setCounters(state);
  study().removeOutput();
}
BENCHMARK(BM_run_from_files)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

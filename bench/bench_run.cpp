// The whole "Start" of a study through the host layer: a VTC of 64 x 64 x 48 voxels and 300 float
// volumes, 100 VOIs of 500 voxels each.
#include "pluginloader.h"
#include "zthost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int nx = 64, ny = 64, nz = 48, volumes = 300, vois = 100, voxelsPerVOI = 500;

void BM_start(benchmark::State &state) {
  zthost::reset();
  const zthost::PluginLibrary library = zthost::loadPlugin(zthost::builtPluginPath("Linka"));
  if (!library.loaded()) {
    state.SkipWithError(library.error.c_str());
    return;
  }
  const std::string dir = "/tmp/bench_run_" + std::to_string(getpid());
  const std::string out = dir + "/out";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());

  std::mt19937 random(3);
  zthost::Vtc vtc;
  vtc.nrOfVolumes = volumes;
  vtc.xEnd = nx;
  vtc.yEnd = ny;
  vtc.zEnd = nz;
  vtc.dataType = 2;
  // A small file of the same kind links the VTC through the command; the full block is then
  // handed to the host directly, which "Start" reads back from the host.
  zthost::Vtc tiny = vtc;
  tiny.nrOfVolumes = 1;
  tiny.floatData.assign(std::size_t(nx) * ny * nz, 1.0f);
  std::uniform_real_distribution<float> uniform(0, 1000);
  vtc.floatData.resize(std::size_t(nx) * ny * nz * volumes);
  for (float &v : vtc.floatData)
    v = uniform(random);
  zthost::VoiSet set;
  std::uniform_int_distribution<int> x(0, nx - 1), y(0, ny - 1), z(0, nz - 1);
  for (int k = 0; k < vois; ++k) {
    zthost::Voi voi{"region_" + std::to_string(k), {}};
    for (int v = 0; v < voxelsPerVOI; ++v)
      voi.voxels.push_back({x(random), y(random), z(random)});
    set.vois.push_back(voi);
  }
  zthost::writeVTCFile(dir + "/tiny.vtc", tiny);
  zthost::writeVOIFile(dir + "/study.voi", set);

  const int document = zthost::addDocument(zthost::vmrDocumentType, "/data/anat.vmr");
  auto plugin = zthost::createPlugin(library);
  plugin->initPlugin();
  zthost::runCommand(*plugin, "InitPlugin");
  zthost::queueOpenFileAnswer(dir + "/tiny.vtc");
  zthost::runCommand(*plugin, "OpenVTC");
  zthost::linkVTC(document, vtc);
  zthost::queueOpenFileAnswer(dir + "/study.voi");
  zthost::runCommand(*plugin, "OpenVOI");
  std::string selection;
  for (int k = 0; k < vois; ++k)
    selection += std::to_string(k) + ",";
  zthost::setStringParameter("SELECTED_VOIS", selection);
  zthost::runCommand(*plugin, "SetSelectedVOIs");
  zthost::queueSaveFileAnswer(out);
  zthost::runCommand(*plugin, "SelectOutputDirectory");
  zthost::setStringParameter("UNIQUE_ID", "BENCH");

  for (auto _ : state) {
    if (!zthost::runCommand(*plugin, "Start")) {
      state.SkipWithError("Start was refused");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(vois) * voxelsPerVOI * volumes);
  plugin.reset();
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_start)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

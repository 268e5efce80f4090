// A stand-in for the connectivity plug-in whose run fails on purpose, for the tests of what
// zthost-run leaves behind after a failed run. It reports the connectivity plug-in's name, makes
// the output folder with one mkdir as that plug-in does, and fails "Start" in the way its
// environment's FAILING_RUN names:
//   "after-writing": writes one file into the folder first;
//   "folder-taken":  "SelectOutputDirectory" makes the folder but answers false, as the plug-in
//                    does when another program made the folder just before it;
//   "folder-replaced": removes the folder and makes one of the same name, as another program
//                    could while the run goes on;
//   "throw-in-createPlugin", "throw-in-initPlugin", "throw-in-execute" (every command) and
//   "throw-in-Start": that call ends with an exception instead, as one whose memory ran out;
//   "throw-other-in-Start": "Start" throws something that is no std::exception;
//   anything else:   writes nothing.
#include "ovztplugininterface.h"
#include "pluginstart.h"
#include "ztaccess.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string mode() {
  const char *value = std::getenv("FAILING_RUN");
  return value ? value : "";
}

class FailingRun : public OVZTPluginInterface {
public:
  bool execute() override {
    char command[112];
    ztGetStringParameter("Command", command);
    const std::string name = command;
    if (mode() == "throw-in-execute" || mode() == "throw-in-" + name)
      throw std::bad_alloc();
    if (mode() == "throw-other-in-" + name)
      throw 26;
    if (name == "SelectOutputDirectory") {
      char path[512];
      if (!ztGetSaveFileName("Output", "", "", path) || mkdir(path, 0777) != 0)
        return false;
      folder = path;
      return mode() != "folder-taken";
    }
    if (name == "Start") {
      if (mode() == "after-writing" && !folder.empty())
        if (std::FILE *file = std::fopen((folder + "/1_avg_timeseries.csv").c_str(), "w"))
          std::fclose(file);
      if (mode() == "folder-replaced" && !folder.empty() && rmdir(folder.c_str()) == 0)
        mkdir(folder.c_str(), 0777);
      ztLogText("Failing> Start failed");
      return false;
    }
    return true;
  }
  bool initPlugin() override {
    if (mode() == "throw-in-initPlugin")
      throw std::bad_alloc();
    HostVersion version;
    int document = -1;
    return startPlugin("Failing run", {"ztGetStringParameter", "ztGetSaveFileName"}, version, document);
  }

private:
  std::string folder;
};

} // namespace

extern "C" {
OVZTPluginInterface *createPlugin() {
  if (mode() == "throw-in-createPlugin")
    throw std::runtime_error("no plug-in object today");
  return new FailingRun;
}
const char *getPluginName() { return "Linkwork"; }
const char *getPluginVersion() { return "0.0.1"; }
}

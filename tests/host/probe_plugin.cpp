// A plug-in that does nothing but start: it carries the shared binding and start code, so the
// tests of the host layer can exercise them in a plug-in loaded the way the host loads plug-ins.
#include "ovztplugininterface.h"
#include "pluginstart.h"
#include "ztaccess.h"

#include <string>

namespace {

class ProbePlugin : public OVZTPluginInterface {
public:
  bool execute() override {
    char command[112];
    ztGetStringParameter("Command", command);
    ztLogText((std::string("Probe> ") + command).c_str());
    return true;
  }
  bool initPlugin() override {
    HostVersion version;
    int document = -1;
    return startPlugin("Probe", {"ztGetStringParameter", "ztGetVOI"}, version, document);
  }
};

} // namespace

extern "C" {
OVZTPluginInterface *createPlugin() { return new ProbePlugin; }
const char *getPluginName() { return "Probe"; }
const char *getPluginVersion() { return "0.0.1"; }
}

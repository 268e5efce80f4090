// The plug-in's entry points, found by the host by name.
#include "ovplugin.h"

extern "C" {

// Each call creates a new plug-in object, owned by the caller.
OVZTPluginInterface *createPlugin() { return new ovplugin; }
// All these texts are string literals, valid for the whole life of the process.
const char *getPluginName() { return "Linkwork"; }
const char *getPluginDescription() {
  return "The Linkwork Plugin, enables you to generate connectivity matrices given a sample and export it in "
         "human-readable format.";
}
const char *getAuthor() { return "<i>Velmora B.V.</i>"; }
const char *getHelpFile() { return "index.html"; }
const char *getPluginVersion() { return "1.0.0-alpha"; }
const char *getGUIScript() { return "Linka.js"; }
}

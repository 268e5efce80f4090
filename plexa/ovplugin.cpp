/*
 * Exports the plug-in to the host: C functions hand out a new ovplugin and its descriptive
 * strings, and execute shows the one main dialog, reusing it while it is open.
 */
#include "ovplugin.h"

#include "plexa.h"
#include "pluginstart.h"

namespace {
const char *const pluginName = "Plexwork";
}

ovplugin::ovplugin() = default;

ovplugin::~ovplugin() = default;

bool ovplugin::initPlugin() {
  HostVersion version;
  int document = -1;
  if (!startPlugin(pluginName, {}, version, document))
    return false;
  dialog = nullptr;
  return true;
}

bool ovplugin::execute() {
  if (!dialog) {
    // The dialog has no parent, so only WA_DeleteOnClose frees it. After that, the QPointer reads
    // null and the next call builds a fresh dialog.
    dialog = new Plexa(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  dialog->show();
  return true;
}

extern "C" {
OVZTPluginInterface *createPlugin() { return new ovplugin(); }
const char *getPluginName() { return pluginName; }
const char *getPluginDescription() { return ""; }
const char *getAuthor() { return "<i>Velmora B.V.</i>"; }
const char *getHelpFile() { return "index.html"; }
const char *getPluginVersion() { return "1.0.0-alpha"; }
const char *getGUIScript() { return "Plexa.js"; }
}

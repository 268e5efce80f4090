// Loading plug-ins the way the host does: each library locally (its symbols stay out of the
// process's global scope), its exports found by name, plug-in objects created and deleted through
// the plug-in interface.
#pragma once

#include "ovztplugininterface.h"

#include <memory>
#include <string>

namespace zthost {

/// A loaded plug-in library. Never unloaded: windows and objects of a plug-in may outlive every
/// handle the host keeps, so the library stays mapped until the process ends.
struct PluginLibrary {
  std::string path;
  void *handle = nullptr;
  /// The loader's message when loading failed.
  std::string error;
  bool loaded() const { return handle != nullptr; }
};

/// Loads the library at `path` with immediate binding, locally. Cost: one dlopen.
PluginLibrary loadPlugin(const std::string &path);

/// The exported symbol `name` of the library, null when it has none.
void *pluginSymbol(const PluginLibrary &library, const char *name);

/// The text that the export `name` (`getPluginName`, `getPluginVersion`, ...) returns; "" when the
/// library lacks it or it returns null.
std::string pluginText(const PluginLibrary &library, const char *name);

/// Whether the library is a plug-in at all: it exports `createPlugin`. One symbol lookup.
bool isPlugin(const PluginLibrary &library);

/// A new plug-in object from the library's `createPlugin`; null when the export is missing.
/// Deleting it goes through the virtual destructor, as the host does.
std::unique_ptr<OVZTPluginInterface> createPlugin(const PluginLibrary &library);

/// Sets the script parameter "Command" to `command` and calls `execute()`.
bool runCommand(OVZTPluginInterface &plugin, const std::string &command);

/// Path of the built plug-in `name` ("Linka", "Plexa"): lib<name>.so in the lib folder beside
/// the running program's folder (<build>/bin/.. or <build>/tests/..).
std::string builtPluginPath(const std::string &name);

} // namespace zthost

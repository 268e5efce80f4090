// Loading plug-ins the way the host does: each library locally (its symbols stay out of the
// process's global scope), its exports found by name, plug-in objects created and deleted through
// the plug-in interface.
#pragma once

#include "ovztplugininterface.h"

#include <exception>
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

/// Says on standard error, in one line, that the plug-in's call `call` ended with an exception:
/// "PROGRAM: the plug-in's CALL ended with an exception: WHAT"; `what` is null for an exception
/// that is no std::exception.
void reportPluginException(const char *program, const char *call, const char *what);

/// Runs `body`, a call into the plug-in that the report names `call`; true when it returned.
/// An exception that leaves it ends here: it is reported by `reportPluginException` and the result
/// is false, so that the host can end as a failed run instead of being ended by it.
template <class Body> bool callPlugin(const char *program, const char *call, Body &&body) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception &error) {
    reportPluginException(program, call, error.what());
  } catch (...) {
    reportPluginException(program, call, nullptr);
  }
  return false;
}

/// Sets the script parameter "Command" to `command` and calls `execute()`.
bool runCommand(OVZTPluginInterface &plugin, const std::string &command);

/// Path of the built plug-in `name` ("Linka", "Plexa"): lib<name>.so in the lib folder beside
/// the running program's folder (<build>/bin/.. or <build>/tests/..).
std::string builtPluginPath(const std::string &name);

} // namespace zthost

// The host's abstract plug-in class. The host creates a plug-in object through the plug-in's
// `createPlugin` export, calls `initPlugin()` once, then `execute()` once per user action, and
// deletes the object through the virtual destructor. The order of the virtual operations is the
// host's binary contract: destructor, deleting destructor, `execute()`, `initPlugin()`.
#pragma once

class OVZTPluginInterface {
public:
  virtual ~OVZTPluginInterface() = default;
  /// Runs one user action; the result is the plug-in's own.
  virtual bool execute() = 0;
  /// Binds the host and checks that the plug-in can start; true when it is ready.
  virtual bool initPlugin() = 0;
};

/// Signature of the `createPlugin` export.
using CreatePluginFunction = OVZTPluginInterface *(*)();
/// Signature of the six text exports (`getPluginName` and the others).
using PluginTextFunction = const char *(*)();

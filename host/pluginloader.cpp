/*
 * Loads plug-in libraries with dlopen and finds their exports with dlsym. The other functions here
 * work on the PluginLibrary that loadPlugin returns; a null handle makes each lookup give null or
 * "". runCommand sets the "Command" string parameter before calling execute. builtPluginPath
 * places libraries relative to the running program.
 */
#include "pluginloader.h"

#include "zthost.h"

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace zthost {

PluginLibrary loadPlugin(const std::string &path) {
  PluginLibrary library;
  library.path = path;
  // Clears any older loader error, so the message read after a failed dlopen belongs to this call.
  dlerror();
  library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library.handle == nullptr) {
    const char *message = dlerror();
    // dlerror may give null, and then the message only names the path.
    library.error = message ? message : "cannot load " + path;
  }
  return library;
}

void *pluginSymbol(const PluginLibrary &library, const char *name) {
  return library.handle ? dlsym(library.handle, name) : nullptr;
}

std::string pluginText(const PluginLibrary &library, const char *name) {
  auto function = reinterpret_cast<PluginTextFunction>(pluginSymbol(library, name));
  const char *text = function ? function() : nullptr;
  return text ? text : "";
}

bool isPlugin(const PluginLibrary &library) { return pluginSymbol(library, "createPlugin") != nullptr; }

std::unique_ptr<OVZTPluginInterface> createPlugin(const PluginLibrary &library) {
  auto function = reinterpret_cast<CreatePluginFunction>(pluginSymbol(library, "createPlugin"));
  return std::unique_ptr<OVZTPluginInterface>(function ? function() : nullptr);
}

void reportPluginException(const char *program, const char *call, const char *what) {
  // Formatted straight into the stream, without building a text: the exception may be that memory
  // ran out.
  std::fprintf(stderr, "%s: the plug-in's %s ended with an exception: ", program, call);
  // Line breaks become spaces, so the report stays on one line.
  for (const char *c = what ? what : "one that is no std::exception"; *c; ++c)
    std::fputc(*c == '\n' || *c == '\r' ? ' ' : *c, stderr);
  std::fputc('\n', stderr);
}

bool runCommand(OVZTPluginInterface &plugin, const std::string &command) {
  setStringParameter("Command", command);
  return plugin.execute();
}

std::string builtPluginPath(const std::string &name) {
  char exe[PATH_MAX];
  // The result is not terminated. A failed or empty read leaves dir as ".".
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = ".";
  if (length > 0) {
    std::string self(exe, static_cast<std::size_t>(length));
    // For example, "/b/bin/zthost-run" gives "/b/bin", and then "/b/bin/../lib/libLinka.so".
    dir = self.substr(0, self.rfind('/'));
  }
  return dir + "/../lib/lib" + name + ".so";
}

} // namespace zthost

/*
 * Shared start-up checks for plug-ins: startPlugin binds the host's functions and refuses a host
 * that lacks a needed function or is older than 2.6.0. It also refuses a current document that is
 * absent or not of the VMR type, then opens the log pane and writes a start banner. The version
 * and the document ID come back through the reference arguments.
 */
#include "pluginstart.h"

#include "ztaccess.h"

#include <cstdio>

namespace {

const int vmrDocumentType = 3;
const char *const supportWebsite = "https://support.velmora.example";

} // namespace

// Joins the three parts with dots, so major 2, minor 6 and patch 0 give 2.6.0.
std::string HostVersion::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Returns the first name, in list order, that the host left unbound, or null when every name is
// bound.
const char *missingHostFunction(std::initializer_list<const char *> names) {
  for (const char *name : names)
    if (ztBoundFunction(name) == nullptr)
      return name;
  return nullptr;
}

bool startPlugin(const char *displayName, std::initializer_list<const char *> needed, HostVersion &version,
                 int &document) {
  if (!InitZTAccess())
    return false;
  // A plug-in never calls a null pointer: a host that lacks a function the plug-in calls is
  // refused here, once, instead of crashing at the first command that needs it.
  const char *missing = missingHostFunction(
      {"ztMessageBox", "ztGetIDOfCurrentDocument", "ztGetDocumentType", "ztShowLogPane", "ztLogText"});
  if (missing == nullptr)
    missing = missingHostFunction(needed);
  if (missing != nullptr) {
    // The missing function may be the message box itself, so it is tested before the call.
    if (ztMessageBox != nullptr) {
      std::string text = std::string("Plugin> This host does not provide the function ") + missing + ".";
      ztMessageBox(text.c_str());
    }
    return false;
  }
  ztGetVersionOfOrvaneZT(&version.major, &version.minor, &version.patch);
  if (!checkVersionGreaterEqualVersion(version.major, version.minor, version.patch, 2, 6, 0)) {
    ztMessageBox("Plugin> Can not execute this plugin - OrvaneZT version 2.6.0 or higher required.");
    return false;
  }
  document = ztGetIDOfCurrentDocument();
  if (document < 0) {
    ztMessageBox("Plugin> No current document available. Please open a VMR.");
    return false;
  }
  if (ztGetDocumentType(document) != vmrDocumentType) {
    ztMessageBox("Plugin> The currently active document is not a VMR document.");
    return false;
  }
  ztShowLogPane();
  char line[256];
  // snprintf cuts a long display name to fit the 256-byte buffer together with its terminator.
  std::snprintf(line, sizeof line, "Plugin> ** Starting %s **", displayName);
  ztLogText(line);
  std::string support = std::string("Plugin> * Please check our support website (") + supportWebsite +
                        ") for frequent updates.";
  ztLogText(support.c_str());
  return true;
}

// The start of a plug-in inside the host, shared by both plug-ins: binding, the functions the
// plug-in needs, the host version, the current VMR document and the two start lines.
#pragma once

#include <initializer_list>
#include <string>

/// The host version as the host reports it.
struct HostVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  /// The three numbers in decimal joined by ".", for example "2.6.0".
  std::string text() const;
};

/// Name of the first of `names` whose table pointer is null, or null when all are bound.
/// Linear in the number of names times the table size.
const char *missingHostFunction(std::initializer_list<const char *> names);

/// Binds the host, then requires the functions of the start itself and every function of `needed`, host
/// version 2.6.0 or later and a current VMR document, showing one message box per failure (none when the
/// binding itself fails). On success shows the log pane, logs the two start lines with `displayName`, fills
/// `version` and `document` (the current document's index) and returns true.
bool startPlugin(const char *displayName, std::initializer_list<const char *> needed, HostVersion &version,
                 int &document);

#pragma once
// libPlexa's plug-in object: starts inside the host and shows the main dialog.

#include "ovztplugininterface.h"

#include <QPointer>

class Plexa;

class ovplugin : public OVZTPluginInterface {
public:
  ovplugin();
  ~ovplugin() override;

  /// Shows the main dialog, creating it when none exists (also after the user closed the last
  /// one). Always true.
  bool execute() override;
  /// Binds the host, requires host 2.6.0 or later and a current VMR document (one message box
  /// per failure, none when the binding fails), then logs the two start lines.
  bool initPlugin() override;

private:
  // Cleared by Qt when the dialog deletes itself on closing.
  QPointer<Plexa> dialog;
};

extern "C" {
OVZTPluginInterface *createPlugin();
const char *getPluginName();
const char *getPluginDescription();
const char *getAuthor();
const char *getHelpFile();
const char *getPluginVersion();
const char *getGUIScript();
}

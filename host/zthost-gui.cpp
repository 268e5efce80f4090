// The host's Qt side for the network-analysis plug-in: the application object and event loop
// that the plug-in relies on, one VMR document, libPlexa loaded, started and executed, the log
// pane printed to standard output. Manifests named on the command line are added to the main
// dialog as "Add subject" would add them. Closing the main dialog ends the program.
//
//   zthost-gui [MANIFEST...]

#include "pluginloader.h"
#include "zthost.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>

namespace {

// The main dialog names itself "Kestrine"; the program reaches it only through Qt's own
// object model, as the plug-in's classes are private to the plug-in.
QDialog *findMainDialog() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->objectName() == "Kestrine")
      return dialog;
  return nullptr;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // Closing the per-study dialogs must not end the program, only the main dialog does.
  app.setQuitOnLastWindowClosed(false);

  zthost::reset();
  zthost::setEcho(true);
  zthost::addDocument(zthost::vmrDocumentType, "subject.vmr");

  const std::string path = zthost::builtPluginPath("Plexa");
  zthost::PluginLibrary library = zthost::loadPlugin(path);
  if (!library.loaded()) {
    std::fprintf(stderr, "zthost-gui: cannot load %s: %s\n", path.c_str(), library.error.c_str());
    return 1;
  }
  std::unique_ptr<OVZTPluginInterface> plugin = zthost::createPlugin(library);
  if (!plugin) {
    std::fprintf(stderr, "zthost-gui: %s has no createPlugin\n", path.c_str());
    return 1;
  }
  if (!plugin->initPlugin()) {
    std::fprintf(stderr, "zthost-gui: the plug-in refused to start\n");
    return 1;
  }
  plugin->execute();

  QPointer<QDialog> dialog = findMainDialog();
  if (!dialog) {
    std::fprintf(stderr, "zthost-gui: the plug-in showed no main dialog\n");
    return 1;
  }
  QObject::connect(dialog, &QObject::destroyed, &app, &QCoreApplication::quit);

  int failures = 0;
  for (const QString &manifest : app.arguments().mid(1)) {
    bool added = false;
    QMetaObject::invokeMethod(dialog, "addManifest", Q_RETURN_ARG(bool, added), Q_ARG(QString, manifest));
    if (!added) {
      std::fprintf(stderr, "zthost-gui: %s was not added\n", qPrintable(manifest));
      ++failures;
    }
  }

  const int result = app.exec();
  plugin.reset();
  return result != 0 ? result : (failures != 0 ? 2 : 0);
}

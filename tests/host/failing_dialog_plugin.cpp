// A stand-in for the network-analysis plug-in whose main dialog throws, for the tests of how
// zthost-gui ends when an exception leaves the plug-in while Qt runs it. "execute" shows a dialog
// named as the plug-in's main dialog that takes manifests, and throws where the environment's
// FAILING_DIALOG names:
//   "throw-in-addManifestSilently": adding a manifest ends with std::bad_alloc;
//   "throw-in-showEvent":    showing the dialog does, inside "execute", before any event loop runs;
//   "throw-in-timer":        a timer's slot throws something that is no std::exception once the
//                            event loop runs;
//   "throw-in-posted-calls": two calls posted to the dialog throw, each once the event loop runs;
//   anything else:           nothing throws, and the dialog stays open.
#include "ovztplugininterface.h"

#include <QByteArray>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace {

std::string mode() {
  const char *value = std::getenv("FAILING_DIALOG");
  return value ? value : "";
}

} // namespace

class FailingDialog : public QDialog {
  Q_OBJECT
public:
  FailingDialog() {
    setObjectName("Kestrine");
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [] { throw 27; });
  }

  Q_INVOKABLE QString addManifestSilently(const QByteArray &) {
    if (mode() == "throw-in-addManifestSilently")
      throw std::bad_alloc();
    return QString();
  }

  void start() {
    if (mode() == "throw-in-timer")
      timer.start(0);
    if (mode() == "throw-in-posted-calls")
      for (const char *what : {"the first posted call failed", "the second posted call failed"})
        QMetaObject::invokeMethod(
            this, [what] { throw std::runtime_error(what); }, Qt::QueuedConnection);
  }

protected:
  void showEvent(QShowEvent *event) override {
    if (mode() == "throw-in-showEvent")
      throw std::bad_alloc();
    QDialog::showEvent(event);
  }

private:
  QTimer timer;
};

namespace {

class FailingDialogPlugin : public OVZTPluginInterface {
public:
  ~FailingDialogPlugin() override { delete dialog.data(); }
  bool execute() override {
    if (!dialog) {
      dialog = new FailingDialog;
      dialog->start();
    }
    dialog->show();
    return true;
  }
  bool initPlugin() override { return true; }

private:
  QPointer<FailingDialog> dialog;
};

} // namespace

extern "C" {
OVZTPluginInterface *createPlugin() { return new FailingDialogPlugin; }
const char *getPluginName() { return "Plexwork"; }
const char *getPluginVersion() { return "0.0.1"; }
}

#include "failing_dialog_plugin.moc"

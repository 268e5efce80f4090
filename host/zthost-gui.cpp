// The host's Qt side for the network-analysis plug-in: the application object and event loop
// that the plug-in relies on, one VMR document, libPlexa loaded, started and executed, the log
// pane printed to standard output. Manifests named on the command line are added to the main
// dialog as "Add subject" would add them; one that cannot be added is named on standard error
// with the reason, instead of in a message box. Closing the main dialog ends the program, and so
// do SIGINT and SIGTERM, which close it first.
//
//   zthost-gui [--help] [MANIFEST...], Qt's own options among them, "--" ending the options

#include "pluginloader.h"
#include "zthost.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kUsage[] = "usage: zthost-gui [--help] [MANIFEST...]\n";

const char kHelp[] =
    "Opens the network-analysis plug-in's main dialog with the study manifests added; closing it,\n"
    "SIGINT or SIGTERM ends the program. Needs a display, or QT_QPA_PLATFORM=offscreen to run\n"
    "without one. Qt takes its own options (-platform NAME, -style NAME, ...); any other argument\n"
    "that begins with \"-\" is refused, unless it comes after \"--\", which ends the options.\n"
    "\n"
    "Exit status: 0 when every manifest was added and the dialog was closed, or SIGINT or SIGTERM\n"
    "ended it; 1 when the plug-in does not start, or a call into it ended with an exception (its\n"
    "dialog's handling of an event included); 2 when a manifest was not added, when no display can\n"
    "be opened, or for an option that neither zthost-gui nor Qt knows.\n";

// The main dialog names itself "Kestrine"; the program reaches it only through Qt's own
// object model, as the plug-in's classes are private to the plug-in.
QDialog *findMainDialog() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->objectName() == "Kestrine")
      return dialog;
  return nullptr;
}

// A signal only writes a byte here; the event loop reads it and ends the program as a closed
// dialog would, so that the plug-in is deleted before its library goes.
int signalPipe[2] = {-1, -1};

void onEndSignal(int) { (void)!write(signalPipe[1], "x", 1); }

// Installed before anything else, so that a signal arriving while the plug-in starts or the
// manifests are added is kept until the event loop runs.
bool catchEndSignals() {
  if (pipe(signalPipe) != 0)
    return false;
  for (int fd : signalPipe)
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

const char kNoDisplay[] = "zthost-gui: there is no display to open (%s): run it as QT_QPA_PLATFORM=offscreen "
                          "zthost-gui to draw the dialog off screen\n";

bool isOption(const char *arg, const char *name) {
  return std::strcmp(arg, name) == 0 || (*arg == '-' && std::strcmp(arg + 1, name) == 0);
}

// What Qt is told to open, as the user gave it ("DISPLAY=:1 -platform xcb"); empty when nothing
// names a display or a platform. A platform or display named on the command line counts as Qt's
// own variable.
std::string displaySettings(int argc, char **argv) {
  std::string settings;
  auto add = [&](const std::string &setting) { settings += (settings.empty() ? "" : " ") + setting; };
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char *value = std::getenv(name); value && *value)
      add(std::string(name) + "=" + value);
  for (int i = 1; i + 1 < argc; ++i)
    if (isOption(argv[i], "-platform") || isOption(argv[i], "-display"))
      add(std::string(argv[i]) + " " + argv[i + 1]);
  for (char &c : settings)
    if (c == '\n' || c == '\r')
      c = ' ';
  return settings;
}

// Qt ends with a fatal message and an abort, advising to reinstall, when no platform plug-in starts:
// a display that cannot be reached, a platform that is not there. While the application object is
// made, such a message ends the program as a missing display does; every other message goes on.
QtMessageHandler qtMessages = nullptr;
const char *startingWith = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtFatalMsg && startingWith) {
    std::fflush(stdout);
    std::string reason = std::string("Qt could not open one with ") + startingWith;
    std::fprintf(stderr, kNoDisplay, reason.c_str());
    std::fflush(stderr);
    // Inside Qt's own start, where nothing of the program's is to be kept or undone.
    _exit(2);
  }
  if (qtMessages)
    qtMessages(type, context, message);
}

// The plug-in's slots and event handlers run inside the event loop, where an exception that leaves
// them would end the program through std::terminate. It is reported once, as a call that ends with
// an exception is, and the program ends as a failed run: the event loops quit, and the rest of main
// knows by `failed` not to start or go on.
class Application : public QApplication {
public:
  using QApplication::QApplication;
  bool failed = false;

  bool notify(QObject *receiver, QEvent *event) override {
    // Taken before the event is handled: its handler may delete it along with its receiver.
    const int type = event ? static_cast<int>(event->type()) : 0;
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
      fail(type, error.what());
    } catch (...) {
      fail(type, nullptr);
    }
    return false;
  }

private:
  void fail(int type, const char *what) {
    if (!failed) {
      // No text is built on the heap: the exception may be that memory ran out.
      char call[80];
      std::snprintf(call, sizeof call, "handling of an event of type %d", type);
      zthost::reportPluginException("zthost-gui", call, what);
      std::fflush(stderr);
    }
    failed = true;
    QCoreApplication::exit(1);
  }
};

// The reason on one line: a reason never holds a line break, but the line must not break.
QByteArray oneLine(QString text) {
  text.replace('\n', ' ');
  return text.toLocal8Bit();
}

} // namespace

int main(int argc, char **argv) {
  // A file-size limit is a write error that the run reports, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // A log reader that quits (a pipe into head) must not end the program: the line is dropped.
  std::signal(SIGPIPE, SIG_IGN);
  // "--" ends the options, Qt's as well: Qt sees only the arguments before it, so that a manifest
  // named "-reverse" after it is a manifest.
  int options = argc;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--") == 0) {
      options = i;
      break;
    }
  // Asked for before the application object, which needs a display.
  for (int i = 1; i < options; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
  const std::string settings = displaySettings(options, argv);
  if (settings.empty()) {
    std::fprintf(stderr, kNoDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 2;
  }
  const bool signalsCaught = catchEndSignals();
  if (!signalsCaught)
    std::fprintf(stderr, "zthost-gui: SIGINT and SIGTERM end the program at once: %s\n",
                 std::strerror(errno));

  qtMessages = qInstallMessageHandler(onQtMessage);
  startingWith = settings.c_str();
  // Qt removes from the arguments before "--" the options that it takes.
  int qtArgc = options;
  Application app(qtArgc, argv);
  startingWith = nullptr;
  std::vector<const char *> manifests;
  for (int i = 1; i < qtArgc; ++i) {
    // A lone "-" is no option: it can only name a file.
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "zthost-gui: unknown option %s\n%sSee zthost-gui --help for what it does.\n",
                   QByteArray(argv[i]).replace('\n', ' ').constData(), kUsage);
      return 2;
    }
    manifests.push_back(argv[i]);
  }
  for (int i = options + 1; i < argc; ++i)
    manifests.push_back(argv[i]);
  // Closing the per-study dialogs must not end the program, only the main dialog does.
  app.setQuitOnLastWindowClosed(false);
  std::unique_ptr<QSocketNotifier> endSignal;
  if (signalsCaught) {
    endSignal = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(endSignal.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  }

  zthost::reset();
  zthost::setEcho(true);
  zthost::addDocument(zthost::vmrDocumentType, "subject.vmr");

  const std::string path = zthost::builtPluginPath("Plexa");
  zthost::PluginLibrary library = zthost::loadPlugin(path);
  if (!library.loaded()) {
    std::fprintf(stderr, "zthost-gui: cannot load %s: %s\n", path.c_str(), library.error.c_str());
    return 1;
  }
  // A call into the plug-in that ends with an exception ends the program as one that the plug-in
  // refused: exit 1.
  std::unique_ptr<OVZTPluginInterface> plugin;
  if (!zthost::callPlugin("zthost-gui", "createPlugin", [&] { plugin = zthost::createPlugin(library); }))
    return 1;
  if (!plugin) {
    std::fprintf(stderr, "zthost-gui: %s has no createPlugin\n", path.c_str());
    return 1;
  }
  bool ready = false;
  if (!zthost::callPlugin("zthost-gui", "initPlugin", [&] { ready = plugin->initPlugin(); }))
    return 1;
  if (!ready) {
    std::fprintf(stderr, "zthost-gui: the plug-in refused to start\n");
    return 1;
  }
  if (!zthost::callPlugin("zthost-gui", "execute", [&] { plugin->execute(); }))
    return 1;

  QPointer<QDialog> dialog = findMainDialog();
  if (!dialog && !app.failed) {
    std::fprintf(stderr, "zthost-gui: the plug-in showed no main dialog\n");
    return 1;
  }
  if (dialog)
    QObject::connect(dialog, &QObject::destroyed, &app, &QCoreApplication::quit);

  int failures = 0;
  // The manifests as the bytes they are: a name that is not text in the locale's encoding still
  // names its file.
  for (std::size_t i = 0; i < manifests.size() && !app.failed; ++i) {
    const QByteArray manifest(manifests[i]);
    QString reason;
    bool invoked = false;
    if (!zthost::callPlugin("zthost-gui", "addManifestSilently", [&] {
          invoked = QMetaObject::invokeMethod(dialog, "addManifestSilently", Q_RETURN_ARG(QString, reason),
                                              Q_ARG(QByteArray, manifest));
        })) {
      app.failed = true;
      break;
    }
    if (!invoked)
      reason = "the plug-in's dialog takes no manifests";
    if (!reason.isEmpty()) {
      std::fprintf(stderr, "zthost-gui: cannot add %s: %s\n",
                   QByteArray(manifest).replace('\n', ' ').constData(), oneLine(reason).constData());
      std::fflush(stderr);
      ++failures;
    }
  }
  if (!app.failed && QGuiApplication::platformName() == "offscreen") {
    std::fputs(
        "zthost-gui: the dialog is drawn off screen, where nothing shows it; Ctrl-C ends the program\n",
        stderr);
    std::fflush(stderr);
  }

  const int result = app.failed ? 1 : app.exec();
  // Ended by a signal or a failure, the dialog is still open: it goes before the plug-in and its
  // library.
  delete dialog.data();
  plugin.reset();
  if (app.failed)
    return 1;
  return result != 0 ? result : (failures != 0 ? 2 : 0);
}

// libPlexa as the host sees it: loaded by name, its exports, its start and its main dialog.
#include "pluginloader.h"
#include "studyfolder.h"
#include "zthost.h"

#include <QApplication>
#include <QDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>

#include <algorithm>

namespace {

const char *const versionMessage =
    "Plugin> Can not execute this plugin - OrvaneZT version 2.6.0 or higher required.";

// Loads the built plug-in on the first call only; the function-local static keeps that one library
// for every test function, so init just checks it loaded and prints the loader's error text if
// not.
zthost::PluginLibrary &plexa() {
  static zthost::PluginLibrary library = zthost::loadPlugin(zthost::builtPluginPath("Plexa"));
  return library;
}

// The plug-in's classes are its own: the test reaches the dialog through Qt's object model.
QList<QDialog *> mainDialogs() {
  QList<QDialog *> found;
  // Only top-level widgets are scanned, and a dialog counts only by its object name, so a dialog
  // with a parent or another name is not found.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == "Kestrine")
      found << d;
  return found;
}

} // namespace

class TestPlugin : public QObject {
  Q_OBJECT
private slots:
  // Runs before every test function: the host double is reset before each test reads its message
  // boxes, log texts, calls and documents.
  void init() {
    zthost::reset();
    QVERIFY2(plexa().loaded(), plexa().error.c_str());
  }

  // Each row pairs an exported function name with the text the plug-in returns through it; the
  // description row expects an empty string.
  void exports_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("name") << "getPluginName"
                          << "Plexwork";
    QTest::newRow("description") << "getPluginDescription"
                                 << "";
    QTest::newRow("author") << "getAuthor"
                            << "<i>Velmora B.V.</i>";
    QTest::newRow("help") << "getHelpFile"
                          << "index.html";
    QTest::newRow("version") << "getPluginVersion"
                             << "1.0.0-alpha";
    QTest::newRow("script") << "getGUIScript"
                            << "Plexa.js";
  }
  void exports() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    // The symbol must exist before its text is read; the Latin-1 buffer lives until the end of
    // each full expression, which is long enough for the call.
    QVERIFY(zthost::pluginSymbol(plexa(), name.toLatin1().constData()));
    QCOMPARE(QString::fromStdString(zthost::pluginText(plexa(), name.toLatin1().constData())), text);
  }

  void start_refusals_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<int>("documentType"); // -1: no document
    QTest::addColumn<QString>("message");  // empty: the start succeeds
    QTest::newRow("2.5.9 is too old") << 2 << 5 << 9 << 3 << versionMessage;
    QTest::newRow("1.9.9 is too old") << 1 << 9 << 9 << 3 << versionMessage;
    QTest::newRow("2.6.0 passes") << 2 << 6 << 0 << 3 << "";
    QTest::newRow("3.0.0 passes") << 3 << 0 << 0 << 3 << "";
    QTest::newRow("no document") << 2 << 8 << 2 << -1
                                 << "Plugin> No current document available. Please open a VMR.";
    QTest::newRow("not a VMR") << 2 << 8 << 2 << 2
                               << "Plugin> The currently active document is not a VMR document.";
  }
  void start_refusals() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(int, documentType);
    QFETCH(QString, message);
    // The version and document are set before the plug-in is created, so the checks in initPlugin
    // see them.
    zthost::setVersion(major, minor, patch);
    // A type of -1 adds no document at all (the "no document" row); type 2 stands for a non-VMR
    // document and 3 for one that passes.
    if (documentType >= 0)
      zthost::addDocument(documentType, "subject.vmr");
    std::unique_ptr<OVZTPluginInterface> plugin = zthost::createPlugin(plexa());
    QVERIFY(plugin);
    const bool started = plugin->initPlugin();
    // initPlugin returns true exactly for the rows that expect no message.
    QCOMPARE(started, message.isEmpty());
    if (message.isEmpty()) {
      QVERIFY(zthost::messageBoxes().empty());
      return;
    }
    // A refusal shows exactly one message box, writes no log line and opens no main dialog.
    QCOMPARE(zthost::messageBoxes().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(zthost::messageBoxes()[0]), message);
    QVERIFY(zthost::logTexts().empty());
    QVERIFY(mainDialogs().isEmpty());
  }

  // With a VMR document and the host version left by reset, the start writes exactly two log lines
  // and calls no host function outside the six listed.
  void start_logs_two_lines_through_six_host_functions() {
    zthost::addDocument(zthost::vmrDocumentType, "subject.vmr");
    std::unique_ptr<OVZTPluginInterface> plugin = zthost::createPlugin(plexa());
    QVERIFY(plugin->initPlugin());
    const std::vector<std::string> &log = zthost::logTexts();
    QCOMPARE(log.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(log[0]), QString("Plugin> ** Starting Plexwork **"));
    QVERIFY(QString::fromStdString(log[1]).startsWith("Plugin> * Please check our support website ("));
    QVERIFY(QString::fromStdString(log[1]).endsWith(") for frequent updates."));
    const std::vector<std::string> &calls = zthost::calls();
    QVERIFY(std::find(calls.begin(), calls.end(), "ztShowLogPane") != calls.end());
    // Any other host function the plug-in calls fails the test and reports that function's name.
    const std::vector<std::string> allowed{"ztGetVersionOfOrvaneZT",
                                           "ztGetIDOfCurrentDocument",
                                           "ztGetDocumentType",
                                           "ztShowLogPane",
                                           "ztLogText",
                                           "ztMessageBox"};
    for (const std::string &call : calls)
      QVERIFY2(std::find(allowed.begin(), allowed.end(), call) != allowed.end(), call.c_str());
  }

  // A second execute while the dialog is open reuses it, so one dialog stands; after it is closed
  // and deleted, execute builds a fresh one whose subject table is empty.
  void execute_shows_one_dialog_and_a_new_one_after_closing() {
    zthost::addDocument(zthost::vmrDocumentType, "subject.vmr");
    std::unique_ptr<OVZTPluginInterface> plugin = zthost::createPlugin(plexa());
    QVERIFY(plugin->initPlugin());
    QVERIFY(plugin->execute());
    QVERIFY(plugin->execute());
    QList<QDialog *> dialogs = mainDialogs();
    QCOMPARE(dialogs.size(), 1);
    // A guarded pointer turns null once the dialog is deleted, which is how the close-and-delete
    // behaviour is observed.
    QPointer<QDialog> first = dialogs[0];
    QVERIFY(first->isVisible());
    QCOMPARE(first->parentWidget(), nullptr);
    // Qt adds the decoration hints of a top-level window; the type is a plain window, not a dialog.
    QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(first->windowType(), Qt::Window);
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    QTemporaryDir tmp;
    bool added = false;
    // addManifest is called by name through the meta-object system, since the test cannot see the
    // dialog's class; it receives the path of a study folder written into the temporary directory.
    QVERIFY(QMetaObject::invokeMethod(first, "addManifest", Q_RETURN_ARG(bool, added),
                                      Q_ARG(QString, writeStudyFolder(tmp.filePath("s"), StudyFiles{}))));
    QVERIFY(added);
    QCOMPARE(first->findChild<QTableView *>("tbl_Subjects")->model()->rowCount(), 1);

    first->close();
    // QTRY_VERIFY keeps the event loop running until the deferred deletion happens or the wait
    // times out.
    QTRY_VERIFY(first.isNull());
    QVERIFY(plugin->execute());
    dialogs = mainDialogs();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs[0]->findChild<QTableView *>("tbl_Subjects")->model()->rowCount(), 0);

    // The host deletes the plug-in object; the dialog stays until the user closes it.
    plugin.reset();
    // The raw pointer was taken before the plug-in object was deleted; wrapping it now checks that
    // the dialog outlived the plug-in.
    QPointer<QDialog> second = dialogs[0];
    QVERIFY(!second.isNull());
    second->close();
    QTRY_VERIFY(second.isNull());
  }
};

QTEST_MAIN(TestPlugin)
#include "test_plugin.moc"

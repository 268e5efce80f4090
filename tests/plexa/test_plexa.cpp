#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "odd_files.h"
#include "plexa.h"
#include "studyfolder.h"
#include "zthost.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>

#include "modal_driver.h"

#include <boost/property_tree/json_parser.hpp>

#include <functional>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace {

// Runs `act` once the next modal window opens (the file dialog or a message box) and records
// what that window was; `act` must close it. A watcher that saw none stops watching when it goes.
struct ModalWatcher {
  QString title;
  QString text;
  bool seen = false;
  QPointer<QTimer> timer;
  ModalWatcher() = default;
  ModalWatcher(const ModalWatcher &) = delete;
  ModalWatcher &operator=(const ModalWatcher &) = delete;
  ~ModalWatcher() { delete timer; }
  void expect(std::function<void(QWidget *)> act) {
    seen = false;
    delete timer;
    timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this, act] {
      QWidget *modal = QApplication::activeModalWidget();
      if (!modal)
        return;
      timer->stop();
      timer->deleteLater();
      seen = true;
      title = modal->windowTitle();
      if (auto *box = qobject_cast<QMessageBox *>(modal))
        text = box->text();
      act(modal);
    });
    timer->start();
  }
};

void chooseFile(QWidget *modal, const QString &path) {
  auto *dialog = qobject_cast<QFileDialog *>(modal);
  QVERIFY(dialog);
  // Typed into the name field as a user would: selectFile() races the dialog's directory
  // loading when the file lies outside the directory the dialog opened in.
  auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
  QVERIFY(name);
  name->setText(path);
  QCOMPARE(dialog->selectedFiles(), QStringList{path});
  static_cast<QDialog *>(dialog)->accept();
}

void closeBox(QWidget *modal) {
  auto *box = qobject_cast<QMessageBox *>(modal);
  QVERIFY(box);
  box->accept();
}

template <typename T> T *child(QWidget &w, const char *name) {
  T *c = w.findChild<T *>(name);
  if (!c)
    qFatal("no widget %s", name);
  return c;
}

QPushButton *viewButton(Plexa &dialog, int row) {
  auto *table = child<QTableView>(dialog, "tbl_Subjects");
  return qobject_cast<QPushButton *>(table->indexWidget(table->model()->index(row, 1)));
}

QStringList rowIds(Plexa &dialog) {
  QAbstractItemModel *model = child<QTableView>(dialog, "tbl_Subjects")->model();
  QStringList ids;
  for (int r = 0; r < model->rowCount(); ++r)
    ids << model->data(model->index(r, 0)).toString();
  return ids;
}

// Rows, the "row" properties of their buttons and the loaded studies must agree.
void verifyInStep(Plexa &dialog, const QStringList &expectedIds) {
  QCOMPARE(rowIds(dialog), expectedIds);
  QCOMPARE(dialog.studyCount(), expectedIds.size());
  for (int r = 0; r < expectedIds.size(); ++r) {
    QPushButton *button = viewButton(dialog, r);
    QVERIFY(button);
    QCOMPARE(button->text(), QString("View"));
    QCOMPARE(button->property("row").toInt(), r);
    QCOMPARE(QString::fromStdString(dialog.loadedStudy(r)->study().uniqueId()), expectedIds[r]);
  }
}

// Host input files of one subject: a VTC of 12 volumes over a 3 x 3 x 3 box and four VOIs.
void writeRunInputs(const QString &vtcPath, const QString &voiPath) {
  zthost::Vtc vtc;
  vtc.nrOfVolumes = 12;
  vtc.xEnd = vtc.yEnd = vtc.zEnd = 3;
  vtc.dataType = 2;
  vtc.floatData.resize(12 * 27);
  for (std::size_t i = 0; i < vtc.floatData.size(); ++i)
    vtc.floatData[i] = float((i * 7919) % 23) + 0.5f * float(i % 12);
  QVERIFY(zthost::writeVTCFile(vtcPath.toStdString(), vtc));
  zthost::VoiSet set;
  set.vois = {{"Amyg", {{0, 0, 0}, {1, 0, 0}}},
              {"Hipp", {{0, 1, 0}}},
              {"Ins", {{2, 2, 2}, {1, 1, 1}}},
              {"Thal", {{2, 0, 1}}}};
  QVERIFY(zthost::writeVOIFile(voiPath.toStdString(), set));
}

// Presses every button of a per-study dialog (the views and the measures) and closes the windows
// they open, as a user trying everything would; a modal refusal is answered.
void pressEveryButton(ConnectivityObjectUI &view) {
  auto *tabs = view.findChild<QTabWidget *>("tabWidget");
  QSet<QAbstractButton *> pressed;
  for (int t = 0; t < tabs->count(); ++t) {
    tabs->setCurrentIndex(t);
    QApplication::processEvents();
    for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
      if (pressed.contains(button) || !button->isEnabled() || !button->isVisibleTo(&view) ||
          button->objectName() == "pb_Close")
        continue;
      pressed.insert(button);
      // Bound to the dialog, so that no closer outlives it and closes a later test's box.
      QTimer::singleShot(200, &view, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
          modal->close();
      });
      button->click();
      QApplication::processEvents();
    }
  }
  QVERIFY(pressed.size() >= 2);
  for (QWidget *window : view.findChildren<QWidget *>())
    if (window->isWindow() && window->isVisible())
      window->close();
}

QString screenshotDir() {
  const QString dir = qEnvironmentVariable("NODARA_SCREENSHOTS", QDir::tempPath());
  QDir().mkpath(dir);
  return dir;
}

} // namespace

class TestPlexa : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  QStringList manifests; // three studies of three, four and two nodes

  bool addThroughFileDialog(Plexa &dialog, const QString &path, ModalWatcher &watcher) {
    watcher.expect([path](QWidget *modal) { chooseFile(modal, path); });
    QTest::mouseClick(child<QPushButton>(dialog, "pb_AddSubject"), Qt::LeftButton);
    return watcher.seen;
  }

  // That "View" was refused with the "Caution." box saying `text`, and left nothing open.
  void verifyRefused(Plexa &dialog, const ModalWatcher &watcher, const QString &text) {
    QVERIFY2(watcher.seen, "the study opened");
    QCOMPARE(watcher.title, QString("Caution."));
    QCOMPARE(watcher.text, text);
    QVERIFY(dialog.findChildren<ConnectivityObject *>().isEmpty());
    QVERIFY(dialog.findChildren<ConnectivityObjectUI *>().isEmpty());
  }

  // The study `files` in a folder named `prefix` and the running test row, its final matrix file
  // holding `csv` as it stands; the path of that file, empty when it could not be written.
  QString studyWithMatrixBytes(const char *prefix, const StudyFiles &files, const QByteArray &csv) {
    const QString folder =
        tmp.filePath(QString("%1_%2").arg(prefix, QTest::currentDataTag()).replace(' ', '_'));
    writeStudyFolder(folder, files);
    const QString matrix = folder + "/5_final_mtx_absolute.csv";
    QFile file(matrix);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(csv) != qint64(csv.size()))
      return QString();
    return matrix;
  }

private slots:
  void initTestCase() {
    for (int s = 0; s < 3; ++s) {
      StudyFiles files;
      files.id = "subject-" + std::to_string(s + 1);
      files.voiNames = {"V1", "V2", "V3", "V4"};
      files.selected = s == 1 ? std::vector<int>{3, 0, 1, 2} : std::vector<int>{2, 0, 1};
      if (s == 2)
        files.selected = {1, 3};
      files.matrices = {distinctMatrix(int(files.selected.size()), 0.1f * float(s + 1))};
      manifests << writeStudyFolder(tmp.filePath(QString("study%1").arg(s + 1)), files);
    }
  }

  void state_after_construction() {
    Plexa dialog;
    QCOMPARE(dialog.objectName(), QString("Kestrine"));
    // Qt adds the decoration hints of a top-level window; the type is a plain window, not a dialog.
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(dialog.windowType(), Qt::Window);
    QCOMPARE(dialog.windowTitle(), QString("Tessaly Plugin"));
    QCOMPARE(dialog.size(), QSize(439, 552));
    QVERIFY(!child<QPushButton>(dialog, "pb_RemoveSubject")->isEnabled());
    QVERIFY(!child<QPushButton>(dialog, "pb_RemoveAll")->isEnabled());
    QVERIFY(child<QPushButton>(dialog, "pb_AddSubject")->isEnabled());
    QCOMPARE(child<QLabel>(dialog, "lbl_SubjectsCounter")->text(), QString("0"));
    QVERIFY(child<QCheckBox>(dialog, "cbox_KeepOnTop")->isChecked());

    auto *tabs = child<QTabWidget>(dialog, "tabWidget");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QString("Data"));
    QVERIFY(!tabs->isTabVisible(1));
    QVERIFY(!child<QWidget>(dialog, "tab_GroupAnalysis")->isEnabled());

    auto *table = child<QTableView>(dialog, "tbl_Subjects");
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->model()->rowCount(), 0);
    QCOMPARE(table->model()->columnCount(), 2);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QString("Study ID"));
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QString(""));
    QVERIFY(!table->model()->headerData(0, Qt::Vertical).isValid());
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
  }

  void opens_at_the_form_size() {
    Plexa dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(439, 552));
    // The hidden page stays a page of the tab widget; the visible one still fits whole.
    auto *tabs = child<QTabWidget>(dialog, "tabWidget");
    QCOMPARE(tabs->indexOf(child<QWidget>(dialog, "tab_GroupAnalysis")), 1);
    for (QPushButton *button : child<QWidget>(dialog, "tab_Data")->findChildren<QPushButton *>())
      QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->objectName()));
    QVERIFY(dialog.grab().save(screenshotDir() + "/plexa_main_dialog_opened.png"));
  }

  void add_three_through_the_file_dialog_then_remove_one() {
    Plexa dialog;
    dialog.show();
    ModalWatcher watcher;
    QSignalSpy inserted(child<QTableView>(dialog, "tbl_Subjects")->model(),
                        &QAbstractItemModel::rowsInserted);
    for (const QString &manifest : manifests)
      QVERIFY(addThroughFileDialog(dialog, manifest, watcher));
    QCOMPARE(watcher.title, QString("Select json file"));
    QCOMPARE(inserted.count(), 3);
    verifyInStep(dialog, {"subject-1", "subject-2", "subject-3"});
    QVERIFY(child<QPushButton>(dialog, "pb_RemoveSubject")->isEnabled());
    QCOMPARE(child<QLabel>(dialog, "lbl_SubjectsCounter")->text(), QString("3"));
    QCOMPARE(dialog.loadedStudy(1)->workDirectory(), QFileInfo(manifests[1]).absolutePath().toStdString());

    // Nothing selected: nothing removed.
    QTest::mouseClick(child<QPushButton>(dialog, "pb_RemoveSubject"), Qt::LeftButton);
    verifyInStep(dialog, {"subject-1", "subject-2", "subject-3"});

    auto *table = child<QTableView>(dialog, "tbl_Subjects");
    table->selectRow(1);
    QSignalSpy removed(table->model(), &QAbstractItemModel::rowsRemoved);
    QTest::mouseClick(child<QPushButton>(dialog, "pb_RemoveSubject"), Qt::LeftButton);
    QCOMPARE(removed.count(), 1);
    verifyInStep(dialog, {"subject-1", "subject-3"});
    const QString shot = screenshotDir() + "/plexa_main_dialog.png";
    QVERIFY(dialog.grab().save(shot));

    // The button that moved up opens the study that moved with it.
    QTest::mouseClick(viewButton(dialog, 1), Qt::LeftButton);
    QList<ConnectivityObject *> objects = dialog.findChildren<ConnectivityObject *>();
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects[0]->study()->study().uniqueId(), std::string("subject-3"));

    table->selectRow(0);
    QTest::mouseClick(child<QPushButton>(dialog, "pb_RemoveSubject"), Qt::LeftButton);
    table->selectRow(0);
    QTest::mouseClick(child<QPushButton>(dialog, "pb_RemoveSubject"), Qt::LeftButton);
    verifyInStep(dialog, {});
    QVERIFY(!child<QPushButton>(dialog, "pb_RemoveSubject")->isEnabled());
    // The open study owns its data: it still reads after its row is gone.
    QCOMPARE(objects[0]->voisNames(), (QStringList{"V2", "V4"}));
    QCOMPARE(objects[0]->study()->study().uniqueId(), std::string("subject-3"));
  }

  // The counter above the table reads the number of studies in the list after every add and
  // remove, whatever way the study came or went; one that is not added, or not removed, leaves it.
  void counter_follows_every_add_and_remove() {
    Plexa dialog;
    dialog.show();
    auto *counter = child<QLabel>(dialog, "lbl_SubjectsCounter");
    auto *table = child<QTableView>(dialog, "tbl_Subjects");
    auto *remove = child<QPushButton>(dialog, "pb_RemoveSubject");
    ModalWatcher files, box;
    const auto verifyCount = [&](int count) {
      QCOMPARE(counter->text(), QString::number(count));
      QCOMPARE(table->model()->rowCount(), count);
      QCOMPARE(dialog.studyCount(), count);
    };
    const QString refused = tmp.filePath("counter_refused.json");
    {
      QFile file(refused);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("{}");
    }

    for (int i = 0; i < manifests.size(); ++i) {
      QVERIFY(addThroughFileDialog(dialog, manifests[i], files));
      verifyCount(i + 1);
    }
    // A manifest the reader refuses: the file dialog, then the Caution box.
    files.expect([&](QWidget *modal) {
      box.expect(closeBox);
      chooseFile(modal, refused);
    });
    QTest::mouseClick(child<QPushButton>(dialog, "pb_AddSubject"), Qt::LeftButton);
    QVERIFY(files.seen);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("Caution."));
    verifyCount(3);
    files.expect([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    QTest::mouseClick(child<QPushButton>(dialog, "pb_AddSubject"), Qt::LeftButton);
    QVERIFY(files.seen);
    verifyCount(3);
    // A host adding studies without the file dialog counts as well.
    QCOMPARE(dialog.addManifestSilently(QFile::encodeName(manifests[0])), QString());
    verifyCount(4);
    QVERIFY(!dialog.addManifestSilently(QFile::encodeName(refused)).isEmpty());
    verifyCount(4);

    // "Remove selected" with nothing selected removes nothing.
    table->clearSelection();
    QTest::mouseClick(remove, Qt::LeftButton);
    verifyCount(4);
    for (int count = 3; count >= 0; --count) {
      table->selectRow(count % 2); // from the middle, then the first row
      QTest::mouseClick(remove, Qt::LeftButton);
      verifyCount(count);
    }
    QVERIFY(!remove->isEnabled());
    QVERIFY(addThroughFileDialog(dialog, manifests[2], files));
    verifyCount(1);
  }

  void studies_written_by_the_connectivity_plugin() {
    const QString vtc = tmp.filePath("run.vtc"), voi = tmp.filePath("run.voi");
    writeRunInputs(vtc, voi);
    const QStringList selections{"0,1,2,3", "3,1", "2,0,1"};
    QStringList written;
    for (int s = 0; s < selections.size(); ++s) {
      const QString out = tmp.filePath(QString("linka%1").arg(s));
      QProcess run;
      run.start(qEnvironmentVariable("NODARA_BIN") + "/zthost-run",
                {"--vtc", vtc, "--voi", voi, "--select", selections[s], "--out", out, "--id",
                 QString("linka-%1").arg(s)});
      QVERIFY(run.waitForFinished(60000));
      QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
      written << out + "/Manifest.json";
    }

    Plexa dialog;
    dialog.show();
    ModalWatcher watcher;
    for (const QString &manifest : written)
      QVERIFY(addThroughFileDialog(dialog, manifest, watcher));
    verifyInStep(dialog, {"linka-0", "linka-1", "linka-2"});

    QTest::mouseClick(viewButton(dialog, 1), Qt::LeftButton);
    ConnectivityObject *object = dialog.findChild<ConnectivityObject *>();
    QVERIFY(object);
    // libLinka keeps the selection in ascending VOI order.
    QCOMPARE(object->voisNames(), (QStringList{"Hipp", "Thal"}));
    const std::vector<Eigen::MatrixXf> matrices = object->connectivityMatrix();
    QCOMPARE(matrices.size(), std::size_t(1));
    const Eigen::MatrixXf onDisk =
        nodara::from_csv(tmp.filePath("linka1/5_final_mtx_absolute.csv").toStdString());
    QCOMPARE(matrices[0].rows(), Eigen::Index(2));
    QVERIFY(matrices[0].isApprox(onDisk));
  }

  void cancelled_file_dialog_adds_nothing() {
    Plexa dialog;
    dialog.show();
    ModalWatcher watcher;
    watcher.expect([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    QTest::mouseClick(child<QPushButton>(dialog, "pb_AddSubject"), Qt::LeftButton);
    QVERIFY(watcher.seen);
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget()); // no message after a cancel
    verifyInStep(dialog, {});
    QVERIFY(!child<QPushButton>(dialog, "pb_RemoveSubject")->isEnabled());
  }

  void refused_manifests_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // A manifest of the system's own writer with one value replaced.
    auto changed = [this](const char *group, const char *key, const QJsonValue &value) {
      QFile original(manifests[0]);
      if (!original.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(manifests[0]));
      QJsonObject root = QJsonDocument::fromJson(original.readAll()).object();
      QJsonObject members = root[group].toObject();
      members[key] = value;
      root[group] = members;
      return QJsonDocument(root).toJson();
    };
    QTest::newRow("malformed") << QByteArray("{ \"manifest-version\": ") << "line 1: expected value";
    QTest::newRow("missing key") << QByteArray("{}") << "the key \"manifest-version\" is missing";
    QTest::newRow("selection not a number")
        << changed("configuration", "selected_vois", QJsonArray{"1", "zero"})
        << "selected_vois[1] is \"zero\", not a whole number";
    QTest::newRow("size beyond the int range")
        << changed("study_data", "VOIs_sizes", QJsonArray{"8", "8", "99999999999"})
        << "VOIs_sizes[2] is \"99999999999\", beyond the whole numbers from -2147483648 to 2147483647";
    QTest::newRow("not UTF-8") << QByteArray("{\n\"comments\": \"caf\xe9\"\n}")
                               << "line 2: invalid code sequence";
    QTest::newRow("nested 100,000 deep") << QByteArray(100000, '[') + QByteArray(100000, ']')
                                         << "line 1: nested deeper than the 3 levels of a study manifest";
    QTest::newRow("not a file") << QByteArray() << "The study manifest cannot be read";
  }
  void refused_manifests() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QString path = tmp.filePath(QString("refused_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    if (content.isNull()) {
      QDir().mkpath(path); // a folder where a manifest was expected
    } else {
      path += ".json";
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    Plexa dialog;
    dialog.show();
    ModalWatcher watcher;
    watcher.expect(closeBox);
    QVERIFY(!dialog.addManifest(path));
    QVERIFY(watcher.seen);
    QCOMPARE(watcher.title, QString("Caution."));
    QVERIFY2(watcher.text.contains(reason), qPrintable(watcher.text));
    QVERIFY(watcher.text.contains(path));
    verifyInStep(dialog, {});
    QVERIFY(!child<QPushButton>(dialog, "pb_RemoveSubject")->isEnabled());
  }

  // The box says why the file is no manifest at all; a host reporting refusals itself gets the same
  // reason without a box, and a FIFO is refused before anything waits on it.
  void manifest_files_that_cannot_be_read_data() {
    QTest::addColumn<QString>("kind"); // "missing" or a kind of putOddFile
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "there is no such file";
    QTest::newRow("dangling link") << "dangling link"
                                   << "there is no such file";
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    QTest::newRow("fifo") << "fifo"
                          << "it is not a regular file";
    QTest::newRow("link to the zero device") << "zero link"
                                             << "it is not a regular file";
    // Any other reason is the system's own.
    QTest::newRow("link to itself") << "link loop"
                                    << "Too many levels of symbolic links";
    QTest::newRow("name beyond the system's limit") << "long name"
                                                    << "File name too long";
  }
  void manifest_files_that_cannot_be_read() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path =
        kind == "long name"
            ? tmp.filePath(QString(300, 'x') + ".json")
            : tmp.filePath(QString("unreadable_%1.json").arg(QTest::currentDataTag()).replace(' ', '_'));
    if (kind != "missing" && kind != "long name")
      QVERIFY(putOddFile(path, kind));
    Watchdog guard(20, "adding a manifest that is not a regular file");
    Plexa dialog;
    dialog.show();
    ModalWatcher watcher;
    watcher.expect(closeBox);
    QVERIFY(!dialog.addManifest(path));
    QVERIFY(watcher.seen);
    QCOMPARE(watcher.title, QString("Caution."));
    QCOMPARE(watcher.text, QString("The study manifest cannot be read:\n%1\n\n%2").arg(path, reason));

    // A box would wait for a click that nobody gives, until the watchdog ends the test.
    QCOMPARE(dialog.addManifestSilently(QFile::encodeName(path)), reason);
    verifyInStep(dialog, {});
  }

  void a_host_adds_manifests_without_a_box() {
    Watchdog guard(20, "a message box while a host adds manifests");
    Plexa dialog;
    QCOMPARE(dialog.addManifestSilently(QFile::encodeName(manifests[1])), QString());
    const QString bad = tmp.filePath("silently_refused.json");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    QCOMPARE(dialog.addManifestSilently(QFile::encodeName(bad)),
             QString("the key \"manifest-version\" is missing"));
    QCOMPARE(dialog.addManifestSilently(QFile::encodeName(manifests[0])), QString());
    verifyInStep(dialog, {"subject-2", "subject-1"});
  }

  // A host names the manifest by its bytes: a folder whose name is no UTF-8 text, which no QString
  // carries, is found, and so are the matrices beside the manifest, from a relative name too.
  void a_host_adds_a_study_whose_folder_name_is_not_utf8() {
    StudyFiles files;
    files.id = "latin1";
    files.matrices = {distinctMatrix(3, 0.7f)};
    const QString written = tmp.filePath("latin1_study");
    writeStudyFolder(written, files);
    const QByteArray parent = QFile::encodeName(tmp.path());
    const QByteArray folder = parent + "/caf\xe9";
    QCOMPARE(::rename(QFile::encodeName(written).constData(), folder.constData()), 0);
    // Under its own name again afterwards, so that the temporary folder, which names its files as
    // QStrings, can remove it.
    struct RenamedBack {
      QByteArray from, to;
      ~RenamedBack() { ::rename(from.constData(), to.constData()); }
    } renamedBack{folder, QFile::encodeName(written)};
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    QCOMPARE(::chdir(parent.constData()), 0);
    Plexa dialog;
    dialog.show();
    const QString absolute = dialog.addManifestSilently(folder + "/Manifest.json");
    const QString relative = dialog.addManifestSilently("./caf\xe9//Manifest.json");
    QCOMPARE(::chdir(here.constData()), 0);
    QCOMPARE(absolute, QString());
    QCOMPARE(relative, QString());
    verifyInStep(dialog, {"latin1", "latin1"});
    for (int row : {0, 1}) {
      QCOMPARE(QByteArray::fromStdString(dialog.loadedStudy(row)->workDirectory()), folder);
      QTest::mouseClick(viewButton(dialog, row), Qt::LeftButton);
    }
    const QList<ConnectivityObject *> objects =
        dialog.findChildren<ConnectivityObject *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(objects.size(), 2);
    for (ConnectivityObject *object : objects) {
      const std::vector<Eigen::MatrixXf> matrices = object->connectivityMatrix();
      QCOMPARE(matrices.size(), std::size_t(1));
      QVERIFY(matrices[0].isApprox(distinctMatrix(3, 0.7f)));
    }
  }

  void add_subject_refuses_deep_nesting_behind_a_first_byte_0xEF() {
    // The reader skips three bytes after a first 0xEF; the quote among them opens no string.
    const QString path = tmp.filePath("ef_quote_deep.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xEF\"") + QByteArray(100000, '[') + QByteArray(100000, ']') + "\n");
    file.close();
    QCOMPARE(QFileInfo(path).size(), qint64(200003));
    Plexa dialog;
    dialog.show();
    QString title, text;
    const auto chosen = accept_file_dialog(path);
    const auto answered = answer_message_box(QMessageBox::Ok, &title, &text);
    QTest::mouseClick(child<QPushButton>(dialog, "pb_AddSubject"), Qt::LeftButton);
    stop_modal_drivers();
    QVERIFY(*chosen);
    QVERIFY(*answered);
    QCOMPARE(title, QString("Caution."));
    QVERIFY2(text.contains("line 1: nested deeper than the 3 levels of a study manifest"), qPrintable(text));
    QVERIFY(text.contains(path));
    verifyInStep(dialog, {});
  }

  void manifest_missing_one_key_is_refused() {
    // A manifest of the system's own writer, with one key taken out.
    QFile original(manifests[0]);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(original.readAll()).object();
    QVERIFY(root.contains("study_data"));
    QJsonObject data = root["study_data"].toObject();
    QVERIFY(data.contains("VOIs_names"));
    data.remove("VOIs_names");
    root["study_data"] = data;
    const QString path = tmp.filePath("study1/no_names.json");
    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QJsonDocument(root).toJson());
    broken.close();

    Plexa dialog;
    ModalWatcher watcher;
    watcher.expect(closeBox);
    QVERIFY(!dialog.addManifest(path));
    QCOMPARE(watcher.title, QString("Caution."));
    verifyInStep(dialog, {});
  }

  void view_opens_the_rows_study() {
    Plexa dialog;
    dialog.show();
    for (const QString &manifest : manifests)
      QVERIFY(dialog.addManifest(manifest));
    QTest::mouseClick(viewButton(dialog, 2), Qt::LeftButton);
    QList<ConnectivityObject *> objects =
        dialog.findChildren<ConnectivityObject *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(objects.size(), 1);
    ConnectivityObject *object = objects[0];
    QCOMPARE(object->voisNames(), (QStringList{"V2", "V4"}));
    const std::vector<Eigen::MatrixXf> matrices = object->connectivityMatrix();
    QCOMPARE(matrices.size(), std::size_t(1));
    QVERIFY(matrices[0].isApprox(distinctMatrix(2, 0.3f)));

    QList<ConnectivityObjectUI *> views = dialog.findChildren<ConnectivityObjectUI *>();
    QCOMPARE(views.size(), 1);
    QCOMPARE(views[0]->parentWidget(), &dialog);
    QCOMPARE(views[0]->parentConnectivityObject(), object);
    QVERIFY(views[0]->isVisible());
    QVERIFY(views[0]->grab().save(screenshotDir() + "/plexa_study_dialog.png"));

    // Every press opens a new object and dialog, also for an open study.
    QTest::mouseClick(viewButton(dialog, 2), Qt::LeftButton);
    QCOMPARE(dialog.findChildren<ConnectivityObjectUI *>().size(), 2);
    QCOMPARE(dialog.findChildren<ConnectivityObject *>().size(), 2);
  }

  void unreadable_study_opens_nothing_data() {
    QTest::addColumn<QVector<int>>("selected");
    QTest::addColumn<QByteArray>("csv"); // the final-matrix file's bytes; null: as written
    // What becomes of the file: "" (kept), "missing", "locked" or a kind of putOddFile.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // %1 stands for the final-matrix file's path
    QTest::newRow("selected VOI beyond the names") << QVector<int>{0, 5} << QByteArray() << ""
                                                   << "selected VOI 5 is beyond the 3 VOI names";
    QTest::newRow("negative selected VOI") << QVector<int>{-1} << QByteArray() << ""
                                           << "selected VOI -1 is negative, not one of the 3 VOI names";
    QTest::newRow("matrix cell that is not a number")
        << QVector<int>{0, 1, 2} << QByteArray("0, x, 1\n1, 0, 1\n1, 1, 0") << ""
        << "the matrix file \"%1\" cannot be read: cell 2 on line 1 holds no number: \" x\"";
    QTest::newRow("matrix rows of unequal length")
        << QVector<int>{0, 1, 2} << QByteArray("0, 1, 1\n1, 0\n1, 1, 0") << ""
        << "the matrix file \"%1\" cannot be read: line 2 holds 2 values, line 1 holds 3";
    QTest::newRow("matrix value beyond the float range")
        << QVector<int>{0, 1, 2} << QByteArray("0, 1e99, 1\n1, 0, 1\n1, 1, 0") << ""
        << "the matrix file \"%1\" cannot be read: number out of float range on line 1";
    QTest::newRow("matrix file missing") << QVector<int>{0, 1, 2} << QByteArray() << "missing"
                                         << "the matrix file \"%1\" is missing";
    QTest::newRow("folder in place of the matrix file") << QVector<int>{0, 1, 2} << QByteArray() << "folder"
                                                        << "the matrix file \"%1\" is a folder";
    QTest::newRow("fifo in place of the matrix file") << QVector<int>{0, 1, 2} << QByteArray() << "fifo"
                                                      << "the matrix file \"%1\" is not a regular file";
    QTest::newRow("matrix file linked to the zero device")
        << QVector<int>{0, 1, 2} << QByteArray() << "zero link"
        << "the matrix file \"%1\" is not a regular file";
    QTest::newRow("matrix file linked to a fifo") << QVector<int>{0, 1, 2} << QByteArray() << "fifo link"
                                                  << "the matrix file \"%1\" is not a regular file";
    QTest::newRow("matrix file linked to nothing") << QVector<int>{0, 1, 2} << QByteArray() << "dangling link"
                                                   << "the matrix file \"%1\" is missing";
    QTest::newRow("matrix file without read permission")
        << QVector<int>{0, 1, 2} << QByteArray() << "locked"
        << "the matrix file \"%1\" cannot be read: Permission denied";
  }
  void unreadable_study_opens_nothing() {
    QFETCH(QVector<int>, selected);
    QFETCH(QByteArray, csv);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    if (fault == "locked" && geteuid() == 0)
      QSKIP("root reads every file");
    StudyFiles files;
    files.id = "broken";
    files.matrices = {distinctMatrix(3, 0.5f)};
    files.selected = std::vector<int>(selected.begin(), selected.end());
    const QString folder = tmp.filePath(QString("broken_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    const QString manifest = writeStudyFolder(folder, files);
    const QString matrix = folder + "/5_final_mtx_absolute.csv";
    if (!csv.isNull()) {
      QFile file(matrix);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(csv);
    }
    if (fault == "missing")
      QVERIFY(QFile::remove(matrix));
    else if (fault != "" && fault != "locked")
      QVERIFY(putOddFile(matrix, fault));
    if (fault == "locked")
      QVERIFY(QFile::setPermissions(matrix, QFileDevice::WriteOwner));
    Plexa dialog;
    dialog.show();
    QVERIFY(dialog.addManifest(manifest));
    ModalWatcher watcher;
    watcher.expect(closeBox);
    {
      Watchdog guard(20, "opening a study whose matrix file is not a regular file");
      QTest::mouseClick(viewButton(dialog, 0), Qt::LeftButton);
    }
    verifyRefused(dialog, watcher, QString("The study \"broken\" cannot be opened:\n") + reason.arg(matrix));
  }

  // Whatever the reader refuses in a cell, the Caution box names the file and the line; the
  // reader's own words follow and are its to choose.
  void matrix_cell_the_reader_refuses_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("line");
    QTest::newRow("letters") << QByteArray("0, abc\nabc, 0") << 1;
    QTest::newRow("nothing in a cell of the second line") << QByteArray("0, 0.5\n0.5, , 0") << 2;
    QTest::newRow("a sign without digits") << QByteArray("0, 0.5\n-, 0") << 2;
    // A tab, a blank or a ";" between values leaves text after the first number of the cell.
    QTest::newRow("tab-separated") << QByteArray("0\t0.5\n0.5\t0") << 1;
    QTest::newRow("blank-separated") << QByteArray("0 0.5\n0.5 0") << 1;
    QTest::newRow("semicolon-separated") << QByteArray("0;0.5\n0.5;0") << 1;
  }
  void matrix_cell_the_reader_refuses() {
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    StudyFiles files;
    files.id = "refused";
    files.voiNames = {"A", "B"};
    files.selected = {0, 1};
    files.matrices = {distinctMatrix(2, 0.5f)};
    const QString matrix = studyWithMatrixBytes("refused", files, csv);
    QVERIFY(!matrix.isEmpty());
    const QString manifest = QFileInfo(matrix).path() + "/Manifest.json";

    Plexa dialog;
    dialog.show();
    QVERIFY(dialog.addManifest(manifest));
    ModalWatcher watcher;
    watcher.expect(closeBox);
    QTest::mouseClick(viewButton(dialog, 0), Qt::LeftButton);
    QVERIFY2(watcher.seen, "the study opened");
    QCOMPARE(watcher.title, QString("Caution."));
    const QString start =
        QString("The study \"refused\" cannot be opened:\nthe matrix file \"%1\" cannot be read: ")
            .arg(matrix);
    QVERIFY2(watcher.text.startsWith(start), qPrintable(watcher.text));
    QVERIFY2(QRegularExpression(QString("\\bline %1\\b").arg(line)).match(watcher.text).hasMatch(),
             qPrintable(watcher.text));
    QVERIFY(dialog.findChildren<ConnectivityObjectUI *>().isEmpty());
  }

  void errors_in_the_users_words() {
    QCOMPARE(studyErrorText(std::bad_alloc()), QString("there is not enough memory to read it"));
    QCOMPARE(studyErrorText(boost::property_tree::json_parser_error("cannot open file", "m.json", 0)),
             QString("the file cannot be opened"));
    QCOMPARE(studyErrorText(std::runtime_error("said plainly")), QString("said plainly"));
  }

  void odd_studies_open_with_every_view_guarded_data() {
    QTest::addColumn<int>("listed");     // final files in the manifest
    QTest::addColumn<int>("matrixSize"); // 0: an empty file
    QTest::addColumn<int>("labels");
    QTest::newRow("no final matrix listed") << 0 << 0 << 3;
    // With labels, an empty file is refused like any matrix of another size (see below).
    QTest::newRow("empty final-matrix file") << 1 << 0 << 0;
    QTest::newRow("no labels") << 1 << 3 << 0;
  }
  void odd_studies_open_with_every_view_guarded() {
    QFETCH(int, listed);
    QFETCH(int, matrixSize);
    QFETCH(int, labels);
    StudyFiles files;
    files.id = "odd";
    files.voiNames = {"A", "B", "C", "D"};
    files.selected.clear();
    for (int i = 0; i < labels; ++i)
      files.selected.push_back(i);
    if (listed == 0)
      files.finalFiles = {};
    if (matrixSize > 0)
      files.matrices = {distinctMatrix(matrixSize, 0.4f)};
    const QString folder = tmp.filePath(QString("odd_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    const QString manifest = writeStudyFolder(folder, files);
    if (listed > 0 && matrixSize == 0) {
      QFile empty(folder + "/" + QString::fromStdString(files.finalFiles[0]));
      QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    Plexa dialog;
    dialog.show();
    QVERIFY(dialog.addManifest(manifest));
    QTest::mouseClick(viewButton(dialog, 0), Qt::LeftButton);
    QList<ConnectivityObjectUI *> views = dialog.findChildren<ConnectivityObjectUI *>();
    QCOMPARE(views.size(), 1);
    const std::vector<Eigen::MatrixXf> matrices = views[0]->parentConnectivityObject()->connectivityMatrix();
    QCOMPARE(matrices.size(), std::size_t(listed));
    if (listed > 0)
      QCOMPARE(matrices[0].rows(), Eigen::Index(matrixSize));
    QCOMPARE(views[0]->parentConnectivityObject()->voisNames().size(), labels);
    pressEveryButton(*views[0]);
  }

  // A first line longer than its labels' values can fill is refused as soon as that much has been
  // read: neither the blanks that pad it nor the hole after them is read. A line of the widest
  // values amid blanks, tabs and "\r\n" line ends still opens its study.
  void first_line_padded_past_its_labels_is_refused_unread_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<qint64>("size"); // of the file, the rest a hole; 0: the text alone
    QTest::addColumn<bool>("opens");
    QByteArray padded = "1," + QByteArray(2 << 20, ' ') + "1";
    QTest::newRow("two values padded with 2 MiB of blanks, then a 3 GiB hole")
        << padded << (qint64(3) << 30) << false;
    QByteArray wide;
    for (int r = 0; r < 10; ++r) {
      for (int c = 0; c < 10; ++c)
        wide += QByteArray(c ? "," : "") + " \t -1.17549435e-38  \t";
      wide += ", \r\n";
    }
    QTest::newRow("the widest values amid blanks and tabs, CRLF") << wide << qint64(0) << true;
  }
  void first_line_padded_past_its_labels_is_refused_unread() {
    QFETCH(QByteArray, csv);
    QFETCH(qint64, size);
    QFETCH(bool, opens);
    const StudyFiles files = studyOfNodes("padded", 10);
    const QString matrix = studyWithMatrixBytes("padded", files, csv);
    QVERIFY(!matrix.isEmpty());
    if (size > 0)
      QVERIFY(QFile::resize(matrix, size));
    const QString manifest = QFileInfo(matrix).path() + "/Manifest.json";

    Plexa dialog;
    dialog.show();
    QVERIFY(dialog.addManifest(manifest));
    ModalWatcher watcher;
    watcher.expect(closeBox);
    const qint64 before = bytesReadSoFar();
    QTest::mouseClick(viewButton(dialog, 0), Qt::LeftButton);
    const qint64 after = bytesReadSoFar();
    if (opens) {
      QVERIFY2(!watcher.seen, qPrintable(watcher.text));
      const QList<ConnectivityObjectUI *> views = dialog.findChildren<ConnectivityObjectUI *>();
      QCOMPARE(views.size(), 1);
      const Eigen::MatrixXf read = views[0]->parentConnectivityObject()->connectivityMatrix().at(0);
      QVERIFY(read.isApprox(Eigen::MatrixXf::Constant(10, 10, -1.17549435e-38f)));
      return;
    }
    verifyRefused(dialog, watcher,
                  QString("The study \"padded\" cannot be opened:\nthe matrix file \"%1\" holds a first line "
                          "longer than 10 values can fill (704 bytes); the study has 10 node labels")
                      .arg(matrix));
    if (before < 0)
      QSKIP("the system does not count the bytes a process reads");
    // Far less than the blanks alone; what is read besides the line's start is the dialog's own.
    QVERIFY2(after - before < (1 << 20), qPrintable(QString("%1 bytes read").arg(after - before)));
  }

  // A matrix that is not square, or not one row and column per node label, opens nothing: the
  // views index the labels by its rows and columns. The box names the file and both sizes.
  void misshapen_matrix_opens_nothing_data() {
    QTest::addColumn<int>("labels");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("reason"); // %1 stands for the file's path; empty: the study opens
    const QByteArray k3 = "0, 1, 1\n1, 0, 1\n1, 1, 0";
    QTest::newRow("right size") << 3 << k3 << "";
    // Counting commas would make four values of the first line here.
    QTest::newRow("right size, trailing commas and CRLF")
        << 3 << QByteArray("0, 1, 1, \r\n1, 0, 1,\r\n1, 1, 0,\r\n") << "";
    QTest::newRow("no labels, square") << 0 << k3 << "";
    QTest::newRow("more nodes than labels")
        << 2 << QByteArray("0, 1, 1, 1\n1, 0, 1, 1\n1, 1, 0, 1\n1, 1, 1, 0")
        << "the matrix file \"%1\" holds 4 values on its first line; the study has 2 node labels";
    QTest::newRow("fewer nodes than labels")
        << 4 << QByteArray("0, 1\n1, 0")
        << "the matrix file \"%1\" holds 2 values on its first line; the study has 4 node labels";
    QTest::newRow("not square, first line fits the labels")
        << 3 << QByteArray("0, 1, 1\n1, 0, 1")
        << "the matrix file \"%1\" holds a 2 x 3 matrix; the study has 3 node labels";
    QTest::newRow("one label, two rows")
        << 1 << QByteArray("0.5\n0.5")
        << "the matrix file \"%1\" holds a 2 x 1 matrix; the study has 1 node label";
    QTest::newRow("empty first line")
        << 3 << QByteArray("\n0, 1, 1\n1, 0, 1")
        << "the matrix file \"%1\" holds 0 values on its first line; the study has 3 node labels";
    QTest::newRow("empty file") << 3 << QByteArray("")
                                << "the matrix file \"%1\" holds a 0 x 0 matrix; the study has 3 node labels";
    QTest::newRow("no labels, empty file") << 0 << QByteArray("") << "";
    QTest::newRow("no labels, not square")
        << 0 << QByteArray("0, 1, 1\n1, 0, 1")
        << "the matrix file \"%1\" holds a 2 x 3 matrix, which is not square";
    QTest::newRow("no labels, empty lines")
        << 0 << QByteArray("\n\n") << "the matrix file \"%1\" holds a 2 x 0 matrix, which is not square";
    // First lines longer than one read of the file: counted whole where they end in the second read,
    // cut once they pass the labels before their end.
    const auto ones = [](int n) { return QByteArray("1, ").repeated(n - 1) + "1\n1"; };
    QTest::newRow("first line of two reads, one value short")
        << 30000 << ones(29999)
        << "the matrix file \"%1\" holds 29999 values on its first line; the study has 30000 node labels";
    QTest::newRow("first line of three reads, past the labels in the second")
        << 30000 << ones(50000)
        << "the matrix file \"%1\" holds more than 30000 values on its first line; the study has 30000 node "
           "labels";
  }
  void misshapen_matrix_opens_nothing() {
    QFETCH(int, labels);
    QFETCH(QByteArray, csv);
    QFETCH(QString, reason);
    StudyFiles files;
    files.id = "misshapen";
    files.voiNames = {"A", "B", "C", "D"};
    files.selected.clear();
    for (int i = 0; i < labels; ++i) {
      files.selected.push_back(i);
      if (i >= 4)
        files.voiNames.push_back("V" + std::to_string(i));
    }
    const QString matrix = studyWithMatrixBytes("misshapen", files, csv);
    QVERIFY(!matrix.isEmpty());
    const QString manifest = QFileInfo(matrix).path() + "/Manifest.json";

    Plexa dialog;
    dialog.show();
    QVERIFY(dialog.addManifest(manifest));
    ModalWatcher watcher;
    watcher.expect(closeBox);
    QTest::mouseClick(viewButton(dialog, 0), Qt::LeftButton);
    if (reason.isEmpty()) {
      QVERIFY2(!watcher.seen, qPrintable(watcher.text));
      const QList<ConnectivityObjectUI *> views = dialog.findChildren<ConnectivityObjectUI *>();
      QCOMPARE(views.size(), 1);
      const Eigen::MatrixXf read = views[0]->parentConnectivityObject()->connectivityMatrix().at(0);
      QCOMPARE(read.rows(), read.cols());
      if (labels > 0)
        QCOMPARE(read.rows(), Eigen::Index(labels));
      QVERIFY(read.isApprox(nodara::from_csv(matrix.toStdString())));
      return;
    }
    verifyRefused(dialog, watcher,
                  QString("The study \"misshapen\" cannot be opened:\n") + reason.arg(matrix));
  }

  // A first line longer than the labels is refused from its start: neither that line nor the rest
  // of the file is read, however large. Read whole, the first file would give its exact count of
  // values; the second holds a hole after its values, and a reader that went on would take seconds
  // and then refuse its cells instead.
  void first_line_longer_than_the_labels_is_refused_at_once_data() {
    QTest::addColumn<int>("values");  // on the first line
    QTest::addColumn<qint64>("size"); // of the file, the values followed by a hole; 0: by a second line
    QTest::newRow("a first line of 10,000,000 values, then another line") << 10000000 << qint64(0);
    QTest::newRow("1 x 536,870,912 values' worth, all but the start a hole") << 1000 << qint64(536870912) * 3;
  }
  void first_line_longer_than_the_labels_is_refused_at_once() {
    QFETCH(int, values);
    QFETCH(qint64, size);
    const StudyFiles files = studyOfNodes("wide", 10);
    const QString folder = tmp.filePath(QString("wide_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    const QString manifest = writeStudyFolder(folder, files);
    const QString matrix = folder + "/5_final_mtx_absolute.csv";
    {
      QFile file(matrix);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      const QByteArray line = QByteArray("1, ").repeated(values - 1) + (size > 0 ? "1, " : "1\n1");
      QCOMPARE(file.write(line), qint64(line.size()));
      if (size > 0)
        QVERIFY(file.resize(size));
    }

    Plexa dialog;
    dialog.show();
    QVERIFY(dialog.addManifest(manifest));
    ModalWatcher watcher;
    watcher.expect(closeBox);
    const qint64 before = bytesReadSoFar();
    QVERIFY(before >= 0);
    {
      Watchdog guard(60, "refusing a matrix file of one long first line");
      QTest::mouseClick(viewButton(dialog, 0), Qt::LeftButton);
    }
    const qint64 read = bytesReadSoFar() - before;
    verifyRefused(dialog, watcher,
                  QString("The study \"wide\" cannot be opened:\nthe matrix file \"%1\" holds more than 10 "
                          "values on its first line; the study has 10 node labels")
                      .arg(matrix));
    if (QTest::currentTestFailed())
      return;
    // The start of the first line and the manifest, tens of kilobytes; the first file is 30 MB.
    QVERIFY2(read < 1 << 20, qPrintable(QString("%1 bytes read").arg(read)));
  }

  void dialogs_closed_in_any_order() {
    // Adding a study while another is open, then closing the main dialog under an open study.
    auto *dialog = new Plexa;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Plexa> guard = dialog;
    dialog->show();
    QVERIFY(dialog->addManifest(manifests[0]));
    QTest::mouseClick(viewButton(*dialog, 0), Qt::LeftButton);
    QPointer<ConnectivityObjectUI> first = dialog->findChild<ConnectivityObjectUI *>();
    for (int i = 0; i < 20; ++i)
      QVERIFY(dialog->addManifest(manifests[i % 3]));
    QCOMPARE(first->parentConnectivityObject()->study()->study().uniqueId(), std::string("subject-1"));
    QTest::mouseClick(viewButton(*dialog, 20), Qt::LeftButton);
    pressEveryButton(*first);
    first->close();
    QTRY_VERIFY(first.isNull());
    QTest::mouseClick(viewButton(*dialog, 0), Qt::LeftButton);
    QCOMPARE(dialog->findChildren<ConnectivityObjectUI *>().size(), 2);
    QTest::mouseClick(child<QPushButton>(*dialog, "pb_CloseDialog"), Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
  }

  void keep_on_top_follows_the_check_box() {
    Plexa dialog;
    dialog.show();
    child<QCheckBox>(dialog, "cbox_KeepOnTop")->setChecked(false);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(dialog.isVisible());
    child<QCheckBox>(dialog, "cbox_KeepOnTop")->setChecked(true);
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  }
};

QTEST_MAIN(TestPlexa)
#include "test_plexa.moc"

/*
 * Tests ConnectivityObject, which takes a loaded study, reads each final matrix file listed in the
 * study's manifest when prepare() is called, and can later compute spanning trees and open its
 * dialog. Each test writes a study folder into its own subfolder of the one temporary directory
 * the test object keeps, loads that folder as the main dialog does, and calls prepare() before it
 * reads matrices or names. Odd entries in place of a matrix file, such as fifos, links and
 * folders, must read as an empty matrix, and the other files must still be read.
 */
#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "matrixfile.h"
#include "odd_files.h"
#include "studyfolder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A study as loaded by the main dialog from `manifest`.
LoadedStudy load(const QString &manifest) {
  std::string path = manifest.toStdString();
  // The study's work directory is the absolute folder of the manifest, which is where its final
  // files are found.
  return LoadedStudy(Study::fromJSON(path), QFileInfo(manifest).absolutePath().toStdString());
}

} // namespace

class TestConnectivityObject : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;

private slots:
  void prepare_reads_each_final_file_from_the_manifest_folder() {
    StudyFiles files;
    files.voiNames = {"A", "B", "C", "D"};
    // Selection order, not name order, decides the names: indices 3 and 0 give D, then A.
    files.selected = {3, 0};
    files.finalFiles = {"5_final_mtx_absolute.csv", "5_final_mtx_positive.csv"};
    // Each file gets a different matrix, so a swap or a repeated read would fail the isApprox
    // checks.
    files.matrices = {distinctMatrix(2, 0.5f), distinctMatrix(2, -0.25f)};
    LoadedStudy study = load(writeStudyFolder(tmp.filePath("two_files"), files));

    ConnectivityObject object(&study);
    object.prepare();
    const std::vector<Eigen::MatrixXf> matrices = object.connectivityMatrix();
    // There is one matrix per listed final file, in the listed order.
    QCOMPARE(matrices.size(), std::size_t(2));
    QVERIFY(matrices[0].isApprox(files.matrices[0]));
    QVERIFY(matrices[1].isApprox(files.matrices[1]));
    QCOMPARE(object.voisNames(), (QStringList{"D", "A"}));
    // The manifest lists no conditions or types, and no tree exists before computeMST().
    QVERIFY(object.conditions().isEmpty());
    QVERIFY(object.types().isEmpty());
    QVERIFY(!object.hasMST());
    // The object keeps its own copy of the study.
    QVERIFY(object.study() != &study);
    QCOMPARE(object.study()->workDirectory(), study.workDirectory());
  }

  void missing_or_unlisted_files() {
    StudyFiles none;
    none.finalFiles = {};
    LoadedStudy empty = load(writeStudyFolder(tmp.filePath("no_final"), none));
    ConnectivityObject emptyObject(&empty);
    emptyObject.prepare();
    QVERIFY(emptyObject.connectivityMatrix().empty());
    // With no final files the matrix list is empty, yet the object still holds the study's three
    // names.
    QCOMPARE(emptyObject.voisNames().size(), 3);

    StudyFiles missing; // listed, never written: reads as 0 x 0 in its place
    LoadedStudy absent = load(writeStudyFolder(tmp.filePath("missing"), missing));
    ConnectivityObject absentObject(&absent);
    absentObject.prepare();
    QCOMPARE(absentObject.connectivityMatrix().size(), std::size_t(1));
    // A listed but missing file still takes its place as a 0 × 0 matrix, so the positions of the
    // other files in the list are kept.
    QCOMPARE(absentObject.connectivityMatrix()[0].size(), Eigen::Index(0));
  }

  // The object reads these itself when one takes the file's place after the main dialog looked:
  // nothing blocks, nothing is read without end, and the file's place holds an empty matrix.
  void files_that_are_not_regular_read_as_empty_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem"); // as matrixFileProblem gives it
    // kind names what putOddFile puts at the matrix file's path, and problem is the text
    // matrixFileProblem is expected to give for that entry.
    QTest::newRow("fifo") << "fifo"
                          << "is not a regular file";
    QTest::newRow("link to /dev/zero") << "zero link"
                                       << "is not a regular file";
    QTest::newRow("link to a fifo") << "fifo link"
                                    << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    // A link whose target is missing is reported as missing, not as an entry that is not a regular
    // file.
    QTest::newRow("dangling link") << "dangling link"
                                   << "is missing";
  }
  void files_that_are_not_regular_read_as_empty() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    StudyFiles files;
    files.finalFiles = {"5_final_mtx_absolute.csv", "5_final_mtx_positive.csv"};
    files.matrices = {distinctMatrix(3, 0.5f), distinctMatrix(3, 0.25f)};
    // Spaces in the kind are replaced, so each row gets its own plain folder name.
    const QString folder = tmp.filePath("odd_" + kind).replace(' ', '_');
    LoadedStudy study = load(writeStudyFolder(folder, files));
    // The odd entry replaces the first file after the study was loaded, so only the object's own
    // read meets it.
    const QString odd = folder + "/5_final_mtx_absolute.csv";
    QVERIFY(putOddFile(odd, kind));

    Watchdog guard(20, "reading a matrix file that is not a regular file");
    // Checking matrixFileProblem first makes sure putOddFile produced the intended kind of entry
    // before the reader meets it.
    QCOMPARE(QString::fromStdString(matrixFileProblem(odd.toStdString())), problem);
    ConnectivityObject object(&study);
    object.prepare();
    const std::vector<Eigen::MatrixXf> matrices = object.connectivityMatrix();
    QCOMPARE(matrices.size(), std::size_t(2));
    QCOMPARE(matrices[0].size(), Eigen::Index(0));
    QVERIFY(matrices[1].isApprox(files.matrices[1])); // the next file is read as usual
  }

  void link_to_a_matrix_file_reads_the_file() {
    StudyFiles files;
    files.finalFiles = {"5_final_mtx_absolute.csv"};
    files.matrices = {distinctMatrix(3, 0.5f)};
    const QString folder = tmp.filePath("linked");
    const QString manifest = writeStudyFolder(folder, files);
    const QString matrix = folder + "/5_final_mtx_absolute.csv";
    QVERIFY(QFile::rename(matrix, folder + "/elsewhere.csv"));
    // The link target is relative and resolves from the link's own folder, elsewhere.csv in the
    // study folder.
    QVERIFY(QFile::link("elsewhere.csv", matrix));
    // A link to a regular file is not a problem, which the empty string shows.
    QCOMPARE(matrixFileProblem(matrix.toStdString()), std::string());
    LoadedStudy study = load(manifest);
    ConnectivityObject object(&study);
    object.prepare();
    QCOMPARE(object.connectivityMatrix().size(), std::size_t(1));
    QVERIFY(object.connectivityMatrix()[0].isApprox(files.matrices[0]));
  }

  void prepare_lets_reader_errors_pass() {
    StudyFiles outside;
    // Selected index 7 is past the study's names. The std::out_of_range this raises is not caught
    // inside prepare() and reaches the caller.
    outside.selected = {0, 7};
    LoadedStudy badSelection = load(writeStudyFolder(tmp.filePath("bad_selection"), outside));
    ConnectivityObject object(&badSelection);
    QVERIFY_EXCEPTION_THROWN(object.prepare(), std::out_of_range);
  }

  void spanning_trees_once_per_matrix() {
    StudyFiles files;
    files.finalFiles = {"a.csv", "b.csv"};
    files.matrices = {distinctMatrix(3, 0.5f), distinctMatrix(3, 0.2f)};
    LoadedStudy study = load(writeStudyFolder(tmp.filePath("mst"), files));
    ConnectivityObject object(&study);
    object.prepare();
    object.computeMST();
    QVERIFY(object.hasMST());
    // There is one binary tree and one weighted tree per matrix.
    QCOMPARE(object.mstBinary().size(), std::size_t(2));
    QCOMPARE(object.mst().size(), std::size_t(2));
    // Strengths 0.51 (0-1), 0.52 (0-2), 0.53 (1-2): the tree keeps the two strongest links,
    // each stored once, with its strength as weight.
    const Eigen::MatrixXi links = object.mstBinary()[0] + object.mstBinary()[0].transpose();
    // Adding the transpose counts each link whichever triangle holds it, once at (i, j) and once
    // at (j, i), so two links sum to 4.
    QCOMPARE(links.sum(), 4);
    QCOMPARE(links(0, 1), 0);
    QCOMPARE(links(0, 2), 1);
    QCOMPARE(links(1, 2), 1);
    const Eigen::MatrixXf weights = object.mst()[0] + object.mst()[0].transpose();
    QVERIFY(qFuzzyCompare(weights(1, 2), 0.53f));
    QVERIFY(qFuzzyCompare(weights(0, 2), 0.52f));
    // A second call replaces the trees instead of adding to them, so there are still two.
    object.computeMST();
    QCOMPARE(object.mst().size(), std::size_t(2));

    // Without a study there are no matrices, yet computeMST() still marks the trees as computed,
    // with an empty list.
    ConnectivityObject nothing(nullptr);
    nothing.computeMST();
    QVERIFY(nothing.hasMST());
    QVERIFY(nothing.mst().empty());
  }

  void show_opens_one_dialog_until_it_is_closed() {
    QWidget mainDialog;
    auto *object = new ConnectivityObject(nullptr, &mainDialog);
    object->show();
    // A second show() while the dialog is open must not add another dialog.
    object->show();
    QList<ConnectivityObjectUI *> dialogs = mainDialog.findChildren<ConnectivityObjectUI *>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs[0]->parentConnectivityObject(), object);
    QVERIFY(dialogs[0]->isVisible());
    QVERIFY(dialogs[0]->testAttribute(Qt::WA_DeleteOnClose));

    QPointer<ConnectivityObjectUI> first = dialogs[0];
    // With WA_DeleteOnClose the close only schedules deletion for the event loop, which is why
    // QTRY_VERIFY polls instead of checking at once.
    first->close();
    QTRY_VERIFY(first.isNull());
    object->show(); // the object forgot its closed dialog and opens a new one
    dialogs = mainDialog.findChildren<ConnectivityObjectUI *>();
    QCOMPARE(dialogs.size(), 1);

    QPointer<ConnectivityObjectUI> second = dialogs[0];
    // Here the dialog is gone at once, without waiting for the event loop.
    delete object; // takes its open dialog along
    QVERIFY(second.isNull());
  }
};

QTEST_MAIN(TestConnectivityObject)
#include "test_connectivityobject.moc"

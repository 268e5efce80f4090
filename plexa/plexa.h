#pragma once
// The plug-in's main dialog: the list of loaded studies, each row with a "View" button that opens
// the study in its own dialog.

#include "loadedstudy.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <exception>
#include <memory>
#include <string>
#include <vector>

class SubjectsModel;

/// What an error raised while a study is loaded or opened means, in the user's words: a line and
/// reason of bad JSON, a missing key, a number list entry, a selected VOI outside the names, a
/// matrix file that cannot be read, memory that ran out. O(length of the text).
QString studyErrorText(const std::exception &error);

namespace Ui {
class Plexa;
}

class Plexa : public QDialog {
  Q_OBJECT
public:
  explicit Plexa(QWidget *parent = nullptr);
  ~Plexa() override;

  /// Number of loaded studies (rows of the table).
  int studyCount() const;
  /// The study of row `row`, or null outside the table. Its address is fixed while it is loaded.
  LoadedStudy *loadedStudy(int row);

public slots:
  /// Loads the manifest at `path` as "Add subject" does after its file dialog: appends the study,
  /// its row and its "View" button. A file that cannot be read or a manifest that the reader
  /// refuses adds nothing and explains why in a "Caution." message box. O(manifest size).
  bool addManifest(const QString &path);
  /// Loads the manifest at `path` as addManifest does, but shows no message box: returns why
  /// nothing was added, in the user's words ("there is no such file", "it is a folder", the
  /// system's reason, the reader's line and reason, ...), or an empty text when the study was
  /// added. For a host that reports refusals itself. `path` is the file's name as the system has it,
  /// bytes as they are (a command line's argument), so that a folder whose name is no UTF-8 text is
  /// found as well; a relative one is taken from the current folder. O(manifest size).
  QString addManifestSilently(const QByteArray &path);

private slots:
  bool data_addSubject();
  void data_removeSubject();
  void data_removeAllSubjects();
  void viewConnectivityUI();
  void closeDialog(bool);
  void keepWindowOnTop(bool state);

private:
  void caution(const QString &text);
  // The counter above the table: the number of studies in the list.
  void showStudyCount();
  // Adds the study of the manifest file named `path`, its folder being `folder`, or leaves
  // everything as it was and gives the message box's first line in `headline` and why in `reason`.
  bool loadManifest(const std::string &path, const std::string &folder, QString &headline, QString &reason);

  Ui::Plexa *ui;
  SubjectsModel *subjectsModel = nullptr;
  // Each study at its own address, so adding or removing rows never moves another study.
  std::vector<std::unique_ptr<LoadedStudy>> studies;
};

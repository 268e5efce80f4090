#include "savefiledialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

QString withDefaultSuffix(const QString &path, const QString &suffix) {
  const QString name = path.mid(path.lastIndexOf('/') + 1);
  const QString bare = suffix.startsWith('.') ? suffix.mid(1) : suffix;
  if (name.isEmpty() || name.contains('.') || bare.isEmpty() || QFileInfo(path).isDir())
    return path;
  return path + "." + bare;
}

namespace {

// Qt's own default suffix is added only when the whole path has no dot, so a folder such as
// "study.v2" kept it away. This dialog completes the typed name itself before Qt reads it, so that
// Qt's check for an existing file concerns the file that will be written.
class SaveFileDialog : public QFileDialog {
public:
  SaveFileDialog(QWidget *parent, const QString &filter, const QString &suffix)
      : QFileDialog(parent, "Save as...", QString(), QString()), suffix(suffix) {
    setNameFilter(filter);
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptSave);
    setDefaultSuffix(suffix);
  }

  void accept() override {
    // Only the dialog's own widgets have the name field; a native dialog completes the name itself.
    if (auto *field = findChild<QLineEdit *>("fileNameEdit")) {
      const QString typed = field->text();
      QString path = typed;
      if (path == "~" || path.startsWith("~/"))
        path.replace(0, 1, QDir::homePath());
      if (!path.isEmpty() && QDir::isRelativePath(path))
        path = directory().absoluteFilePath(path);
      const QString completed = withDefaultSuffix(path, suffix);
      if (completed != path)
        field->setText(typed + completed.mid(path.size()));
    }
    QFileDialog::accept();
  }

private:
  QString suffix;
};

} // namespace

QString askSavePath(QWidget *parent, const QString &filter, const QString &suffix) {
  SaveFileDialog dialog(parent, filter, suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  return withDefaultSuffix(dialog.selectedFiles().first(), suffix);
}

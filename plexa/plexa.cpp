#include "plexa.h"

#include "connectivityobject.h"
#include "matrixfile.h"
#include "subjectsmodel.h"
#include "ui_Plexa.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first problem that `check` finds with a final-matrix file of `study`, given the file's path
// and its place in the manifest's list, named with the file; empty when it finds none.
template <typename Check> QString firstMatrixFileProblem(LoadedStudy &study, Check check) {
  const std::string folder = study.workDirectory();
  const std::vector<std::string> names = study.study().outputFinalFile();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = folder + "/" + names[i];
    const std::string problem = check(path, i);
    if (!problem.empty())
      return QString("the matrix file \"%1\" %2")
          .arg(QString::fromStdString(path), QString::fromStdString(problem));
  }
  return QString();
}

// Why a final-matrix file of `study` cannot be read, naming the first such file; empty when every
// listed file is a regular file that opens. An empty file opens: it is an empty matrix.
QString unreadableMatrixFile(LoadedStudy &study) {
  return firstMatrixFileProblem(study,
                                [](const std::string &path, std::size_t) { return matrixFileProblem(path); });
}

// Why a final-matrix file of `study` cannot hold its matrix, seen from the file's first line
// alone, naming the first such file; empty when no first line shows it. A single line may be far too
// long to read whole, so this comes before any file is read.
QString misshapenFirstLine(LoadedStudy &study) {
  std::size_t labels = 0;
  try {
    labels = study.study().selectedVOIsNames().size();
  } catch (const std::exception &) {
    return QString(); // a selection beyond the names is reported as the study is read
  }
  return firstMatrixFileProblem(
      study, [labels](const std::string &path, std::size_t) { return firstLineProblem(path, labels); });
}

// Why a matrix that `object` read does not fit its study, naming the file of the first such one;
// empty when every one is square with a row and column per node label, where the study has labels.
QString misshapenMatrix(LoadedStudy &study, const ConnectivityObject &object) {
  const std::vector<Eigen::MatrixXf> matrices = object.connectivityMatrix();
  const auto labels = std::size_t(object.voisNames().size());
  return firstMatrixFileProblem(study, [&](const std::string &, std::size_t i) {
    return i < matrices.size() ? shapeProblem(matrices[i], labels) : std::string();
  });
}

// Why the manifest file named `path` cannot be read at all, in the user's words or the system's
// own; empty when it is a regular file that opens for reading. A FIFO is refused here, before the
// reader would wait on it.
QString manifestFileProblem(const std::string &path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? QString("there is no such file") : QString::fromLocal8Bit(std::strerror(errno));
  if (S_ISDIR(info.st_mode))
    return "it is a folder";
  if (!S_ISREG(info.st_mode))
    return "it is not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return QString("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
  ::close(fd);
  return QString();
}

// The absolute name of the folder that holds the file named `path`, without a trailing separator:
// the current folder before a relative name, and its "." and empty parts left out. ".." stays, as
// it leads where the system takes it, through links too. Bytes as they are, encoding unknown.
std::string manifestFolder(const std::string &path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    std::string cwd(4096, '\0');
    while (::getcwd(&cwd[0], cwd.size()) == nullptr) {
      // A current folder that is gone holds no manifest either: the file's check refuses it.
      if (errno != ERANGE)
        return ".";
      cwd.resize(cwd.size() * 2);
    }
    absolute = cwd.c_str() + ("/" + path);
  }
  std::string folder;
  std::size_t begin = 0;
  const std::size_t last = absolute.rfind('/');
  while (begin < last) {
    std::size_t end = absolute.find('/', begin);
    const std::string part = absolute.substr(begin, end - begin);
    if (!part.empty() && part != ".")
      folder += "/" + part;
    begin = end + 1;
  }
  return folder.empty() ? "/" : folder;
}

} // namespace

QString studyErrorText(const std::exception &error) {
  namespace pt = boost::property_tree;
  if (const auto *json = dynamic_cast<const pt::json_parser_error *>(&error)) {
    const QString reason = QString::fromStdString(json->message());
    if (json->line() == 0)
      return json->message() == "cannot open file" ? QString("the file cannot be opened") : reason;
    return QString("line %1: %2").arg(json->line()).arg(reason);
  }
  if (const auto *path = dynamic_cast<const pt::ptree_bad_path *>(&error)) {
    try {
      return QString("the key \"%1\" is missing")
          .arg(QString::fromStdString(path->path<pt::ptree::path_type>().dump()));
    } catch (const std::exception &) {
      // A path of another type: the reader's own text still names the key.
    }
  }
  if (dynamic_cast<const std::bad_alloc *>(&error))
    return QString("there is not enough memory to read it");
  return QString::fromUtf8(error.what());
}

Plexa::Plexa(QWidget *parent) : QDialog(parent), ui(new Ui::Plexa) {
  ui->setupUi(this);
  setObjectName("Kestrine");
  setWindowFlags(Qt::WindowStaysOnTopHint);
  // Hiding the page widget alone leaves its tab in the bar; the tab itself must go. A hidden page
  // still counts towards the tab widget's minimum size, and this one's would widen the dialog
  // beyond its own size: it is given no say in the size while it stays hidden.
  ui->tab_GroupAnalysis->setVisible(false);
  ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(ui->tab_GroupAnalysis), false);
  ui->tab_GroupAnalysis->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // The form's icon file "." holds no picture, yet a button with such an icon keeps room for one.
  for (QAbstractButton *button : findChildren<QAbstractButton *>())
    if (!button->icon().isNull() && button->icon().availableSizes().isEmpty())
      button->setIcon(QIcon());
  subjectsModel = new SubjectsModel(ui->tbl_Subjects);
  ui->tbl_Subjects->setModel(subjectsModel);
  ui->tbl_Subjects->setSelectionBehavior(QAbstractItemView::SelectRows);
  ui->tbl_Subjects->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  connect(ui->pb_CloseDialog, &QPushButton::clicked, this, &Plexa::closeDialog);
  connect(ui->cbox_KeepOnTop, &QAbstractButton::toggled, this, &Plexa::keepWindowOnTop);
}

Plexa::~Plexa() {
  // The connectivity objects are Qt children and go after this body; each holds its own copy
  // of its study, so the order does not matter.
  delete ui;
}

int Plexa::studyCount() const { return int(studies.size()); }

LoadedStudy *Plexa::loadedStudy(int row) {
  if (row < 0 || row >= int(studies.size()))
    return nullptr;
  return studies[std::size_t(row)].get();
}

void Plexa::caution(const QString &text) { QMessageBox::warning(this, "Caution.", text); }

void Plexa::showStudyCount() { ui->lbl_SubjectsCounter->setText(QString::number(studies.size())); }

bool Plexa::data_addSubject() {
  const QString path =
      QFileDialog::getOpenFileName(this, "Select json file", QString(), "Linka Study Manifest(*.json)");
  if (path.isEmpty())
    return false;
  return addManifest(path);
}

bool Plexa::addManifest(const QString &path) {
  QString headline, reason;
  if (loadManifest(path.toUtf8().toStdString(), QFileInfo(path).absolutePath().toUtf8().toStdString(),
                   headline, reason))
    return true;
  caution(QString("%1\n%2\n\n%3").arg(headline, path, reason));
  return false;
}

QString Plexa::addManifestSilently(const QByteArray &path) {
  QString headline, reason;
  const std::string name = path.toStdString();
  return loadManifest(name, manifestFolder(name), headline, reason) ? QString() : reason;
}

bool Plexa::loadManifest(const std::string &path, const std::string &folder, QString &headline,
                         QString &reason) {
  reason = manifestFileProblem(path);
  if (!reason.isEmpty()) {
    headline = "The study manifest cannot be read:";
    return false;
  }
  std::unique_ptr<LoadedStudy> loaded;
  try {
    std::string manifest = path;
    Study study = Study::fromJSON(manifest);
    loaded = std::make_unique<LoadedStudy>(study, folder);
  } catch (const std::exception &e) {
    headline = "The study manifest was not added:";
    reason = studyErrorText(e);
    return false;
  }
  const std::string id = loaded->study().uniqueId();
  studies.push_back(std::move(loaded));
  const int n = subjectsModel->addSubject(id);

  auto *view = new QPushButton("View");
  view->setProperty("row", n - 1);
  view->setFlat(true);
  connect(view, &QPushButton::clicked, this, &Plexa::viewConnectivityUI);
  ui->tbl_Subjects->setIndexWidget(subjectsModel->index(n - 1, 1), view);
  view->setEnabled(true);
  ui->pb_RemoveSubject->setEnabled(true);
  showStudyCount();
  return true;
}

void Plexa::viewConnectivityUI() {
  QObject *button = sender();
  if (!button)
    return;
  LoadedStudy *study = loadedStudy(button->property("row").toInt());
  if (!study)
    return;
  // A study that cannot be read whole opens nothing: the user would otherwise see blank views or a
  // matrix without its names. Nor does one whose matrices do not fit its labels, which every view
  // indexes by row and column.
  const QString id = QString::fromStdString(study->study().uniqueId());
  QString refused = unreadableMatrixFile(*study);
  ConnectivityObject *object = nullptr;
  // Every exception refuses the study, also one whose text is empty.
  bool failed = false;
  try {
    if (refused.isEmpty())
      refused = misshapenFirstLine(*study);
    if (refused.isEmpty()) {
      object = new ConnectivityObject(study, this);
      object->prepare();
      refused = misshapenMatrix(*study, *object);
    }
  } catch (const std::exception &e) {
    refused = studyErrorText(e);
    failed = true;
  }
  if (failed || !refused.isEmpty() || !object) {
    delete object;
    caution(QString("The study \"%1\" cannot be opened:\n%2").arg(id, refused));
    return;
  }
  object->show();
}

void Plexa::data_removeSubject() {
  const QModelIndexList selected = ui->tbl_Subjects->selectionModel()->selectedIndexes();
  if (selected.isEmpty())
    return;
  const int row = selected.first().row();
  if (row < 0 || row >= int(studies.size()))
    return;
  // The view deletes the row's button with the row; the buttons below move up and take the
  // new row numbers, so row, button and study stay in step.
  subjectsModel->removeSubject(row);
  studies.erase(studies.begin() + row);
  for (int r = row; r < subjectsModel->rowCount(); ++r)
    if (QWidget *button = ui->tbl_Subjects->indexWidget(subjectsModel->index(r, 1)))
      button->setProperty("row", r);
  ui->pb_RemoveSubject->setEnabled(!studies.empty());
  showStudyCount();
}

void Plexa::data_removeAllSubjects() {}

void Plexa::closeDialog(bool) { close(); }

void Plexa::keepWindowOnTop(bool state) {
  setWindowFlags(state ? windowFlags() | Qt::WindowStaysOnTopHint
                       : windowFlags() & ~Qt::WindowStaysOnTopHint);
  show();
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_plexa.cpp"

#include "plexa.h"

#include "connectivityobject.h"
#include "subjectsmodel.h"
#include "ui_Plexa.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

Plexa::Plexa(QWidget *parent) : QDialog(parent), ui(new Ui::Plexa) {
  ui->setupUi(this);
  setObjectName("Kestrine");
  setWindowFlags(Qt::WindowStaysOnTopHint);
  // Hiding the page widget alone leaves its tab in the bar; the tab itself must go.
  ui->tab_GroupAnalysis->setVisible(false);
  ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(ui->tab_GroupAnalysis), false);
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

bool Plexa::data_addSubject() {
  const QString path =
      QFileDialog::getOpenFileName(this, "Select json file", QString(), "Linka Study Manifest(*.json)");
  if (path.isEmpty())
    return false;
  return addManifest(path);
}

bool Plexa::addManifest(const QString &path) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    caution(QString("The study manifest cannot be read:\n%1").arg(path));
    return false;
  }
  std::unique_ptr<LoadedStudy> loaded;
  try {
    std::string manifest = path.toUtf8().toStdString();
    Study study = Study::fromJSON(manifest);
    loaded = std::make_unique<LoadedStudy>(study, info.absolutePath().toUtf8().toStdString());
  } catch (const std::exception &e) {
    caution(QString("The study manifest was not added:\n%1\n\n%2").arg(path, QString::fromUtf8(e.what())));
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
  return true;
}

void Plexa::viewConnectivityUI() {
  QObject *button = sender();
  if (!button)
    return;
  LoadedStudy *study = loadedStudy(button->property("row").toInt());
  if (!study)
    return;
  auto *object = new ConnectivityObject(study, this);
  try {
    object->prepare();
  } catch (const std::exception &e) {
    // A half-read study opens nothing: the user would otherwise see a matrix without its names.
    delete object;
    caution(QString("The study \"%1\" cannot be opened:\n%2")
                .arg(QString::fromStdString(study->study().uniqueId()), QString::fromUtf8(e.what())));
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
}

void Plexa::data_removeAllSubjects() {}

void Plexa::closeDialog(bool) { close(); }

void Plexa::keepWindowOnTop(bool state) {
  setWindowFlags(state ? windowFlags() | Qt::WindowStaysOnTopHint
                       : windowFlags() & ~Qt::WindowStaysOnTopHint);
  show();
}

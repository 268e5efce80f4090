/*
 * Main window of the circular plot. CircularPlotWidget does the drawing, and this window feeds it
 * label names and matrices taken from the ConnectivityObject of its parent ConnectivityObjectUI
 * dialog. The slider's value, counted from 1, picks the matrix shown and the condition name, type
 * and tree passed with it. A range control filters weights, and a context menu exports the plot as
 * PNG. Data is reached only through connectivityObject(), which is null under any other parent;
 * each caller that needs it then does nothing.
 */
#include "circularplot.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPixmap>
#include <vector>

#include "circularplotwidget.h"
#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "loadedstudy.h"
#include "savefiledialog.h"
#include "ui_CircularPlotWindow.h"

CircularPlot::CircularPlot(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), ui(new Ui_CircularPlotWindow) {
  m_widget = new CircularPlotWidget(this);
  ui->setupUi(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &CircularPlot::showContextMenu);
  // This comes after setupUi, because mainVLayout exists only once the form is built. Inserting at
  // 0 puts the plot above the form's own widgets.
  ui->mainVLayout->insertWidget(0, m_widget, 0, Qt::Alignment());
  // Runs in the constructor, so the parent dialog must already be passed in for the slider to be
  // filled.
  setupConditions();
}

CircularPlot::~CircularPlot() { delete ui; }

ConnectivityObject *CircularPlot::connectivityObject() const {
  auto *dialog = qobject_cast<ConnectivityObjectUI *>(parent());
  return dialog ? dialog->parentConnectivityObject() : nullptr;
}

void CircularPlot::setupConditions() {
  ConnectivityObject *object = connectivityObject();
  if (!object)
    return;
  LoadedStudy *loaded = object->study();
  const QMap<int, QString> conditions = object->conditions();
  // The slider appears only for a study that uses the protocol and has conditions. Its strings are
  // the condition names in ascending key order, as QMap gives them.
  if (loaded && loaded->study().usesProto() && !conditions.isEmpty()) {
    ui->hSlider_Conditions->setStrings(conditions.values());
    return;
  }
  // Without conditions the plot takes the whole window.
  ui->hSlider_Conditions->hide();
  ui->hSpacer_ConditionsLeft->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
  ui->hSpacer_ConditionsRight->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
  ui->hLayout_Conditions->invalidate();
}

void CircularPlot::setLabels() {
  ConnectivityObject *object = connectivityObject();
  if (!object)
    return;
  QStringList names = object->voisNames();
  m_widget->setLabels(names);
}

void CircularPlot::plotFirst() {
  ConnectivityObject *object = connectivityObject();
  if (!object)
    return;
  const std::vector<Eigen::MatrixXf> matrices = object->connectivityMatrix();
  if (!matrices.empty())
    m_widget->plotMatrix(matrices.front());
}

void CircularPlot::plotMatrix(const Eigen::MatrixXf &m) { m_widget->plotMatrix(m); }

void CircularPlot::plotMatrix(const Eigen::MatrixXf &m, Protocol::Condition::Type type, QVariant data) {
  m_widget->plotMatrix(m, type, data);
}

void CircularPlot::valueChanged() {
  // Shares m_mutex with displayRangeChanged, so the two slots never redraw the widget at the same
  // time.
  QMutexLocker lock(&m_mutex);
  auto *slider = qobject_cast<MySlider *>(sender());
  if (!slider)
    return;
  const int value = slider->value();
  ConnectivityObject *object = connectivityObject();
  if (!object)
    return;

  // A slider value of 1 selects index 0: the first matrix, condition and tree.
  const int index = value - 1;
  const std::vector<Eigen::MatrixXf> matrices = object->connectivityMatrix();
  const QStringList names = object->conditions().values();
  const QList<Protocol::Condition::Type> types = object->types().values();
  std::vector<Eigen::MatrixXi> trees;
  if (object->hasMST())
    trees = object->mstBinary();

  QVariantHash data;
  data["slice"] = index;
  // "mst" is always present, and empty unless a tree exists for this slice.
  data["mst"] = QVariant::fromValue(std::vector<int>());
  // When no type applies, the value cast from 1 is passed and data holds no condition name or
  // type.
  auto type = static_cast<Protocol::Condition::Type>(1);
  if (!types.isEmpty()) {
    if (index >= 0 && index < names.size() && index < types.size()) {
      data["condition_str"] = names[index];
      data["condition_type"] = static_cast<int>(types[index]);
      type = types[index];
    }
    if (index >= 0 && index < static_cast<int>(trees.size())) {
      const Eigen::MatrixXi &tree = trees[static_cast<size_t>(index)];
      // The tree is flattened in Eigen's storage order, which is column by column for a default
      // MatrixXi.
      data["mst"] = QVariant::fromValue(std::vector<int>(tree.data(), tree.data() + tree.size()));
    }
  }
  // An index outside the matrices draws nothing, even after data was filled.
  if (index < 0 || index >= static_cast<int>(matrices.size()))
    return;
  m_widget->plotMatrix(matrices[static_cast<size_t>(index)], type, data);
}

void CircularPlot::displayRangeChanged(int l, int u) {
  QMutexLocker lock(&m_mutex);
  // The range arrives in thousandths: 250 and 750 filter to 0.25 and 0.75.
  m_widget->filterWeights(l / 1000.0, u / 1000.0);
  m_widget->update();
}

void CircularPlot::closeEvent(QCloseEvent *event) {
  // closingWindow is emitted whether or not the event was accepted.
  QMainWindow::closeEvent(event);
  emit closingWindow();
}

void CircularPlot::showContextMenu(const QPoint &pos) {
  QMenu menu(QString(), this);
  // The action lives on the stack, which is enough because exec blocks until the menu closes.
  QAction exportAction("Export to image...", &menu);
  connect(&exportAction, &QAction::triggered, this, &CircularPlot::saveImage);
  menu.addAction(&exportAction);
  menu.exec(mapToGlobal(pos));
}

void CircularPlot::saveImage() {
  const QString path = askSavePath(this, "PNG (*.png)", ".png");
  // An empty path is taken as no choice made.
  if (path.isEmpty())
    return;
  // Only the plot, without the conditions slider.
  if (!m_widget->grab().save(path, "PNG"))
    QMessageBox::warning(this, "Caution.", QString("The image could not be written to %1.").arg(path));
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_circularplot.cpp"

/*
 * Builds the per-study dialog from its generated form and defines the table model meant for its
 * Nodes page. The dialog keeps a non-owned pointer to its `ConnectivityObject`. `NodesModel`
 * serves node labels in column 0 and centres column 1, where the page places a check box per row.
 */
#include "connectivityobjectui.h"

#include "qxtspanslider.h"
#include "ui_ConnectivityObjectUI.h"

#include <QCheckBox>
#include <QDebug>
#include <QHeaderView>

ConnectivityObjectUI::ConnectivityObjectUI(ConnectivityObject *object, QWidget *parent)
    : QDialog(parent), ui(new Ui::ConnectivityObjectUI), connectivityObject(object) {
  // `setupUi` must come first: `prepareGraphFeatures` and the lines below use the widgets it
  // creates.
  ui->setupUi(this);
  prepareGraphFeatures();
  forceDisableFutureFunctionality();
  QxtSpanSlider *spanner = ui->widget_CircPlot_Spanner;
  // The range is set before the span, so both handles can sit at 0 and 1000.
  spanner->setRange(0, 1000);
  spanner->setSpan(0, 1000);
  spanner->setOrientation(Qt::Horizontal);
}

// `ui` is a plain pointer from `new` in the constructor, so it is freed here.
ConnectivityObjectUI::~ConnectivityObjectUI() { delete ui; }

ConnectivityObject *ConnectivityObjectUI::parentConnectivityObject() const { return connectivityObject; }

void ConnectivityObjectUI::forceDisableFutureFunctionality() {
  ui->tab_Filter->setEnabled(false);
  ui->tab_Nodes->setEnabled(false);
}

void ConnectivityObjectUI::graphfeatures_useFilteredMatrix(bool) {}

void ConnectivityObjectUI::prepareNodesTable() {
  // The model is parented to the table view and is deleted with it.
  auto *model = new NodesModel(ui->tblView_Nodes);
  QStringList labels;
  // The list passed in is empty, so the model gets no rows and the loop below adds no check boxes.
  model->setLabels(labels);
  ui->tblView_Nodes->setModel(model);
  qDebug() << "void ConnectivityObjectUI::prepareNodesTable()"
           << "labels =" << labels;
  for (int i = 0; i < labels.size(); ++i) {
    auto *box = new QCheckBox();
    // The "row" property records which node a box belongs to, since the box itself carries no
    // index.
    box->setProperty("row", i);
    box->setChecked(true);
    box->setStyleSheet("margin-left:50%; margin-right:50%;");
    ui->tblView_Nodes->setIndexWidget(model->index(i, 1), box);
  }
  // The node column takes the spare width, and the inclusion column is kept as narrow as its
  // boxes.
  ui->tblView_Nodes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  ui->tblView_Nodes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

NodesModel::NodesModel(QObject *parent) : QAbstractTableModel(parent), headers{"Node", "Inclusion"} {}

NodesModel::~NodesModel() = default;

void NodesModel::setLabels(QStringList &newLabels) {
  // The reset brackets the swap so attached views drop their cached rows and read the new count.
  beginResetModel();
  labels = newLabels;
  endResetModel();
}

// Returns `nodeCount`, which is kept apart from the label list and does not follow
// `labels.size()`.
int NodesModel::numberOfNodes() const { return nodeCount; }

int NodesModel::rowCount(const QModelIndex &) const { return labels.size(); }

int NodesModel::columnCount(const QModelIndex &) const { return 2; }

QVariant NodesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display headers are given; a section past "Node" and "Inclusion" yields an
  // empty variant.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
    return headers[section];
  return QVariant();
}

QVariant NodesModel::data(const QModelIndex &index, int role) const {
  if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() == 0 && index.row() >= 0 &&
      index.row() < labels.size())
    return labels[index.row()];
  // Column 1 gives no text, only centring for the box drawn over it.
  if (role == Qt::TextAlignmentRole && index.column() == 1)
    return int(Qt::AlignHCenter);
  return QVariant();
}

bool NodesModel::setData(const QModelIndex &, const QVariant &, int) { return true; }

Qt::ItemFlags NodesModel::flags(const QModelIndex &index) const {
  // An invalid index, such as the table's root, is enabled but not selectable or editable.
  if (!index.isValid())
    return Qt::ItemIsEnabled;
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  if (index.column() == 0)
    f |= Qt::ItemIsEditable;
  return f;
}

QSize NodesModel::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  // The inclusion column asks for 32 pixels at the row's own height; other columns return an
  // invalid size, leaving the choice to the view.
  if (index.column() == 1)
    return QSize(32, option.rect.height());
  return QSize();
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_connectivityobjectui.cpp"

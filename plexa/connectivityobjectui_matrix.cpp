// The per-study dialog's matrix view: created on the first "Visualize" press, shown again after.
#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "loadedstudy.h"
#include "viewmatrix.h"

#include <QDebug>

void ConnectivityObjectUI::plotConnectivityMatrix(bool) {
  qDebug() << "void ConnectivityObjectUI::plotConnectivityMatrix(bool)";
  if (viewMatrix) {
    viewMatrix->show();
    return;
  }
  viewMatrix = new ViewMatrix(this);
  viewMatrix->setAttribute(Qt::WA_DeleteOnClose, false);
  // A dialog without a study still opens an empty view rather than reading through a null object.
  const QStringList labels = connectivityObject ? connectivityObject->voisNames() : QStringList();
  if (connectivityObject && connectivityObject->study() && connectivityObject->study()->study().usesProto()) {
    const QMap<int, QString> conditions = connectivityObject->conditions();
    viewMatrix->setConditions(conditions.values());
    viewMatrix->setTimings(conditions.keys());
  }
  viewMatrix->prepareConditions();
  viewMatrix->useFirstMatrix();
  viewMatrix->setLabels(labels);
  viewMatrix->fillTable();
  viewMatrix->colorizeMatrix();
  viewMatrix->fillOverview();
  viewMatrix->prepareColorbar();
  viewMatrix->show();
}

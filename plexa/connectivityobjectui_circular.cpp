// The circular plot of the per-study dialog and its options; filled in with the circular plot.
#include "connectivityobjectui.h"

#include "ui_ConnectivityObjectUI.h"

void ConnectivityObjectUI::plotCircular(bool) { ui->groupbox_CircularPlot->setEnabled(true); }

void ConnectivityObjectUI::circularPlot_disableOptions() { ui->groupbox_CircularPlot->setEnabled(false); }

void ConnectivityObjectUI::circularPlot_displayRangeChanged(int l, int u) {
  ui->lbl_Spanner_Low->setText(QString::number(l / 1000.0, 'g', 6));
  ui->lbl_Spanner_Upper->setText(QString::number(u / 1000.0, 'g', 6));
}

void ConnectivityObjectUI::circularPlot_toggleLabels(bool) {}

void ConnectivityObjectUI::circularPlot_setNodesSize(int) {}

void ConnectivityObjectUI::circularPlot_toggleUseWeights(bool) {}

void ConnectivityObjectUI::circularPlot_thicknessMultiplierChanged(double) {}

void ConnectivityObjectUI::circularPlot_setFixedThickness(double) {}

void ConnectivityObjectUI::circularPlot_toggleColorizeEdges(bool) {}

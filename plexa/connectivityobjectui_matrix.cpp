// The matrix view of the per-study dialog; filled in with the matrix view.
#include "connectivityobjectui.h"

void ConnectivityObjectUI::plotConnectivityMatrix(bool) {}

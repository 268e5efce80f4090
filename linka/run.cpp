// The run of "Start".
#include "ovplugin.h"

bool ovplugin::commandStart() { return false; }

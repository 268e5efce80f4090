// The host functions that no plug-in calls: present under their names, doing nothing but being
// recorded, so that the binding finds every one of the 190.
#include "zthost.h"

#include <string>

namespace zthost {
void recordCall(const char *name);
}

#define ZT_CALLED(name, result, parameters)
#define ZT_OTHER(name)                                                                                       \
  extern "C" void name() { zthost::recordCall(#name); }
#include "zt_functions.def"
#undef ZT_CALLED
#undef ZT_OTHER

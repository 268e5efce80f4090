// The host functions that no plug-in calls: present under their names, doing nothing but being
// recorded, so that the binding finds every one of the 190.
#include "hostcall.h"

#define ZT_CALLED(name, result, parameters)
#define ZT_OTHER(name)                                                                                       \
  extern "C" void name() {                                                                                   \
    zthost::hostCall(#name, [] {});                                                                          \
  }
#include "zt_functions.def"
#undef ZT_CALLED
#undef ZT_OTHER

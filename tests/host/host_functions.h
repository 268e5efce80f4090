// Declarations of the host's functions, for test programs that call the host directly.
#pragma once

#define ZT_CALLED(name, result, parameters) extern "C" result name parameters;
#define ZT_OTHER(name) extern "C" void name();
#include "zt_functions.def"
#undef ZT_CALLED
#undef ZT_OTHER

#define ZT_CALLED(name, result, parameters) #name,
#define ZT_OTHER(name) #name,
/// The 190 names in lookup order.
inline const char *const hostFunctionNames[] = {
#include "zt_functions.def"
};
#undef ZT_CALLED
#undef ZT_OTHER

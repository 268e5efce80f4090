#include "ztaccess.h"

#include <cstring>
#include <dlfcn.h>

#define ZT_CALLED(name, result, parameters) result(*name) parameters = nullptr;
#define ZT_OTHER(name) void (*name)() = nullptr;
#include "zt_functions.def"
#undef ZT_CALLED
#undef ZT_OTHER

namespace {

// One entry per table pointer, in lookup order; each slot is written through a void* view of the
// pointer, which is how dlsym hands addresses out.
struct TableSlot {
  const char *name;
  void **slot;
};

#define ZT_CALLED(name, result, parameters) {#name, reinterpret_cast<void **>(&name)},
#define ZT_OTHER(name) {#name, reinterpret_cast<void **>(&name)},
const TableSlot table[] = {
#include "zt_functions.def"
};
#undef ZT_CALLED
#undef ZT_OTHER

static_assert(sizeof(table) / sizeof(table[0]) == ztFunctionCount, "the host offers 190 functions");

} // namespace

extern "C" bool InitZTAccess() {
  // The host's functions live in the global scope of the process; plug-ins are loaded locally, so
  // this handle never sees a plug-in's own table.
  void *image = dlopen(nullptr, RTLD_LAZY);
  if (image == nullptr)
    return false;
  *table[0].slot = dlsym(image, table[0].name);
  if (*table[0].slot == nullptr)
    return false;
  for (std::size_t i = 1; i < ztFunctionCount; ++i)
    *table[i].slot = dlsym(image, table[i].name);
  return true;
}

bool checkVersionGreaterEqualVersion(int a, int b, int c, int d, int e, int f) {
  if (a != d)
    return a > d;
  if (b != e)
    return b > e;
  return c >= f;
}

const char *ztFunctionName(std::size_t i) { return i < ztFunctionCount ? table[i].name : nullptr; }

void *ztBoundFunction(const char *name) {
  for (const TableSlot &entry : table)
    if (std::strcmp(entry.name, name) == 0)
      return *entry.slot;
  return nullptr;
}

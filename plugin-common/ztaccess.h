// Binding of the host's C interface: the table of host function pointers that each plug-in
// carries, the binding that fills it, and the host version comparison.
#pragma once

#include <cstddef>

// The table. Every pointer is named like the host function it holds and exported as a plain data
// symbol. Protected visibility keeps the plug-in's own references bound to its own table: the host
// program exports functions under the very same names, and an interposed reference would make the
// binding write into the host's code.
#define ZT_TABLE_ENTRY extern "C" __attribute__((visibility("protected")))
#define ZT_CALLED(name, result, parameters) ZT_TABLE_ENTRY result(*name) parameters;
#define ZT_OTHER(name) ZT_TABLE_ENTRY void (*name)();
#include "zt_functions.def"
#undef ZT_CALLED
#undef ZT_OTHER

/// Number of host functions in the table (190).
constexpr std::size_t ztFunctionCount = 190;

/// Opens the host's own process image and looks up every host function by name into the table.
/// True when the image and the host's version function were found; without the version function
/// the other pointers are left as they were. Missing functions stay null. Cost: 190 lookups.
/// C linkage, so that a host can find it in the plug-in by name.
extern "C" bool InitZTAccess();

/// True when version (a, b, c) is at least (d, e, f), compared component by component.
bool checkVersionGreaterEqualVersion(int a, int b, int c, int d, int e, int f);

/// Name of the table entry at position i of the lookup order, or null for i >= ztFunctionCount.
const char *ztFunctionName(std::size_t i);

/// The table pointer named `name`, as an untyped address; null when it is not bound or when no
/// entry has that name. Linear in the table size.
void *ztBoundFunction(const char *name);

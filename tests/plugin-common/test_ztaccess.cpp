// The version comparison and the table's names, in a process that has no host at all.
#include "ztaccess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Each case passes a.b.c as the version being checked and d.e.f as the version it must reach. The
// expected results show that an earlier field decides before a later one: in {2, 5, 12} against
// {2, 6, 0}, minor 5 is below 6, so the answer is false even though patch 12 is above 0.
TEST(VersionCheck, ComparesMajorMinorPatchInThatOrder) {
  struct Case {
    int a, b, c, d, e, f;
    bool atLeast;
  };
  const Case cases[] = {
      {2, 6, 0, 2, 6, 0, true},   {2, 5, 9, 2, 6, 0, false},  {3, 0, 0, 2, 6, 0, true},
      {2, 7, 0, 2, 6, 0, true},   {2, 7, 99, 2, 6, 0, true},  {1, 9, 99, 2, 6, 0, false},
      {2, 5, 12, 2, 6, 0, false}, {2, 6, 1, 2, 6, 2, false},  {10, 0, 3, 2, 6, 0, true},
      {2, 6, 5, 2, 6, 5, true},   {-1, 0, 0, 0, 0, 0, false}, {0, 0, 1, 0, 0, 0, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(checkVersionGreaterEqualVersion(c.a, c.b, c.c, c.d, c.e, c.f), c.atLeast)
        << c.a << "." << c.b << "." << c.c << " against " << c.d << "." << c.e << "." << c.f;
}

TEST(HostTable, HasTheHostsFunctionNamesInLookupOrder) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < ztFunctionCount; ++i) {
    ASSERT_NE(ztFunctionName(i), nullptr);
    names.insert(ztFunctionName(i));
  }
  // A set keeps each name once. Because the loop asserts a name at every index, this count of 190
  // means every listed name is different.
  EXPECT_EQ(names.size(), 190u) << "a name is listed twice";
  EXPECT_STREQ(ztFunctionName(0), "ztGetVersionOfOrvaneZT");
  EXPECT_STREQ(ztFunctionName(5), "ztLogText");
  EXPECT_STREQ(ztFunctionName(189), "ztLaunchICADialog");
  // One index past the last entry must give nullptr rather than reading beyond the table.
  EXPECT_EQ(ztFunctionName(190), nullptr);
}

TEST(HostTable, BindingWithoutHostFailsAndLeavesTheTableEmpty) {
  // With no host in the process, binding fails. Afterwards every listed name, and also an unknown
  // name, must look up to nullptr.
  EXPECT_FALSE(InitZTAccess());
  for (std::size_t i = 0; i < ztFunctionCount; ++i)
    EXPECT_EQ(ztBoundFunction(ztFunctionName(i)), nullptr) << ztFunctionName(i);
  EXPECT_EQ(ztBoundFunction("ztNoSuchFunction"), nullptr);
}

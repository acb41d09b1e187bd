/*
 * Checks how keys between double at signs are translated through a callback that the test
 * installs, and what is left of that after the release.
 */
#include "vx/lcl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char* table(const char* key) {
  if (!std::strcmp(key, "ui_ok")) return "OK";
  if (!std::strcmp(key, "ui_back")) return "Back";
  return key;
}

TEST(lcl, replaces_keys_between_double_at_signs) {
  lcl_api_request();
  lcl_callback(table);
  EXPECT_STREQ(lcl_translate("@@ui_ok@@", nullptr, 0), "OK");
  EXPECT_STREQ(lcl_translate("<b>@@ui_ok@@/@@ui_back@@</b>", nullptr, 0), "<b>OK/Back</b>");
  EXPECT_STREQ(lcl_translate("@@unknown@@", nullptr, 0), "unknown");
  EXPECT_STREQ(lcl_translate("a @@ b", nullptr, 0), "a @@ b");
  EXPECT_STREQ(lcl_translate("@@@@", nullptr, 0), "@@@@");
  char buf[4];
  // Four bytes hold three characters and the terminator, so "Back" is cut to "Bac".
  EXPECT_STREQ(lcl_translate("@@ui_back@@", buf, sizeof buf), "Bac");
  lcl_api_release();
  // Without a user the callback is gone: keys stay as they are.
  EXPECT_STREQ(lcl_translate("@@ui_ok@@", nullptr, 0), "ui_ok");
}

}  // namespace

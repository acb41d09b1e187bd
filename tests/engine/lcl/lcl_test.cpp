/*
 * Checks which @@key@@ marks lcl_translate replaces: those outside verbatim markup turn into the
 * callback's text, and those inside stay as typed. The callback is installed between
 * lcl_api_request and lcl_api_release.
 */
#include "vx/lcl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns other keys unchanged, so an x translated by mistake would lose its @@ marks and show up.
const char* table(const char* key) { return !std::strcmp(key, "ui_ok") ? "OK" : key; }

TEST(lcl_translate, keeps_verbatim_text_as_typed) {
  lcl_api_request();
  lcl_callback(table);
  // The tag matches in any case, and one left unclosed protects the rest.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<VERBATIM>@@ui_ok@@</VERBATIM>", "<VERBATIM>@@ui_ok@@</VERBATIM>"},
      {"@@ui_ok@@ <verbatim>@@ui_ok@@</verbatim> @@ui_ok@@", "OK <verbatim>@@ui_ok@@</verbatim> OK"},
      {"<font a><VERBATIM>typed @@ui_ok@@", "<font a><VERBATIM>typed @@ui_ok@@"},
      {"<VERBATIM></VERBATIM>@@ui_ok@@", "<VERBATIM></VERBATIM>OK"},
      // Several markups, keys between and after them, and '<' that opens none.
      {"<b>@@ui_ok@@<verbatim>@@ui_ok@@</verbatim>@@ui_ok@@<Verbatim>@@x@@</Verbatim><@@ui_ok@@",
       "<b>OK<verbatim>@@ui_ok@@</verbatim>OK<Verbatim>@@x@@</Verbatim><OK"},
      {"@@ui_ok@@ @@ui_ok@@ <verbatim>@@ui_ok@@", "OK OK <verbatim>@@ui_ok@@"},
  };
  for (auto& c : cases) EXPECT_STREQ(lcl_translate(c.in, nullptr, 0), c.out) << c.in;
  lcl_api_release();
}

}  // namespace

// The log's lines: a name quoted from a file or by the player comes out as
// text, its control bytes and bytes that are not UTF-8 escaped.
#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "vx/log.h"

namespace {

TEST(log, control_bytes_and_bytes_that_are_not_utf8_are_escaped_in_every_line) {
  const struct {
    const char* what;
    std::string name, shown;
  } cases[] = {
      {"plain text", "usa.mbd", "usa.mbd"},
      {"a tab", "a\tb", "a\tb"},
      {"UTF-8 of two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x9a", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x9a"},
      {"a terminal escape", "\x1b[31mred", "\\x1b[31mred"},
      {"a bell and a carriage return", "a\x07\rb", "a\\x07\\x0db"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"bytes of no encoding", "\xff\xfe", "\\xff\\xfe"},
      {"a sequence cut short", "ab\xc3", "ab\\xc3"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) {
    log_capture_t log;
    vx_log(VX_LOG_ERROR, "refused '%s': no such make", c.name.c_str());
    ASSERT_EQ(log.lines().size(), 1u) << c.what;
    EXPECT_EQ(log.lines()[0], "refused '" + c.shown + "': no such make") << c.what;
  }
}

}  // namespace

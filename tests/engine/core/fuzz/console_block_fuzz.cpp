// The console's block runner on arbitrary text (init.cfg, autoexec.cfg): it
// runs to the end, and the configuration it leaves stores, runs back and
// stores the same.
#include <cstdint>
#include <string>

#include "support/fuzz.h"

namespace {

cvar_t text_var{"fz_text", "plain", CVAR_TEXT, 0, 1, nullptr, nullptr, nullptr, false};
cvar_t int_var{"fz_int", "0", CVAR_INT, 0, 1, nullptr, nullptr, nullptr, false};
cvar_t real_var{"fz_real", "1.0", CVAR_REAL, 0, 1, nullptr, nullptr, nullptr, false};
cmd_t words_cmd{"fz_words", [] { FUZZ_CHECK(cmd_argc() >= 1 && cmd_argv(cmd_argc()) != nullptr); }, nullptr};

void fresh_console() {
  vx_console_reset();
  for (cvar_t* v : {&text_var, &int_var, &real_var}) FUZZ_CHECK(_cvar_register_variable(v, 0));
  FUZZ_CHECK(cmd_register_command(&words_cmd));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  const fuzz_tree_t& tree = fuzz_tree_t::get();
  static const char other[] = "set fz_int 7\nfz_words a \"b c\"\n";
  fuzz_tree_t::put(tree.home(), "other.cfg", other, sizeof other - 1);
  fresh_console();
  _cmd_execute_block(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  FUZZ_CHECK(process_store_cfg("/config.cfg"));
  const std::string once = fuzz_tree_t::read(tree.home() + "/config.cfg");
  fresh_console();
  cmd_execute("exec /config.cfg");
  FUZZ_CHECK(process_store_cfg("/config.cfg"));
  FUZZ_CHECK(fuzz_tree_t::read(tree.home() + "/config.cfg") == once);
  return 0;
}

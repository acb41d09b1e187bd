/*
 * Checks the table of engine functions that the module binds by name. One test loads the real
 * engine and compares each bound address with what dlsym finds; the other loads a library that
 * lacks some names and expects a refusal. Both act on the same process-wide bindings, so the
 * second binds the real engine again at its end.
 */
#include <dlfcn.h>

#include <cstring>
#include <set>
#include <string>

#include "frame/dl_ops.h"
#include "module_fixture.h"

namespace {

TEST_F(module_test, every_pointer_is_the_named_export_of_its_library) {
  ASSERT_TRUE(game_get_dl_ops()->dl_ops_load_api(engine_library(), 0));
  int n = 0;
  const bound_name_t* names = engine_bound_names(&n);
  ASSERT_EQ(n, 505);
  int family_sizes[15] = {};
  std::set<std::string> seen;
  int last_family = 1;
  for (int i = 0; i < n; ++i) {
    const bound_name_t& b = names[i];
    ASSERT_GE(b.family, last_family) << b.name << ": families bind in order";
    last_family = b.family;
    ++family_sizes[b.family];
    EXPECT_TRUE(seen.insert(b.name).second) << b.name << " bound twice";
    // Family 14 is looked up in the model library, all others in the engine.
    void* lib = b.family == 14 ? model_library() : engine_library();
    void* want = dlsym(lib, b.name);
    ASSERT_NE(want, nullptr) << b.name;
    EXPECT_EQ(b.address(), want) << b.name;
  }
  // Index 0 is unused, as families count from 1. The fourteen sizes add up to the 505 names above.
  const int want_sizes[15] = {0, 16, 22, 66, 113, 53, 16, 12, 42, 18, 27, 3, 16, 8, 93};
  for (int f = 1; f <= 14; ++f) EXPECT_EQ(family_sizes[f], want_sizes[f]) << "family " << f;
  // The models come from the model library, not from the engine.
  EXPECT_EQ(dlsym(engine_library(), "zsm_alloc_info"), nullptr);
}

TEST_F(module_test, a_missing_name_refuses_the_load_and_names_it) {
  void* partial = dlopen(KV_BUILD_LIB_DIR "/doubles/libpartial_engine.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(partial, nullptr) << dlerror();
  // The error text is read back through an export of the partial library itself, which records
  // what the loader reported.
  auto last_error = reinterpret_cast<const char* (*)()>(dlsym(partial, "partial_engine_last_error"));
  EXPECT_FALSE(game_get_dl_ops()->dl_ops_load_api(partial, 0));
  EXPECT_NE(std::strstr(last_error(), "engine function "), nullptr);
  EXPECT_NE(std::strstr(last_error(), "not found"), nullptr);
  // Bind the real engine again for the tests that follow.
  ASSERT_TRUE(bind_engine_api(engine_library()));
}

}  // namespace

/*
 * Checks what shdlib_proxy_fog and shdlib_proxy_light do with the same input on different render
 * paths. Each call has two possible effects: a device call, read back from the recorder, and a
 * write to the library's own state, shdlib_fog or shdlib_light_table. That state and the memory of
 * which unknown paths were already reported outlive a single call, so the tests reset or prefill
 * them before they compare.
 */
#include <cstring>

#include "render_fixture.h"

namespace {

using strings = std::vector<std::string>;

fog_params_t sample_fog() {
  fog_params_t f{};
  f.enabled = 1;
  f.mode = GFX_FOG_EXP;
  f.density = 0.25f;
  f.color[0] = 0.5f, f.color[1] = 0.6f, f.color[2] = 0.7f;
  // Set so that the byte comparison also proves that this field is copied.
  f.spare = 9;
  return f;
}

r_light_t sample_light() {
  // Only ambient and diffuse are filled in below; the last two groups of the expected light lines,
  // 1 1 1 1 and 0 0 1 0, are the type's defaults.
  r_light_t l;
  const float ambient[4] = {0.2f, 0.4f, 0.6f, 1.0f}, diffuse[4] = {0.8f, 0.6f, 0.4f, 0.5f};
  std::memcpy(l.ambient, ambient, sizeof ambient);
  std::memcpy(l.diffuse, diffuse, sizeof diffuse);
  return l;
}

const char* const whole_light = "light 2 0.2 0.4 0.6 1 | 0.8 0.6 0.4 0.5 | 1 1 1 1 | 0 0 1 0";
// Colours are halved but alpha is kept: diffuse 0.8 0.6 0.4 0.5 becomes 0.4 0.3 0.2 0.5.
const char* const halved_light = "light 2 0.1 0.2 0.3 1 | 0.4 0.3 0.2 0.5 | 1 1 1 1 | 0 0 1 0";

class proxy_test : public render_test {
 protected:
  // Takes a plain function pointer, so the lambdas passed in cannot capture and build their own
  // sample. The mark is set after the update begins, which keeps the path change out of the lines
  // returned.
  strings calls_on(gfx_path_t path, void (*call)(r_context_t*)) {
    gfx_begin_update(fb, path);
    gfx_rec_mark("proxy");
    call(fb);
    strings lines = gfx_rec_trace_without(gfx_rec_trace_since("proxy"), {"context"});
    gfx_end_update(fb);
    return lines;
  }
};

TEST_F(proxy_test, fog_reaches_the_device_on_fixed_fog_paths_and_the_copy_on_every_path) {
  shdlib_register_all();  // a fresh start says each unknown path once again
  const char* const fog_line = "fog 1 1 0 0 0.25 0.5 0.6 0.7";
  struct case_t {
    int path;
    const char* device;  // null: no device call
    bool unknown;
  } cases[] = {
      {1, fog_line, false},  {3, fog_line, false}, {4, fog_line, false}, {6, fog_line, false},
      {7, fog_line, false},  {8, fog_line, false}, {9, fog_line, false}, {13, fog_line, false},
      {14, fog_line, false}, {5, nullptr, false},  {10, nullptr, false}, {2, nullptr, true},
      {11, nullptr, true},   {12, nullptr, true},  {0, nullptr, true},   {15, nullptr, true},
  };
  const fog_params_t fog = sample_fog();
  for (const case_t& c : cases) {
    // Cleared for each case, so a copy left by the previous path cannot pass for this one's.
    std::memset(&shdlib_fog, 0, sizeof shdlib_fog);
    for (int round = 0; round < 2; ++round) {
      log_capture_t log;
      strings lines = calls_on(static_cast<gfx_path_t>(c.path), [](r_context_t* ctx) {
        const fog_params_t f = sample_fog();
        shdlib_proxy_fog(ctx, &f);
      });
      EXPECT_EQ(lines, c.device ? strings{c.device} : strings{}) << c.path;
      // The message once per path, not once per frame.
      EXPECT_EQ(log.lines(), c.unknown && round == 0 ? strings{"[shdlib_proxy] unknown path"} : strings{})
          << c.path << " round " << round;
      // The copy is made even on paths that get a message and no device call.
      EXPECT_EQ(std::memcmp(&shdlib_fog, &fog, sizeof fog), 0) << c.path;
    }
  }
}

TEST_F(proxy_test, a_null_fog_zeroes_the_copy_and_switches_the_device_fog_off) {
  const fog_params_t fog = sample_fog();
  // Filled first, so that the zeroes found afterwards must come from the null call.
  shdlib_fog = fog;
  strings lines = calls_on(GFX_PATH_ARB, [](r_context_t* ctx) { shdlib_proxy_fog(ctx, nullptr); });
  EXPECT_EQ(lines, strings{"fog off"});
  const fog_params_t zero{};
  EXPECT_EQ(std::memcmp(&shdlib_fog, &zero, sizeof zero), 0);
}

TEST_F(proxy_test, lights_reach_device_and_table_as_each_path_class_wants) {
  // Paths 2, 11 and 12 may have used up their one message in an earlier test; registering again
  // lets them report here.
  shdlib_register_all();
  enum kind_t { WHOLE, HALVED, TABLE_ONLY, UNKNOWN };
  struct case_t {
    int path;
    kind_t kind;
  } cases[] = {
      {1, WHOLE},      {3, HALVED},     {4, HALVED},      {6, HALVED},      {7, HALVED},  {9, HALVED},   {13, HALVED},
      {5, TABLE_ONLY}, {8, TABLE_ONLY}, {10, TABLE_ONLY}, {14, TABLE_ONLY}, {2, UNKNOWN}, {11, UNKNOWN}, {12, UNKNOWN},
  };
  const r_light_t light = sample_light();
  r_light_t halved = light;
  // Three components only, as alpha is not halved.
  for (int i = 0; i < 3; ++i) halved.ambient[i] *= 0.5f, halved.diffuse[i] *= 0.5f;
  const r_light_t untouched;
  for (const case_t& c : cases) {
    shdlib_light_table[2] = untouched;
    log_capture_t log;
    strings lines = calls_on(static_cast<gfx_path_t>(c.path), [](r_context_t* ctx) {
      const r_light_t l = sample_light();
      shdlib_proxy_light(ctx, 2, &l);
    });
    // The table gets the halved light even where the device gets nothing (TABLE_ONLY), the full
    // one on path 1, and no write at all on an unknown path.
    const r_light_t& want = c.kind == WHOLE ? light : c.kind == UNKNOWN ? untouched : halved;
    EXPECT_EQ(std::memcmp(&shdlib_light_table[2], &want, sizeof want), 0) << c.path;
    strings device = c.kind == WHOLE ? strings{whole_light} : c.kind == HALVED ? strings{halved_light} : strings{};
    EXPECT_EQ(lines, device) << c.path;
    EXPECT_EQ(log.lines(), c.kind == UNKNOWN ? strings{"[shdlib_proxy] unknown path"} : strings{}) << c.path;
  }
}

// A null light never clears the table entry; the fixed paths switch the device light off.
TEST_F(proxy_test, a_null_light_leaves_the_table_entry) {
  struct case_t {
    gfx_path_t path;
    strings device;
  } cases[] = {
      {GFX_PATH_GL1X, {"light 2 off"}}, {GFX_PATH_ARB, {"light 2 off"}}, {GFX_PATH_ARB2, {}}, {GFX_PATH_R2XX, {}}};
  const r_light_t light = sample_light();
  for (const case_t& c : cases) {
    // Each case starts from a filled entry. Unlike a null fog, which zeroes its copy, a null light
    // must leave these bytes as they are.
    shdlib_light_table[2] = light;
    strings lines = calls_on(c.path, [](r_context_t* ctx) { shdlib_proxy_light(ctx, 2, nullptr); });
    EXPECT_EQ(lines, c.device) << c.path;
    EXPECT_EQ(std::memcmp(&shdlib_light_table[2], &light, sizeof light), 0) << c.path;
  }
}

TEST_F(proxy_test, the_light_table_starts_as_eight_default_lights) {
  // A default light is the measure here; slot 2 would not do, since the tests above write to it.
  const r_light_t fresh;
  // Slot 7 is never written by these tests.
  EXPECT_EQ(std::memcmp(&shdlib_light_table[7], &fresh, sizeof fresh), 0);
}

}  // namespace

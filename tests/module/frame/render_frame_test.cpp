/*
 * Tests what a frame sends to the device, by running the frame loop or render_frame on a game
 * world and reading the trace of the recording gfx layer. A test marks the trace with a label,
 * draws, takes the lines since that label and checks their order, their number or the state they
 * carry. The first frame of a world also renders both reflection cubes, so tests of the main view
 * run a frame labelled "warm" beforehand. Flares and debug lines are queued before drawing and
 * must be gone after it.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/vec_math.h"
#include "frame_fixture.h"
#include "render/shdlib.h"
#include "vx/math.h"

namespace {

// Only these calls are kept from a trace, so the golden file holds the order of the passes and not
// each small device call. A change to this list changes the golden trace as well.
const std::vector<std::string> pass_calls = {"context",
                                             "begin_frame",
                                             "begin_update",
                                             "drawable_begin_update",
                                             "drawable_end_update",
                                             "render_queue",
                                             "light",
                                             "fog",
                                             "clear",
                                             "clear_color",
                                             "viewport",
                                             "line_strip",
                                             "end_update",
                                             "end_frame",
                                             "swapbuffers"};

// A path that cannot be read gives an empty list, so a missing golden file shows up as a
// difference from the actual trace.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Matches at the start of a line only. A prefix without a trailing space also counts longer names:
// "render_queue solid" counts solid_ntl too, while "render_queue skybox " leaves out skybox_fog.
size_t count_of(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

class render_frame_test : public frame_test {
 protected:
  // The passes of one frame of the loop, by the calls that show their order.
  std::vector<std::string> frame_passes(const char* label) {
    gfx_rec_mark(label);
    frame();
    std::vector<std::string> lines = gfx_rec_trace_calls(gfx_rec_trace_since(label), pass_calls);
    // Context numbers depend on what ran before.
    for (std::string& l : lines)
      if (l.rfind("context ", 0) == 0)
        while (!l.empty() && l.back() >= '0' && l.back() <= '9') l.pop_back();
    return lines;
  }
};

// Five frames of a game world: the first renders both cubes, every one the
// sky first, then the queues with their lights, the UI and the swap.
TEST_F(render_frame_test, five_frames_match_the_golden_trace) {
  game_bridge_t* b = game_world();
  b->vehicle_light = nullptr;
  const float line[6] = {0, 0, 0, 100, 0, 0};
  std::vector<std::string> actual;
  for (int i = 0; i < 5; ++i) {
    debug_line_add(line, line + 3, 0xFF0000FFu);
    std::vector<std::string> f = frame_passes(("frame " + std::to_string(i)).c_str());
    actual.push_back("# frame " + std::to_string(i));
    actual.insert(actual.end(), f.begin(), f.end());
  }
  const std::string golden_path = KV_SOURCE_DIR "/tests/module/frame/golden/world_frames.txt";
  // With KV_WRITE_GOLDEN set, the file is written first and then read back by the comparison, so
  // such a run records the trace instead of testing it.
  if (std::getenv("KV_WRITE_GOLDEN")) {
    std::ofstream out(golden_path);
    for (const std::string& l : actual) out << l << "\n";
  }
  EXPECT_EQ(gfx_rec_golden_diff(read_lines(golden_path), actual), "");
  EXPECT_EQ(b->frame_cache.get_used(), 0u);
  EXPECT_EQ(debug_lines_used(), 0u);
  // In the first frame, cubes 1 and 2 each give one skybox call and six sun calls, one per face;
  // the main view follows under number 0 with one of each. That makes 7 + 7 + 2 = 16 entries.
  EXPECT_EQ((std::vector<std::string>{"skybox 1", "sun 1", "sun 1", "sun 1", "sun 1", "sun 1", "sun 1", "skybox 2",
                                      "sun 2", "sun 2", "sun 2", "sun 2", "sun 2", "sun 2", "skybox 0", "sun 0"}),
            std::vector<std::string>(sky_env_t::calls().begin(), sky_env_t::calls().begin() + 16));
}

// The light set-ups of the world pass: light 0 and 1 in force at each queue.
TEST_F(render_frame_test, each_queue_renders_under_its_light_set_up) {
  set_var("r_path", "1");  // lights reach the device as they are on gl1x
  frame();
  game_bridge_t* b = game_world();
  r_light_t vehicle;
  for (float& c : vehicle.ambient) c = 0.1f;
  for (float& c : vehicle.diffuse) c = 0.5f;
  b->vehicle_light = &vehicle;
  r_light_t& sun = *b->sun_light;
  for (int i = 0; i < 4; ++i) sun.ambient[i] = 0.2f, sun.diffuse[i] = 0.6f;
  vegetation_light_colour = 0x00FF0033u;  // red 0x33, green 0, blue 0xFF, alpha 0
  frame_passes("warm");                   // the cubes
  std::vector<std::string> lines = frame_passes("lights");

  // Light 0's ambient and diffuse, and whether light 1 is on, at each queue.
  struct expect_t {
    const char* queue;
    // Red channels of light 0, for a sun with ambient 0.2 and diffuse 0.6. solid_sun_50 halves the
    // diffuse to 0.3, solid_sun_150 raises the ambient to 0.4 and keeps the diffuse, and pre_ui
    // has ambient 0.99 and no diffuse.
    float ambient0, diffuse0;
    const char* light1;  // "off", "vehicle" or "vegetation"
  } table[] = {
      {"solid_ntl", 0.2f, 0.6f, "off"},         {"road_line", 0.2f, 0.6f, "vehicle"},
      {"solid_nsl", 0.0f, 0.0f, "vehicle"},     {"solid_sun_50", 0.2f, 0.3f, "vehicle"},
      {"solid_sun_150", 0.4f, 0.6f, "vehicle"}, {"solid", 0.2f, 0.6f, "vehicle"},
      {"solid_water", 0.2f, 0.6f, "vehicle"},   {"vegetation", 0.2f, 0.0f, "vegetation"},
      {"transparent", 0.2f, 0.6f, "vehicle"},   {"translucent", 0.2f, 0.6f, "vehicle"},
      {"job_info", 0.2f, 0.6f, "off"},          {"pre_ui", 0.99f, 0.0f, "off"},
  };
  std::string light0, light1;
  size_t row = 0;
  bool in_world = false;
  for (const std::string& l : lines) {
    if (l.rfind("render_queue solid_ntl", 0) == 0) in_world = true;
    // A light stays in force until the next line for it, so both are followed from the start of
    // the trace, even before the world pass begins.
    if (l.rfind("light 0 ", 0) == 0) light0 = l;
    if (l.rfind("light 1 ", 0) == 0) light1 = l;
    if (!in_world || l.rfind("render_queue ", 0) != 0 || row >= std::size(table)) continue;
    std::istringstream words(l);
    std::string call, name;
    words >> call >> name;
    // Queues that are not the next one in the table are passed over, and row moves on only at a
    // match. The queues must therefore come in the table's order: a missing one holds row back and
    // the count after the loop fails.
    if (name != table[row].queue) continue;
    const expect_t& e = table[row++];
    SCOPED_TRACE(e.queue);
    // Skips the 8 characters of "light 0 ". Then come four ambient values, a bar that is read into
    // its own string, and four diffuse values.
    std::istringstream l0(light0.substr(8));
    float a[4], sep_d[4];
    std::string bar;
    l0 >> a[0] >> a[1] >> a[2] >> a[3] >> bar >> sep_d[0] >> sep_d[1] >> sep_d[2] >> sep_d[3];
    // These two queues take their ambient from vegetation_light_colour. Its red, 0x33 / 255 = 0.2,
    // equals the sun's ambient, so only green 0 and blue 1 tell the two apart, and three channels
    // are checked. For solid_nsl the blue is held to 0.99.
    if (std::string(e.queue) == "vegetation") {
      EXPECT_NEAR(a[0], 0x33 / 255.0f, 1e-4f);
      EXPECT_NEAR(a[1], 0.0f, 1e-4f);
      EXPECT_NEAR(a[2], 1.0f, 1e-4f);
    } else if (std::string(e.queue) == "solid_nsl") {
      // No sun direction, and no more light than the world has: dark at night.
      EXPECT_NEAR(a[0], 0x33 / 255.0f, 1e-4f) << light0;
      EXPECT_NEAR(a[1], 0.0f, 1e-4f) << light0;
      EXPECT_NEAR(a[2], 0.99f, 1e-4f) << light0;
      EXPECT_NEAR(sep_d[0], 0.0f, 1e-4f) << light0;
    } else {
      EXPECT_NEAR(a[0], e.ambient0, 1e-4f) << light0;
      EXPECT_NEAR(sep_d[0], e.diffuse0, 1e-4f) << light0;
    }
    const std::string kind = e.light1;
    if (kind == "off") {
      EXPECT_EQ(light1, "light 1 off");
    } else {
      std::istringstream l1(light1.substr(8));
      float v[4];
      l1 >> v[0] >> v[1] >> v[2] >> v[3];
      // The vegetation sees the vehicle's light as ambient only, 1.6 times its diffuse.
      EXPECT_NEAR(v[0], kind == "vegetation" ? 0.8f : 0.1f, 1e-4f) << light1;
    }
  }
  EXPECT_EQ(row, std::size(table));
  // The vehicle light is itself again after the vegetation.
  EXPECT_FLOAT_EQ(vehicle.ambient[0], 0.1f);
  EXPECT_FLOAT_EQ(vehicle.diffuse[0], 0.5f);
  b->vehicle_light = nullptr;
}

TEST_F(render_frame_test, lightning_whitens_the_sun_for_the_world_pass_only) {
  set_var("r_path", "1");
  frame();
  game_bridge_t* b = game_world();
  for (float& c : b->sun_light->ambient) c = 0.25f;
  frame_passes("warm");
  lightning_flash = 1;
  std::vector<std::string> lines = frame_passes("flash");
  size_t ntl = 0;
  while (ntl < lines.size() && lines[ntl].rfind("render_queue solid_ntl", 0) != 0) ++ntl;
  ASSERT_LT(ntl, lines.size());
  // Ends up as the last light 0 line before the first world queue, which is the one in force when
  // that queue draws.
  std::string sun;
  for (size_t i = 0; i < ntl; ++i)
    if (lines[i].rfind("light 0 ", 0) == 0) sun = lines[i];
  EXPECT_EQ(sun.rfind("light 0 1 1 1 1 |", 0), 0u) << sun;
  // The flash must not stay in the light itself: after the frame the ambient is 0.25 again, alpha
  // included.
  EXPECT_FLOAT_EQ(b->sun_light->ambient[0], 0.25f);
  EXPECT_FLOAT_EQ(b->sun_light->ambient[3], 0.25f);
}

// A mirror view: the camera turned over on x; neither the render time nor the
// listener moves; the frame cache is empty afterwards as well.
TEST_F(render_frame_test, a_mirror_view_mirrors_x_and_leaves_time_and_listener) {
  game_bridge_t* b = game_world();
  mover_t* truck = avatar_of(b);
  ASSERT_NE(truck, nullptr);
  truck->position = orvex::vec_t(100.0f, 20.0f, -300.0f);
  truck->orientation = orvex::vec_t(10.0f, 30.0f, 0.0f);
  r_context_t* fb = client->get_fbuffer();

  render_frame(b, fb);
  float plain[16];
  matrix_copy(plain, gfx_camera_matrix());
  vx_snd_world_t before{};
  vx_snd_get_world(&before);
  EXPECT_FLOAT_EQ(before.position[0], 100.0f);
  vxapi::gfx_set_time(fb, 42.0f);

  mirror_pass = 1;
  // Puts something into the cache beforehand, so that finding it empty at the end shows that the
  // mirror view resets it too.
  b->frame_cache.alloc(64);
  render_frame(b, fb);
  mirror_pass = 0;
  const float* mirrored = gfx_camera_matrix();
  // Elements 0 to 3 change sign and the other twelve stay: if plain[0] is 0.8, the mirrored one
  // must be -0.8, while element 4 is the same in both.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(mirrored[i], i < 4 ? -plain[i] : plain[i], 1e-3f) << i;
  EXPECT_FLOAT_EQ(vxapi::gfx_get_time(fb), 42.0f);
  vxapi::snd_listener(nullptr, nullptr, nullptr);
  vx_snd_world_t after{};
  vx_snd_get_world(&after);
  EXPECT_EQ(std::memcmp(before.position, after.position, sizeof before.position), 0);
  EXPECT_EQ(b->frame_cache.get_used(), 0u);
  EXPECT_EQ(b->render_context, nullptr);
}

TEST_F(render_frame_test, the_listener_follows_the_avatar_and_stands_still_in_the_editor) {
  struct {
    int mode;
    float velocity_x;
  } cases[] = {{WORLD_GAME, 3.0f}, {WORLD_EDITOR, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    game_bridge_t* b = game_world(c.mode);
    render_frame(b, client->get_fbuffer());
    vx_snd_world_t w{};
    vx_snd_get_world(&w);
    EXPECT_FLOAT_EQ(w.velocity[0], c.velocity_x);
    client->bridge = nullptr;
  }
}

TEST_F(render_frame_test, without_an_avatar_or_a_world_to_draw_nothing_of_the_world_is_drawn) {
  game_bridge_t* b = game_world();
  struct {
    const char* name;
    bool avatar;
    bool draw_world;
  } cases[] = {{"no avatar", false, true}, {"world hidden", true, false}};
  c_item_t* truck = b->registry->avatar;
  // set_avatar(nullptr) makes the registry give up its reference, so the test holds one of its own
  // to keep the truck alive until it is put back.
  vxapi::ci_inc_refs(truck);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b->registry->set_avatar(c.avatar ? truck : nullptr);
    b->draw_world = c.draw_world;
    gfx_rec_mark(c.name);
    render_frame(b, client->get_fbuffer());
    EXPECT_EQ(count_of(gfx_rec_trace_since(c.name), "render_queue"), 0u);
    EXPECT_EQ(b->render_context, nullptr);
  }
  b->registry->set_avatar(truck);
  vxapi::ci_dec_refs(truck);
}

TEST_F(render_frame_test, without_a_sun_the_world_pass_only_clears) {
  game_bridge_t* b = game_world();
  frame_passes("warm");
  r_light_t* sun = b->sun_light;
  b->sun_light = nullptr;
  std::vector<std::string> lines = frame_passes("dark");
  b->sun_light = sun;
  // The prefix covers solid_ntl, solid_water and the other queues whose names start with solid.
  // The three sky lines are skybox, skybox_fog and skybox_flare.
  EXPECT_EQ(count_of(lines, "render_queue solid"), 0u);
  EXPECT_EQ(count_of(lines, "render_queue skybox"), 3u);  // the sky still draws
}

// The main view draws each sky queue once: the dome twice would copy its own
// pixels or paint over the flares in front of it.
TEST_F(render_frame_test, one_view_renders_each_sky_queue_once) {
  game_world();
  frame_passes("warm");
  const std::vector<std::string> lines = frame_passes("steady");
  for (const char* q : {"render_queue skybox ", "render_queue skybox_fog ", "render_queue skybox_flare "})
    EXPECT_EQ(count_of(lines, q), 1u) << q;
}

// Each dirty cube renders once; paths 0, 1 and 19 clear the flag without drawing.
TEST_F(render_frame_test, cubes_render_once_per_dirty_flag_and_not_on_some_paths) {
  game_bridge_t* b = game_world();
  struct {
    int path;
    // Two cubes of six faces make 12, with one drawable update per face.
    size_t faces;  // face updates for both cubes
  } cases[] = {{3, 12}, {0, 0}, {1, 0}, {19, 0}, {13, 12}};
  const int kept = client->render_path;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    client->render_path = c.path;
    b->cube_dirty_world = b->cube_dirty_water = true;
    gfx_rec_mark("cubes");
    render_reflection_cubes(b);
    render_reflection_cubes(b);  // nothing dirty any more
    EXPECT_EQ(count_of(gfx_rec_trace_since("cubes"), "drawable_begin_update"), c.faces);
    EXPECT_FALSE(b->cube_dirty_world || b->cube_dirty_water);
  }
  client->render_path = kept;
  b->cube_dirty_water = true;
  gfx_rec_mark("water");
  render_reflection_cubes(b);
  EXPECT_EQ(count_of(gfx_rec_trace_since("water"), "drawable_begin_update"), 6u);
  gfx_rec_texture_t world{};
  ASSERT_TRUE(gfx_rec_texture(client->get_world_cube_texture(), &world));
  EXPECT_EQ(world.width, 256u);
  // One bit per face: 0x3F has the lowest six bits set, so all six faces are there.
  EXPECT_EQ(world.faces, 0x3Fu);
}

// Flares queued before the frame reach the queue their material names, in
// the sky pass for the sky's flares and the world pass for the others.
TEST_F(render_frame_test, the_bridge_flares_are_flushed_into_their_queues) {
  game_bridge_t* b = game_world();
  frame_passes("warm");  // the cubes
  put("materials/glow.mat", "def material { shader:\"flare\" }\n");
  put("materials/sky_glow.mat", "def material { shader:\"skybox.flare\" }\n");
  c_item_t* glow = vxapi::mm_precache("/materials/glow.mat");
  c_item_t* sky_glow = vxapi::mm_precache("/materials/sky_glow.mat");
  ASSERT_TRUE(glow && sky_glow);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float point[3] = {0, 0, -10}, half[2] = {1, 1};
  // A flare is queued with its material, and the shader named there picks the queue. The number
  // after the queue name in the trace is what it held: 1 in this frame, 0 in the next.
  b->flares.add_flare(glow, identity, point, 0, half, 0xFFFFFFFFu);
  b->flares.add_flare(sky_glow, identity, point, 0, half, 0xFFFFFFFFu);
  std::vector<std::string> lines = frame_passes("flares");
  EXPECT_EQ(count_of(lines, "render_queue flare 1"), 1u);
  EXPECT_EQ(count_of(lines, "render_queue skybox_flare 1"), 1u);
  EXPECT_EQ(b->flares.flare_count(), 0u);
  lines = frame_passes("after");
  EXPECT_EQ(count_of(lines, "render_queue flare 0"), 1u) << "nothing queued survives the frame";
  vxapi::ci_dec_refs(glow);
  vxapi::ci_dec_refs(sky_glow);
}

TEST_F(render_frame_test, debug_lines_are_drawn_once_and_dropped_when_the_cache_is_full) {
  r_context_t* fb = client->get_fbuffer();
  gfx_push_identity();
  const float t[3] = {10, 0, 0};
  gfx_translate(t);
  const float a[3] = {1, 2, 3}, c[3] = {4, 5, 6};
  // The line takes the transform in force when it is added, not when it is drawn: x = 1 moved by
  // 10 is recorded as 11, although the matrix is popped before draw_debug_lines.
  debug_line_add(a, c, 0x11223344u);
  gfx_pop();
  gfx_rec_mark("lines");
  draw_debug_lines(fb);
  draw_debug_lines(fb);
  std::vector<std::string> lines = gfx_rec_trace_calls(gfx_rec_trace_since("lines"), {"line_strip"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("line_strip 2 11223344 11 2 3", 0), 0u) << lines[0];

  // Far more than 128 KB of lines: the cache keeps what fits and drops the rest.
  std::vector<float> points(3 * 1000, 1.0f);
  // Each call needs 12016 bytes: 1000 points of 12 bytes and 16 more. Ten calls use 120160 of the
  // 131072 bytes; an eleventh would need 132176, so it and the later ones are dropped whole. Hence
  // the bounds below and the 10 strips.
  for (int i = 0; i < 20; ++i) debug_lines_add(points.data(), 1000, 0xFFu);
  EXPECT_LE(debug_lines_used(), size_t{0x20000});
  EXPECT_GT(debug_lines_used(), size_t{0x20000} - 12016);
  gfx_rec_mark("full");
  draw_debug_lines(fb);
  EXPECT_EQ(count_of(gfx_rec_trace_since("full"), "line_strip"), 10u);
  EXPECT_EQ(debug_lines_used(), 0u);
}

}  // namespace

// Windows drawn through the recording driver: layer caches, the pointer, the
// splash window and windows in the world.
#include "ui_fixture.h"
#include "vx/gfx_rec.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/shd.h"

namespace {

// What the "ui" instance was handed: one entry per proto, its corners in order.
struct drawn_t {
  std::string material;
  std::vector<float> xyz;
};

std::vector<drawn_t>& drawn() {
  static std::vector<drawn_t> d;
  return d;
}

bool ui_callback(gfx_path_t, r_context_t*, r_proto_t* proto, uint32_t) {
  drawn_t d;
  d.material = ci_get_name(proto->material);
  vertex_stream_t vs{};
  if (shd_build_vertex_stream(&vs, proto, 1u << GFX_FIBRE_POSITION, 0)) {
    const auto* p = static_cast<const float*>(vs.fibres[GFX_FIBRE_POSITION].data);
    d.xyz.assign(p, p + vs.vertex_count * 3);
  }
  drawn().push_back(d);
  return true;
}

r_shader_t ui_shader = {"ui", "test ui", nullptr, nullptr, nullptr, nullptr};

// A live-drawn view that notes its draws.
class live_probe_t : public ui_view_t {
 public:
  live_probe_t() { drawing = UI_DRAW_LIVE; }
  void draw(r_queue_t*) override { ui_trace().push_back("draw " + std::to_string(get_rid())); }
};
const entity_reg_t live_rec = {"test.live", 0, 0, nullptr, nullptr, sizeof(live_probe_t),
                               ui_test_create<live_probe_t>, ui_test_destroy<live_probe_t>};

class ui_draw_test : public ui_test {
 protected:
  void SetUp() override {
    gfx_rec_reset();
    vx_oswindow_reset();
    ui_test::SetUp();
    drawn().clear();
    ASSERT_TRUE(gfx_init_devices());
    device = gfx_device_get(gfx_driver_get(0), 0);
    ASSERT_TRUE(device && gfx_device_init(device));
    ASSERT_TRUE(gfx_mode_init(device, -1, 0, false));
    // Half the reference size: one pixel is two units.
    oswin = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), 400, 300, false);
    fb = gfx_fbuffer_create(device, oswin, gfx_pixelformat_word(32, 24));
    ASSERT_TRUE(fb);
    ASSERT_TRUE(gfx_shader_register(&ui_shader));
    ASSERT_TRUE(gfx_shader_inst_register("ui", "ui", "ui", nullptr, ui_callback));
    script("ui/box.mat", "def material {\n shader:\"ui\"\n}\n");
  }
  void TearDown() override {
    ui_test::TearDown();
    gfx_fbuffer_destroy(fb);
    oswindow_destroy(oswin);
    gfx_shutdown_devices();
    gfx_rec_reset();
    vx_oswindow_reset();
  }
  // A shown window whose text view 100 shows the markup in the rectangle.
  c_item_t* text_window(const char* group, const char* name, uint32_t word, const char* rect, const char* markup) {
    c_item_t* w = window(group, name, word,
                         std::string(" def test.text { id:100 rect:\"") + rect + "\" text:\"" + markup + "\" }\n");
    ui_wshow(w, 0);
    return w;
  }
  probe_text_t* text_of(c_item_t* w) { return dynamic_cast<probe_text_t*>(ui_window_of(w)->find_view(100)); }

  gfx_device_t* device = nullptr;
  oswindow_t* oswin = nullptr;
  gfx_fbuffer_t* fb = nullptr;
};

TEST_F(ui_draw_test, a_window_draws_its_layer_cache_and_rebuilds_it_only_when_dirty) {
  c_item_t* w = text_window("menu", "main", 0, "100 300 500 400", "<img src=/ui/box.mat width=40 height=20>");
  frame(fb);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0].material, "/ui/box.mat");
  // The 40 x 20 pixel image at the view's top-left corner, (100, 500) units = (50, 250) pixels.
  const std::vector<float> corners = {50, 250, 0, 90, 250, 0, 90, 230, 0, 50, 230, 0};
  EXPECT_EQ(drawn()[0].xyz, corners);
  EXPECT_FALSE(gfx_rec_trace_calls(gfx_rec_trace(), {"render_queue"}).empty());
  EXPECT_EQ(text_of(w)->precaches, 1);
  frame(fb);
  EXPECT_EQ(drawn().size(), 2u);
  EXPECT_EQ(text_of(w)->precaches, 1);
  // A field edit rebuilds the markup and the layer.
  ASSERT_TRUE(
      text_of(w)->set_field("text", "<img src=/ui/box.mat width=4 height=4><img src=/ui/box.mat width=4 height=4>"));
  frame(fb);
  EXPECT_EQ(text_of(w)->precaches, 2);
  ASSERT_EQ(drawn().size(), 3u);
  EXPECT_EQ(drawn()[2].xyz.size(), 24u);  // two quads, one proto
  // So does a recache (a new window size, say).
  ui_recache();
  frame(fb);
  EXPECT_EQ(text_of(w)->precaches, 3);
  // A hidden window draws nothing.
  ui_whide(w);
  drawn().clear();
  frame(fb);
  EXPECT_TRUE(drawn().empty());
}

TEST_F(ui_draw_test, the_pointer_is_drawn_at_the_pointer_on_top) {
  c_item_t* w = text_window("menu", "main", 0, "0 800 600 0", "<img src=/ui/box.mat width=8 height=8>");
  script("ui/pointer.esc",
         "def ui.window {\n def test.text { id:100 rect:\"0 40 600 580\" text:\"<img src=/ui/box.mat width=10 "
         "height=10>\" }\n}\n");
  ASSERT_TRUE(ui_pinsert(0, "/ui/pointer.esc"));
  ASSERT_NE(ui_pget(0), nullptr);
  EXPECT_NE(ui_window_of(ui_pget(0))->find_view(100), nullptr);
  inp_event_t c{INP_EV_CURSOR, 0, 0, 0, 200, 100};
  inp_event(&c);
  frame(fb);
  EXPECT_EQ(drawn().size(), 1u);  // not shown yet
  ui_pshow(0);
  drawn().clear();
  frame(fb);
  ASSERT_EQ(drawn().size(), 2u);
  // The pointer window's top-left corner sits on the pointer at (200, 200) pixels, y up.
  const std::vector<float> corners = {200, 200, 0, 210, 200, 0, 210, 190, 0, 200, 190, 0};
  EXPECT_EQ(drawn()[1].xyz, corners);
  ui_pshow(UI_POINTER_NONE);
  drawn().clear();
  frame(fb);
  EXPECT_EQ(drawn().size(), 1u);
  ui_premove(0);
  EXPECT_EQ(ui_pget(0), nullptr);
  (void)w;
}

TEST_F(ui_draw_test, a_splash_window_is_the_only_one_drawn_and_takes_no_input) {
  c_item_t* menu = text_window("menu", "main", 0, "0 800 600 0", "<img src=/ui/box.mat width=8 height=8>");
  c_item_t* load = text_window("loading", "start", 0, "0 800 600 0", "<img src=/ui/box.mat width=16 height=16>");
  ui_set_splash(load);
  ui_trace().clear();
  drawn().clear();
  key(UI_KEY_ESCAPE, true);
  frame(fb);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_FLOAT_EQ(drawn()[0].xyz[3], 16);
  EXPECT_TRUE(traced("action").empty());
  ui_set_splash(nullptr);
  drawn().clear();
  frame(fb);
  EXPECT_EQ(drawn().size(), 2u);
  (void)menu;
}

TEST_F(ui_draw_test, a_hidden_window_made_the_splash_is_shown_and_drawn) {
  c_item_t* load = text_window("loading", "start", 0, "0 800 600 0", "<img src=/ui/box.mat width=16 height=16>");
  ui_whide(load);
  ui_set_splash(load);
  EXPECT_TRUE(ui_window_of(load)->visible);
  drawn().clear();
  frame(fb);
  EXPECT_EQ(drawn().size(), 1u);
  ui_set_splash(nullptr);
}

TEST_F(ui_draw_test, a_world_window_is_drawn_along_its_axes) {
  c_item_t* w =
      window("3d", "", UI_WIN_3D,
             " rect:\"0 800 600 0\"\n"
             " def test.text { id:100 rect:\"0 800 600 0\" text:\"<img src=/ui/box.mat width=400 height=300>\" }\n");
  ASSERT_NE(w, nullptr);
  frame(fb);
  EXPECT_TRUE(drawn().empty());  // never drawn by the interface's pass
  ui_wadvance3d(fb, w);
  r_queue_t* q = gfx_queue_alloc();
  gfx_cache_push();
  const float pos[3] = {0, 750, 0}, xa[3] = {1150, 0, 0}, ya[3] = {0, 1000, 0};
  ui_wdraw3d(fb, q, w, pos, xa, ya, true, 0xFFFFFFFFu);
  ASSERT_EQ(q->get_count(), 1u);
  gfx_queue_render(fb, q);
  gfx_queue_flush(q);
  gfx_cache_pop();
  gfx_queue_free(q);
  ASSERT_EQ(drawn().size(), 1u);
  // The image covers the window: the card spans the axes around the position.
  const std::vector<float> corners = {-575, 1250, 0, 575, 1250, 0, 575, 250, 0, -575, 250, 0};
  EXPECT_EQ(drawn()[0].xyz, corners);
}

// Live views draw by layer, in tree order within one; a hidden group hides
// every view below it, and each show or hide is followed the next frame.
TEST_F(ui_draw_test, live_views_draw_by_layer_in_tree_order_and_only_while_shown) {
  ASSERT_TRUE(entity_register(&live_rec));
  c_item_t* w = window("hud", "live", 0,
                       " def test.live { id:1 layer:\"2\" }\n"
                       " def ui.comp.group { id:10\n"
                       "  def test.live { id:11 layer:\"1\" }\n"
                       "  def ui.comp.group { id:20 def test.live { id:21 } }\n"
                       " }\n"
                       " def test.live { id:3 }\n"
                       " def test.live { id:4 layer:\"1\" }\n");
  ASSERT_NE(w, nullptr);
  ui_wshow(w, 0);
  ui_window_t* win = ui_window_of(w);
  auto draws = [&] {
    ui_trace().clear();
    frame(fb);
    std::vector<std::string> d;
    for (const std::string& t : ui_trace())
      if (t.rfind("draw ", 0) == 0) d.push_back(t.substr(5));
    return d;
  };
  const struct {
    const char* what;
    int id;
    bool visible;
    std::vector<std::string> drawn;
  } cases[] = {
      {"all shown", 0, true, {"21", "3", "11", "4", "1"}},
      {"the inner group hidden", 20, false, {"3", "11", "4", "1"}},
      {"the outer group hidden", 10, false, {"3", "4", "1"}},
      {"the outer group shown again", 10, true, {"3", "11", "4", "1"}},
      {"the inner group shown again", 20, true, {"21", "3", "11", "4", "1"}},
      {"a live view hidden", 4, false, {"21", "3", "11", "1"}},
  };
  for (const auto& c : cases) {
    if (c.id) win->find_view(c.id)->show(c.visible);
    EXPECT_EQ(draws(), c.drawn) << c.what;
  }
  ui_wremove(w);
  frame(fb);
  entity_unregister(&live_rec);
}

}  // namespace

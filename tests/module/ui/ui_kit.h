// The kit of the view components' tests: the real engine user interface and
// markup with the module's component classes, window scripts in a fresh
// file tree, scripted input one line a frame, a probe handler that logs the
// actions it gets, and the recording driver's draw lines with their boxes
// and colours, compared with goldens (KV_WRITE_GOLDEN=1 rewrites them).
//
// Screen pixels are reference units here (an 800 x 600 window), y down
// from the top for the pointer and up for rectangles.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "support/log_capture.h"
#include "support/png_bytes.h"
#include "ui/ui_classes.h"
#include "ui/ui_game_handler.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/host.h"
#include "vx/inp.h"
#include "vx/item.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/shd.h"
#include "vx/ui.h"
#include "vx/zml.h"

// What the probe handlers heard: "action TYPE SENDER PARAM" (pointer moves
// left out) and "discard".
inline std::vector<std::string>& probe_log() {
  static std::vector<std::string> log;
  return log;
}

class probe_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override {
    if (type != UI_ACT_POINTER_MOVE)
      probe_log().push_back("action " + std::to_string(type) + " " + std::to_string(view ? view->get_rid() : -1) +
                            " " + std::to_string(param ? param->word : 0));
    return ui_game_handler_t::handle(view, type, param);
  }
  void discard_changes() override { probe_log().push_back("discard"); }
};

inline entity_t* probe_create(void* memory) { return memory ? new (memory) probe_handler_t : new probe_handler_t; }
inline void probe_destroy(entity_t* e, bool placed) {
  if (placed)
    e->~entity_t();
  else
    delete e;
}
inline const entity_reg_t probe_record = {
    "test.probe", 0, 0, nullptr, nullptr, sizeof(probe_handler_t), probe_create, probe_destroy};
// The probe under the message box's handler name, for its window script.
inline const entity_reg_t probe_msgbox_record = {
    "ui.handler.msgbox", 0, 0, nullptr, nullptr, sizeof(probe_handler_t), probe_create, probe_destroy};

// The user-interface pass as the game's shader draws it: the proto's
// positions, colours and indices bound, then one draw.
inline bool kit_ui_draw(gfx_path_t, r_context_t* context, r_proto_t* proto, uint32_t) {
  vertex_stream_t vs{};
  index_stream_t is{};
  if (!shd_build_vertex_stream(&vs, proto, 1u << GFX_FIBRE_POSITION, 1u << GFX_FIBRE_COLOR)) return false;
  shd_build_index_stream(&is, proto);
  gfx_vertex_stream(context, &vs);
  gfx_index_stream(context, &is);
  gfx_draw(context, proto->draw);
  return true;
}

class ui_kit_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    gfx_rec_reset();
    vx_oswindow_reset();
    probe_log().clear();
    tree.mount();
    vx_inp_reset();
    vx_clock_set_fixed_dt(0.02);
    vx_entity_classes_reset();
    for (const entity_reg_t* r : {&ui_text_record, &ui_button_record, &ui_button_anim_record, &ui_common_text_record,
                                  &ui_common_button_record, &ui_common_frame_record, &probe_record,
                                  &probe_msgbox_record})
      ASSERT_TRUE(entity_register(r));
    zml_init();
    zml_find_font(nullptr);
    ASSERT_TRUE(ui_init());
    ASSERT_TRUE(gfx_init_devices());
    device = gfx_device_get(gfx_driver_get(0), 0);
    ASSERT_TRUE(device && gfx_device_init(device));
    ASSERT_TRUE(gfx_mode_init(device, -1, 0, false));
    oswin = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), 800, 600, false);
    fb = gfx_fbuffer_create(device, oswin, gfx_pixelformat_word(32, 24));
    ASSERT_TRUE(fb);
    ASSERT_TRUE(gfx_shader_register(&kit_shader));
    ASSERT_TRUE(gfx_shader_inst_register("ui", "ui", "ui", nullptr, kit_ui_draw));
    put("ui/box.mat", "def material {\n shader:\"ui\"\n}\n");
    gfx_rec_trace_enable(true);
    gfx_rec_trace_geometry(true);
    gfx_rec_trace_clear();
  }
  void TearDown() override {
    gfx_rec_trace_geometry(false);
    ui_shutdown();
    zml_shutdown();
    gfx_fbuffer_destroy(fb);
    oswindow_destroy(oswin);
    gfx_shutdown_devices();
    gfx_rec_reset();
    vx_oswindow_reset();
    vx_entity_classes_reset();
    vx_mm_reset();
    vx_inp_reset();
    temp_tree_t::unmount();
    module_test::TearDown();
  }

  void put(const std::string& path, const std::string& text) { temp_tree_t::put(tree.base(), path, text); }
  // A material of the "ui" pass over a w x h texture of one colour.
  void textured(const std::string& name, int w, int h, uint32_t rgba = 0xFFFFFFFFu) {
    put("t/" + name + ".png", png_bytes(w, h, rgba));
    put("t/" + name + ".tobj", "def texture {\n image:\"" + name + ".png\"\n}\n");
    put("t/" + name + ".mat", "def material {\n shader:\"ui\"\n texture:\"/t/" + name + ".tobj\"\n}\n");
  }
  // A file of the sample data (data/PATH) into the tree.
  void sample(const std::string& path) {
    std::ifstream in(KV_SOURCE_DIR "/data/" + path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    put(path, bytes);
  }

  // What a markup draws in the rectangle: the characters it inks, in order, and the materials of its
  // pictures; rendered is false when the markup was refused.
  struct drawn_markup_t {
    bool rendered = false;
    std::string glyphs;
    std::set<const c_item_t*> pictures;
  };
  static drawn_markup_t draw_markup(const std::string& markup, const ui_rect_t& rect) {
    drawn_markup_t out;
    zml_set_bounds(800, 600, &rect, true);
    zml_buffer_t buffer;
    if (!zml_render(markup.c_str()) || !zml_buffer_get(&buffer, false)) return out;
    out.rendered = true;
    for (int i = 0; i < buffer.count(); ++i) {
      const zml_item_t* it = buffer.item(i);
      if (it->kind != ZML_KIND_NONE) out.glyphs += static_cast<char>(it->kind);
      if ((it->flags & ZML_ITEM_IMAGE) && it->material) out.pictures.insert(it->material);
    }
    return out;
  }

  // A shown window of the probe handler holding the views (script lines).
  c_item_t* window(const std::string& name, const std::string& views) {
    put("ui/" + name + ".esc", "def ui.window {\n handler:\"test.probe\"\n" + views + "}\n");
    c_item_t* w = ui_winsert("test", name.c_str(), 0, ("/ui/" + name + ".esc").c_str(), true);
    if (w) ui_wshow(w, 0);
    return w;
  }
  template <class T = ui_view_t>
  static T* view(c_item_t* window, int id) {
    ui_window_t* w = ui_window_of(window);
    return w ? dynamic_cast<T*>(w->find_view(id)) : nullptr;
  }
  static probe_handler_t* probe(c_item_t* window) {
    ui_window_t* w = ui_window_of(window);
    return w ? dynamic_cast<probe_handler_t*>(w->get_handler()) : nullptr;
  }

  // Scripted input, one line a frame from the next frame on ("cursor X Y",
  // "down mouse1", "tap esc", "" for a frame without input); runs them.
  void input(const std::vector<std::string>& lines) {
    std::string text;
    uint64_t at = vx_frame_number() + 1;
    for (const std::string& l : lines) {
      if (!l.empty()) text += std::to_string(at) + " " + l + "\n";
      ++at;
    }
    const std::string path = tree.root() + "/input_" + std::to_string(++scripts) + ".txt";
    std::ofstream(path) << text;
    ASSERT_TRUE(vx_inp_load_script(path.c_str()));
    frames(static_cast<int>(lines.size()));
  }
  // Engine frames with the user interface drawn, each marked in the trace.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      gfx_rec_mark(("frame " + std::to_string(++frame_count)).c_str());
      sys_frame();
      ui_process(fb);
    }
  }
  // The draw lines since the last trace clear, under their frame marks.
  static std::vector<std::string> draws() {
    return gfx_rec_trace_calls(gfx_rec_trace(), {"#", "draw"});
  }
  // The draw lines of each frame, without the call's name: "frame N: box ... | box ...".
  static std::vector<std::string> draws_by_frame() {
    std::vector<std::string> out;
    for (const std::string& l : draws()) {
      if (l.rfind("# ", 0) == 0) {
        out.push_back(l.substr(2) + ":");
      } else if (!out.empty()) {
        const size_t box = l.find(" box ");
        out.back() += (out.back().back() == ':' ? " " : " | ") + (box == std::string::npos ? l : l.substr(box + 1));
      }
    }
    return out;
  }
  // The lines equal tests/module/ui/golden/NAME.txt.
  static void expect_golden(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = KV_SOURCE_DIR "/tests/module/ui/golden/" + name + ".txt";
    if (std::getenv("KV_WRITE_GOLDEN")) {
      std::ofstream out(path);
      for (const std::string& l : lines) out << l << "\n";
    }
    std::vector<std::string> golden;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) golden.push_back(l);
    EXPECT_EQ(gfx_rec_golden_diff(golden, lines), "") << name;
  }
  // The probe's action lines of one type.
  static std::vector<std::string> actions(int type) {
    std::vector<std::string> out;
    const std::string head = "action " + std::to_string(type) + " ";
    for (const std::string& l : probe_log())
      if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
  }

  temp_tree_t tree;
  gfx_device_t* device = nullptr;
  oswindow_t* oswin = nullptr;
  gfx_fbuffer_t* fb = nullptr;
  int frame_count = 0;
  int scripts = 0;
  r_shader_t kit_shader = {"ui", "the kit's ui pass", nullptr, nullptr, nullptr, nullptr};
};

// A coloured quad of the test material: the look of a state in traces.
inline std::string quad(const char* color, int w = 40, int h = 20) {
  return "<img src=/ui/box.mat width=" + std::to_string(w) + " height=" + std::to_string(h) + " color=" + color + ">";
}

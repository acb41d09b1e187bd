// The module bound to the real engine, a recording device with a frame
// buffer, and the shipped data/ tree as the base device (the shader
// program files). Materials, textures and protos are made in code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "module/frame/module_fixture.h"
#include "render/render_queues.h"
#include "render/shdlib.h"
#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/shd.h"
#include "vx/vfs.h"

namespace render_fixture {

// A quad with positions, texture coordinates and colours.
inline const float quad_pos[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
inline const float quad_uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
inline const float quad_normal[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
inline const uint32_t quad_rgba[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
inline const uint16_t quad_idx[6] = {0, 1, 2, 0, 2, 3};

inline const void* pos_of(const r_packet_t*) { return quad_pos; }
inline const void* uv_of(const r_packet_t*) { return quad_uv; }
inline const void* normal_of(const r_packet_t*) { return quad_normal; }
inline const void* rgba_of(const r_packet_t*) { return quad_rgba; }
inline const void* idx_of(const r_packet_t*) { return quad_idx; }
inline uint32_t four(const r_packet_t*) { return 4; }
inline uint32_t six(const r_packet_t*) { return 6; }

inline r_packet_driver_t make_vpd(bool with_uv, bool with_color) {
  r_packet_driver_t d{};
  d.name = "quad_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, pos_of};
  if (with_uv) d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, uv_of};
  if (with_color) d.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, rgba_of};
  d.count = four;
  return d;
}
inline r_packet_driver_t make_ipd() {
  r_packet_driver_t d{};
  d.name = "quad_ipd";
  d.places[0] = {GFX_FMT_INDEX16, idx_of};
  d.count = six;
  return d;
}
inline const r_packet_driver_t vpd_full = make_vpd(true, true);
// The quad with normals, for the lit passes.
inline r_packet_driver_t make_lit_vpd() {
  r_packet_driver_t d = make_vpd(true, true);
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3, normal_of};
  return d;
}
inline const r_packet_driver_t vpd_lit = make_lit_vpd();
inline const r_packet_driver_t vpd_plain = make_vpd(true, false);
inline const r_packet_driver_t vpd_position = make_vpd(false, false);
inline const r_packet_driver_t ipd = make_ipd();

}  // namespace render_fixture

class render_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    vx_vfs_reset();
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    gfx_rec_reset();
    vx_oswindow_reset();
    ASSERT_TRUE(gfx_init_devices());
    device = gfx_device_get(gfx_driver_get(driver), 0);
    ASSERT_TRUE(device && gfx_device_init(device));
    ASSERT_TRUE(gfx_mode_init(device, -1, 0, false));
    window = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), 320, 200, false);
    fb = gfx_fbuffer_create(device, window, gfx_pixelformat_word(32, 24));
    ASSERT_TRUE(fb);
    image = texture("/t/image.tobj");
    mask = texture("/t/mask.tobj");
    queue = gfx_queue_alloc();
    gfx_rec_trace_clear();
  }
  void TearDown() override {
    // The records keep their handles across tests: give them back before the items go.
    int count = 0;
    r_shader_t* const* records = shdlib_records(&count);
    for (gfx_path_t path : started)
      for (int i = 0; i < count; ++i)
        if (records[i]->shutdown) records[i]->shutdown(path, fb);
    gfx_queue_free(queue);
    for (c_item_t* m : materials) ci_dec_refs(m);
    ci_dec_refs(image);
    ci_dec_refs(mask);
    gfx_fbuffer_destroy(fb);
    oswindow_destroy(window);
    gfx_shutdown_devices();
    gfx_rec_reset();
    vx_mm_reset();
    vx_oswindow_reset();
    vx_vfs_reset();
    vx_host_set_option("data", nullptr);
    module_test::TearDown();
  }

  static c_item_t* texture(const char* name) {
    texobj_t desc{};
    desc.width = desc.height = 4;
    desc.depth = 1;
    desc.format = TEXOBJ_FORMAT_RGBA8;
    return r_texobj_create(name, &desc);
  }

  // A material in memory naming an instance, with textures 0 (image) and 1 (mask).
  c_item_t* material(const char* name, r_shader_inst_t* inst, uint32_t options) {
    c_item_t* item = mm_sys_get_new_item(material_get_ops());
    item->flags |= CI_F_NO_FILE | CI_F_LOADED | CI_F_NO_MLRU;
    ci_set_name(item, name);
    auto* m = new (ci_alloc_mem_fix(item, sizeof(material_t))) material_t();
    m->instance = inst;
    m->options = options;
    m->textures[0] = image;
    m->textures[1] = mask;
    if (material_setup) material_setup(*m);
    ci_inc_refs(image);
    ci_inc_refs(mask);
    vx_ci_unpin(item);
    materials.push_back(item);
    return item;
  }

  // One reference for the caller.
  static r_proto_t* proto(c_item_t* mat, const r_packet_driver_t* vpd = &render_fixture::vpd_full,
                          const float* matrix = nullptr) {
    r_proto_t* p = gfx_alloc_proto();
    r_packet_t* v = gfx_alloc_packet(vpd, nullptr, 0);
    r_packet_t* i = gfx_alloc_packet(&render_fixture::ipd, nullptr, 0);
    p->set_vpacket(0, v);
    p->set_ipacket(i);
    p->set_material(mat);
    p->matrix = matrix;
    gfx_free_packet(v);
    gfx_free_packet(i);
    return p;
  }

  // The driver the device comes from.
  int driver = 0;

  // Starts the renderer on path, as the client does.
  void start(gfx_path_t path) {
    gfx_init_shaders(path, fb);
    started.push_back(path);
  }
  void stop(gfx_path_t path) {
    gfx_shutdown_shaders(path, fb);
    std::erase(started, path);
  }

  // Renders one proto through its material's instance on path; the device
  // calls it made, without the queue's and the context's lines.
  std::vector<std::string> render(r_proto_t* p, gfx_path_t path) {
    gfx_queue_insert(queue, p);
    gfx_begin_update(fb, path);
    gfx_rec_mark("render");
    gfx_queue_render(fb, queue);
    std::vector<std::string> lines = gfx_rec_trace_since("render");
    gfx_end_update(fb);
    gfx_queue_flush(queue);
    return gfx_rec_trace_without(lines, {"context", "render_queue", "proto"});
  }

  // One golden trace: a proto of a material of instance with the option
  // names (resolved through the instance's record), rendered on path.
  struct golden_t {
    const char* name;
    const char* instance;
    std::vector<const char*> options;
    gfx_path_t path;
    std::vector<std::string> golden;
  };
  // Starts every path the cases name, renders each case and compares; the
  // constant blocks are compared by their first words only.
  void check_goldens(const std::vector<golden_t>& cases, const r_packet_driver_t* vpd = &render_fixture::vpd_full) {
    for (const golden_t& c : cases)
      if (std::find(started.begin(), started.end(), c.path) == started.end()) start(c.path);
    for (const golden_t& c : cases) {
      r_shader_inst_t* inst = gfx_shader_inst_get(c.instance);
      ASSERT_NE(inst, nullptr) << c.name;
      std::vector<const char*> names = c.options;
      names.push_back(nullptr);
      const uint32_t bits = shd_resolve_options(inst->shader, names.data(), c.name);
      std::string name = std::string("/m/") + c.name + ".mat";
      for (char& ch : name)
        if (ch == ' ' || ch == ',') ch = '_';
      r_proto_t* p = proto(material(name.c_str(), inst, bits), vpd);
      std::vector<std::string> got = render(p, c.path);
      EXPECT_EQ(p->locks, 0) << c.name;
      gfx_free_proto(p);
      for (std::string& line : got)
        if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, line.find(' ', line.find(' ', 19) + 1));
      EXPECT_EQ(gfx_rec_golden_diff(c.golden, got), "") << c.name;
    }
  }

  gfx_device_t* device = nullptr;
  oswindow_t* window = nullptr;
  gfx_fbuffer_t* fb = nullptr;
  c_item_t* image = nullptr;
  c_item_t* mask = nullptr;
  r_queue_t* queue = nullptr;
  std::vector<c_item_t*> materials;
  std::vector<gfx_path_t> started;
  // Applied to every material made while set (colours, parameters, alpha reference).
  std::function<void(material_t&)> material_setup;
};

// The scene the transition and normal-mapped records are traced in: the lit
// scene, a quad with four texture coordinate sets of different formats (so
// a trace shows which set feeds which slot), and materials with the
// transition texture (2) and two normal maps (8, 9).
#pragma once

#include "lit_fixture.h"

namespace transition_fixture {

inline const float quad4[16] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
inline const void* set3_of(const r_packet_t*) { return quad4; }
inline const void* set4_of(const r_packet_t*) { return quad4; }

// Coordinates 0 float2, 1 float3, 2 and 3 float4.
inline r_packet_driver_t make_sets_vpd() {
  r_packet_driver_t d = render_fixture::make_lit_vpd();
  d.places[GFX_FIBRE_TEXCOORD0 + 1] = {GFX_FMT_FLOAT3, render_fixture::pos_of};
  d.places[GFX_FIBRE_TEXCOORD0 + 2] = {GFX_FMT_FLOAT4, set3_of};
  d.places[GFX_FIBRE_TEXCOORD0 + 3] = {GFX_FMT_FLOAT4, set4_of};
  return d;
}
inline const r_packet_driver_t vpd_sets = make_sets_vpd();

using lit_fixture::strings;
inline const char* const mapped_stream = "vertex_stream 4 0:01000306 2:01000306 3:11000401 8:01000206 11:01000406";

// One pass of a normal- or offset-mapped record: its programs, the stream of
// coordinates 0 and 3, the units given (texture names), then with the camera
// at (100, 50, 200) light 0's vector as the proxy stored it (behind the
// camera's position for offset mapping), the colour products and the fog.
inline strings mapped_pass(gfx_path_t path, const std::string& vertex, const std::string& pixel, const strings& units,
                           bool offset) {
  using lit_fixture::operator+;
  strings out = {"vertex_shader " + vertex, "texture_shader " + pixel, mapped_stream, "index_stream 6",
                 "begin_statechange"};
  for (size_t u = 0; u < units.size(); ++u) out.push_back("texture_object " + std::to_string(u) + " " + units[u]);
  out = out + strings{"cull_mode 1", "vertex_const_block 0 4", "vertex_const_block 4 4"};
  if (offset)
    out = out + strings{"vertex_const 8 100 50 200 0", "vertex_const 9 0 0 2 0"};
  else
    out.push_back("vertex_const 8 0 0 2 0");
  out = out + strings{"texture_const 0 0.1 0.2 0.3 1", "texture_const 1 1 0.5 0.25 1"};
  if (shd_uses_fog_constant(path)) out.push_back("texture_const 2 0.5 0.6 0.7 0.25");
  return out;
}
inline const char* const cube = "/materials/specials/normcube.tobj";

}  // namespace transition_fixture

class transition_render_test : public lit_render_test {
 protected:
  void SetUp() override {
    lit_render_test::SetUp();
    extra[0] = texture("/t/trans.tobj");
    extra[1] = texture("/t/normal0.tobj");
    extra[2] = texture("/t/normal1.tobj");
    material_setup = [this](material_t& m) {
      colour(m);
      const int slots[3] = {2, 8, 9};
      for (int i = 0; i < 3; ++i) {
        m.textures[slots[i]] = extra[i];
        ci_inc_refs(extra[i]);
      }
      if (params) params(m);
    };
  }
  void TearDown() override {
    for (c_item_t* t : extra) ci_dec_refs(t);
    lit_render_test::TearDown();
  }
  // A proto of a material of record (through a test instance), rendered on path by the record's own render.
  std::vector<std::string> own_render(const char* record, gfx_path_t path, r_proto_t** out = nullptr) {
    const std::string inst = std::string("test.") + record;
    if (!gfx_shader_inst_get(inst.c_str())) {
      EXPECT_TRUE(gfx_shader_inst_register(inst.c_str(), record, "solid", nullptr, nullptr));
    }
    r_proto_t* p =
        proto(material(("/m/" + inst + std::to_string(serial++)).c_str(), gfx_shader_inst_get(inst.c_str()), 0),
              &transition_fixture::vpd_sets);
    // The cube map's first upload is the device's business, not the pass's.
    std::vector<std::string> got = gfx_rec_trace_without(render(p, path), {"upload"});
    EXPECT_EQ(p->locks, 0) << record;
    if (out)
      *out = p;
    else
      gfx_free_proto(p);
    for (std::string& line : got)
      if (line.rfind("vertex_const_block ", 0) == 0) line = line.substr(0, line.find(' ', line.find(' ', 19) + 1));
    return got;
  }
  void answer(uint32_t units, bool crossbar, bool combine4) {
    gfx_rec_set_query(GFX_Q_TEXTURE_UNITS, units);
    gfx_rec_set_query(GFX_Q_CROSSBAR, crossbar);
    gfx_rec_set_query(GFX_Q_COMBINE4, combine4);
  }
  c_item_t* extra[3] = {};
  std::function<void(material_t&)> params;
  int serial = 0;
};

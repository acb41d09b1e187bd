// The model library's own draw: an instance's parts, or its skeleton, put on
// the screen at once. There is no queue to fill here, so the draw goes into
// the context whose proto is rendering now: these are for a shader's render
// or an instance callback that shows a model inside its own proto.
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/log.h"
#include "vx/render.h"
#include "zsm/zsm_lib.h"

namespace zsm {
namespace {

bool rendering(const char* name, bool* said) {
  if (gfx_rendering_context()) return true;
  if (!*said) {
    *said = true;
    ::warning("[zsm] %s: no proto is rendering, so the model is not drawn", name);
  }
  return false;
}

// One part in the rendering context, with material in place of the part's
// own when not null.
void draw_part(inst_t* in, int part, const float* matrix, uint32_t colour, uint32_t flags, c_item_t* material) {
  const zsm_mesh_part_t& mp = in->model->mesh->parts[part];
  if (!mp.vpacket || !mp.ipacket) return;  // no graphics family when the model was made
  if (in->part_flags[part] & ZSM_PART_UPDATE) zsm_update_gdata(in->item, part);
  r_proto_t* proto = gfx_alloc_proto();
  if (!proto) return;
  proto->set_vpacket(0, mp.vpacket);
  proto->set_vpacket(1, in->part_vpackets ? in->part_vpackets[part] : nullptr);
  proto->set_ipacket(mp.ipacket);
  proto->set_material(material ? material : in->part_materials[part]);
  proto->flags |= flags;
  proto->color = colour;
  proto->matrix = matrix;
  proto->ppd = zsm_get_ppd();
  gfx_render_nested(proto);
  gfx_free_proto(proto);
}

bool visible(const inst_t* in, int part) { return in->part_flags[part] & ZSM_PART_VISIBLE; }

}  // namespace
}  // namespace zsm

using namespace zsm;

extern "C" void _zsm_draw(c_item_t* inst, const float* matrix, uint32_t color, uint32_t flags) {
  static bool said = false;
  inst_t* in = inst_of(inst);
  if (!in || !rendering("_zsm_draw", &said)) return;
  for (int p = 0; p < in->part_count; ++p)
    if (visible(in, p)) draw_part(in, p, matrix, color, flags, nullptr);
}

// The part's own colour word: the call has none of its own.
extern "C" void _zsm_draw_part(c_item_t* inst, int part, const float* matrix, uint32_t flags) {
  static bool said = false;
  inst_t* in = inst_of(inst);
  if (!in || part < 0 || part >= in->part_count || !rendering("_zsm_draw_part", &said)) return;
  if (visible(in, part)) draw_part(in, part, matrix, in->part_data[part].color, flags, nullptr);
}

// materials holds one entry a part; a null entry keeps the part's own.
extern "C" void _zsm_draw_materials(c_item_t* inst, const float* matrix, c_item_t** materials, uint32_t flags) {
  static bool said = false;
  inst_t* in = inst_of(inst);
  if (!in || !rendering("_zsm_draw_materials", &said)) return;
  for (int p = 0; p < in->part_count; ++p)
    if (visible(in, p)) draw_part(in, p, matrix, 0xFFFFFFFFu, flags, materials ? materials[p] : nullptr);
}

// Each bone as a line from its parent, where the pose has them now.
extern "C" void _zsm_draw_skeletons(c_item_t* inst, const float* matrix) {
  static bool said = false;
  inst_t* in = inst_of(inst);
  if (!in || !rendering("_zsm_draw_skeletons", &said)) return;
  r_context_t* context = gfx_rendering_context();
  const zsm_model_t* m = in->model;
  for (int b = 0; b < m->bone_count; ++b) {
    const int parent = m->bones[b].parent;
    if (parent < 0) continue;
    float line[6];
    const orvex::vec_t from = mult_zero_matrix(in->bone_pose[static_cast<size_t>(parent)].m);
    const orvex::vec_t to = mult_zero_matrix(in->bone_pose[static_cast<size_t>(b)].m);
    for (int k = 0; k < 3; ++k) {
      line[k] = from.data()[k];
      line[3 + k] = to.data()[k];
    }
    // Parents are bones of a lower index: the root's lines are white, the rest yellow.
    gfx_line_strip(context, line, 2, m->bones[parent].parent < 0 ? 0xFFFFFFFFu : 0xFF00FFFFu, matrix);
  }
}

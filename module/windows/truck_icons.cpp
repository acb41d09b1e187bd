/*
 * Renders owned trucks into icon textures, one after the other through a shared context and render
 * queues. invalidate_truck_icons() sets the trucks' dirty flags, and render_truck_buttons() later
 * draws the marked ones, creating a missing material on the way. For each picture render_icon()
 * makes two passes, colour and then mask, and copies the context into a texture after each. The
 * second pass relies on the depth the first one left. The background model and its materials are
 * shared by the pictures and stay loaded until release_truck_icon_background().
 */
#include "windows/truck_icons.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/model_draw.h"
#include "base/owned_trucks.h"
#include "base/truck_model.h"
#include "render/render_queues.h"
#include "render/shdlib.h"
#include "ui/view_models.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/render.h"
#include "vx/text.h"
#include "vx/zsm.h"

namespace {

const char background_path[] = "/models/menu/truck_bck.zsm";
const char ztest_path[] = "/models/menu/truck_bck_ztest.mat";
const char zset_path[] = "/models/menu/truck_bck_zset.mat";
const char zignore_path[] = "/models/menu/truck_bck_zignore.mat";

// Made on first use, released when a bridge ends.
struct background_t {
  c_item_t* model = nullptr;
  c_item_t* ztest = nullptr;
  c_item_t* zset = nullptr;
  c_item_t* zignore = nullptr;
};
background_t background;

void load_background() {
  // Each pointer is tested by itself, so an item that failed to load is tried again on the next
  // call while the others are kept.
  if (!background.model) background.model = vxapi::_zsm_alloc(background_path, nullptr, 0, ZSM_ALLOC_LOAD);
  if (!background.ztest) background.ztest = vxapi::mm_precache(ztest_path);
  if (!background.zset) background.zset = vxapi::mm_precache(zset_path);
  if (!background.zignore) background.zignore = vxapi::mm_precache(zignore_path);
}

// The z distance from the first front wheel to the last rear wheel.
float size_value(const truck_model_t& m) {
  // A model without wheels has size 0 and so gets the smaller offset of 100.
  if (m.front_wheel_point_count <= 0 || m.wheel_point_count <= 0) return 0.0f;
  return std::fabs(m.wheel_points[m.wheel_point_count - 1].z - m.front_wheel_points[0].z);
}

const float* frame_matrix(icon_frame_t* frame, const float* m) {
  // The world matrix changes with the next push or pop, while a queued draw is rendered later, so
  // each draw gets a copy in frame memory. The copy lasts until flush_frame().
  auto* out = static_cast<float*>(frame->icon_frame_alloc(sizeof(float[16])));
  if (out) matrix_copy(out, m);
  return out;
}

void draw_background(icon_frame_t* frame, const float* matrix, c_item_t* material) {
  if (!background.model || !matrix) return;
  vxapi::zsm_set_material_item(background.model, 0, material);
  draw_zsm_model(frame, background.model, matrix, 0xFFFFFFFFu, 0);
}

void flush_frame(icon_frame_t* frame) {
  // The queues are emptied before the frame memory goes, because their entries can still refer to
  // matrices in it.
  for (r_queue_t* q : render_queues)
    if (q) gfx_queue_flush(q);
  frame->icon_frame_free();
}

void render_queue(r_context_t* context, int index) {
  if (r_queue_t* q = render_queues[index]) gfx_queue_render(context, q);
}

// The picture of one truck into its material's textures.
void render_icon(icon_frame_t* frame, r_context_t* context, truck_model_t& model, const owned_truck_icon_t& truck,
                 const r_light_t& light) {
  citem_lock_t pin;
  // The lock holds the material's data in place while both textures are written; each return below
  // has to undo it.
  citem_lock(pin, *truck.icon_material);
  auto* material = static_cast<material_t*>(pin.data);
  if (!material) {
    vxapi::error("render_truck_buttons(): can't get truck icon material");
    citem_unlock(pin);
    return;
  }
  // One model object serves the trucks in turn, so the previous truck's parts are released before
  // the next build.
  model.release();
  model.build(truck.make, truck.accessories, OWNED_TRUCK_ACCESSORIES, truck.colour, "truck", 0);
  vxapi::gfx_depth_mask(context, true);
  vxapi::gfx_color_mask(context, true, true, true, true);

  float m[16];
  matrix_set_identity(m);
  // The background stands at z -2000, well behind the truck at -800, and its depth is what the
  // mask plane at -1950 is later tested against.
  const float back[3] = {0.0f, 0.0f, -2000.0f};
  matrix_translate_left(m, back);
  draw_background(frame, frame_matrix(frame, m), background.zset);

  gfx_push();
  const float offset[3] = {truck_icon_offset(model), -200.0f, -800.0f};
  gfx_translate(offset);
  const float turn[3] = {0.0f, 135.0f, 0.0f};
  gfx_rotate(turn);
  for (int i = 0; i < static_cast<int>(model.parts.size()); ++i) {
    const truck_part_t* part = model.parts[static_cast<size_t>(i)].get();
    // The interior is the part no outside view shows.
    if (!part || !part->model || i == model.interior_part) continue;
    // Each part's offset is relative to the truck, so the matrix is restored before the next part.
    gfx_push();
    gfx_translate(part->offset.data());
    draw_zsm_model(frame, part->model, frame_matrix(frame, gfx_world_matrix()), model.colour, 0);
    gfx_pop();
  }
  // The callback is a plain function without captures, so the frame travels through the void
  // pointer. Wheels are drawn in white and not in the truck's colour.
  each_truck_wheel(
      model,
      [](void* b, c_item_t* wheel) {
        auto* frame = static_cast<icon_frame_t*>(b);
        if (wheel) draw_zsm_model(frame, wheel, frame_matrix(frame, gfx_world_matrix()), 0xFFFFFFFFu, 0);
      },
      frame);
  gfx_pop();

  vxapi::gfx_matrix_identity(context, GFX_MATRIX_MODEL);
  shdlib_proxy_light(context, 0, &light);
  shdlib_proxy_light(context, 1, nullptr);
  // Solid parts come first so that transparent ones blend over them.
  render_queue(context, RQ_SOLID);
  render_queue(context, RQ_TRANSPARENT);
  frame->icon_flush_flares();
  flush_frame(frame);
  // The copy has to happen before the mask pass, which draws over the same target.
  vxapi::gfx_context_copy(context, material->textures[0], 0);

  // The mask: where the truck stands the background is behind it.
  matrix_set_identity(m);
  // At -1950 the plane is 50 units in front of the background, so it passes the depth test where
  // no truck was drawn. Where the truck wrote depth around -800 the plane lies behind and fails.
  // Nothing may clear the depth between the two passes.
  const float mask[3] = {0.0f, 0.0f, -1950.0f};
  matrix_translate_left(m, mask);
  const float* mm = frame_matrix(frame, m);
  draw_background(frame, mm, background.zignore);
  draw_background(frame, mm, background.ztest);
  render_queue(context, RQ_SOLID);
  flush_frame(frame);
  vxapi::gfx_context_copy(context, material->textures[1], 0);
  citem_unlock(pin);
}

}  // namespace

// Wheels at z 200 and -260 give a size of 460 and the offset 130; a size of 449 gives 100.
float truck_icon_offset(const truck_model_t& model) { return size_value(model) >= 450.0f ? 130.0f : 100.0f; }

c_item_t* create_truck_icon_mat(int index) {
  c_item_t* item = vxapi::mm_sys_get_new_item(material_get_ops());
  if (!item) return nullptr;
  // Made in memory: kept, never swept or reloaded.
  item->flags |= CI_F_NO_FILE | CI_F_KEEP | CI_F_LOADED | CI_F_NO_MLRU;
  char name[128];
  v_snprintf0(name, sizeof name, "/materials/ui/truck_icon%d.mat", index);
  vxapi::ci_set_name(item, name);
  void* data = vxapi::ci_alloc_mem_fix(item, sizeof(material_t));
  if (!data) {
    vxapi::error("create_truck_icon_mat(): Failed to allocate the material.");
    // The caller stores this item although it has no data, so it is not created again;
    // render_icon() finds the data missing and logs it.
    return item;
  }
  // The material is constructed inside the item's own memory, so it must not be deleted
  // separately.
  auto* material = new (data) material_t();
  material->instance = gfx_shader_inst_get("ui.masked");
  texobj_t desc{};
  // Clamping keeps linear filtering from mixing in the opposite edge of the picture.
  desc.wrap[0] = desc.wrap[1] = TEXOBJ_WRAP_CLAMP;
  desc.width = desc.height = TRUCK_ICON_SIZE;
  desc.min_filter = desc.mag_filter = TEXOBJ_FILTER_LINEAR;
  desc.format = TEXOBJ_FORMAT_RGBA8;
  desc.quality = TEXOBJ_QUALITY_FULL;
  desc.usage = TEXOBJ_TARGET;
  material->textures[0] = r_texobj_create(nullptr, &desc);
  material->textures[1] = r_texobj_create(nullptr, &desc);
  citem_release(item);  // the pin of ci_alloc_mem_fix
  return item;
}

void invalidate_truck_icons(icon_frame_t* frame) {
  bridge_registry_t* reg = frame ? frame->icon_registry() : nullptr;
  if (!reg || !reg->economy) return;
  citem_lock_t lock;
  citem_lock(lock, reg->economy);
  if (auto* trucks = lock.data ? dynamic_cast<owned_trucks_t*>(entity_of_item(reg->economy)) : nullptr) {
    reg->truck_icons_dirty = true;
    owned_truck_icon_t t;
    // The entity ends the loop by refusing an index. icon_dirty points at the truck's own flag, so
    // writing through it marks the truck and not the local copy.
    for (int i = 0; trucks->owned_truck_icon(i, &t); ++i)
      if (t.icon_dirty) *t.icon_dirty = 1;
  }
  citem_unlock(lock);
}

void render_truck_buttons(icon_frame_t* frame, r_context_t* context) {
  bridge_registry_t* reg = frame ? frame->icon_registry() : nullptr;
  if (!reg || !context) return;
  citem_lock_t economy;
  if (reg->economy) citem_lock(economy, reg->economy);
  auto* trucks = economy.data ? dynamic_cast<owned_trucks_t*>(entity_of_item(reg->economy)) : nullptr;
  if (!trucks) {
    // Without trucks there is nothing to draw, so the request is dropped instead of being
    // repeated.
    reg->truck_icons_dirty = false;
    citem_unlock(economy);
    return;
  }
  truck_model_t model;
  r_light_t light{};
  // With diffuse and specular at zero the ambient half remains, so the lighting is even whatever
  // way a surface faces.
  for (int i = 0; i < 4; ++i) light.diffuse[i] = light.specular[i] = 0.0f;
  light.ambient[0] = light.ambient[1] = light.ambient[2] = 0.5f;
  light.ambient[3] = 1.0f;
  light.position[0] = light.position[1] = light.position[2] = 1.0f;
  load_background();

  gfx_view_t saved{};
  vxapi::gfx_query(context, GFX_Q_VIEW, &saved);
  // Starting from the caller's view keeps the fields not set below. The saved copy is put back at
  // the end, as the context is shared.
  gfx_view_t icon = saved;
  icon.z_near = 5.0f;
  icon.z_far = 5000.0f;
  icon.fov = 60.0f;
  icon.flags[0] = 0;
  const float rect[4] = {0.0f, static_cast<float>(TRUCK_ICON_SIZE), static_cast<float>(TRUCK_ICON_SIZE), 0.0f};
  for (int i = 0; i < 4; ++i) icon.viewport[i] = icon.scissor[i] = rect[i];
  shdlib_proxy_fog(context, frame->icon_fog());
  vxapi::gfx_viewport(context, &icon);

  gfx_camera_identity();
  const float roll[3] = {0.0f, 0.0f, 180.0f};
  gfx_camera_rotate(roll);
  vxapi::gfx_matrix_load(context, GFX_MATRIX_CAMERA, gfx_camera_matrix());
  gfx_push_identity();

  owned_truck_icon_t truck;
  for (int i = 0; trucks->owned_truck_icon(i, &truck); ++i) {
    // The flag is cleared before the drawing, so a truck whose picture fails waits for the next
    // invalidation and is not retried each time.
    if (!truck.icon_dirty || !*truck.icon_dirty || !truck.icon_material) continue;
    *truck.icon_dirty = 0;
    if (!*truck.icon_material) *truck.icon_material = create_truck_icon_mat(truck.icon_index);
    if (!*truck.icon_material) continue;
    render_icon(frame, context, model, truck, light);
  }

  gfx_pop();
  // The last truck drawn is still built into the model at this point.
  model.release();
  vxapi::gfx_viewport(context, &saved);
  reg->truck_icons_dirty = false;
  citem_unlock(economy);
}

void release_truck_icon_background() {
  if (background.model) vxapi::zsm_free(background.model);
  for (c_item_t** m : {&background.ztest, &background.zset, &background.zignore})
    if (*m) vxapi::ci_dec_refs(*m), *m = nullptr;
  // Null pointers make load_background() load the items again if another bridge needs them.
  background.model = nullptr;
}

// The model library's own records and the helpers its units share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "vx/item.h"
#include "vx/math.h"
#include "vx/zsm.h"
#include "zsm/model_file.h"

// An animation playing on one instance.
struct zsm_adesc_t {
  c_item_t* inst = nullptr;
  int anim = 0;
  uint32_t flags = 0;
  int priority = 0;
  int stop_frame = -1;   // -1: play to the end
  double time = 0.0;     // seconds into the animation
  double nw_time = 0.0;  // seconds played since the last reset, not wrapped
  bool broken = false;   // time does not advance
  bool stopped = false;  // holds its frame and fades out
  float mid_weight = 1.0f;
  float cur_weight = 1.0f;
  float fade_in = 0.0f;   // weight per second while below mid (0: at once)
  float fade_out = 0.0f;  // weight per second once stopped (negative; 0: at once)
};

namespace zsm {

struct anim_rec_t {
  std::string path;
  std::string name;
  uint32_t frames = 1;
  float length = 1.0f;
  int priority = 0;
  std::vector<int> bone_track;             // per bone of the model: track index or -1
  std::vector<std::vector<float>> tracks;  // 7 floats a frame
};

struct mesh_store_t : zsm_mesh_t {
  std::vector<zsm_mesh_part_t> part_store;
  std::vector<zsmf::part_t> arrays;
};

struct model_t : zsm_model_t {
  int refs = 0;
  std::string key;  // the canonical path the cache knows it by
  std::vector<zsm_bone_t> bone_store;
  std::vector<c_item_t*> material_store;
  std::vector<anim_rec_t> anims;
};

struct ext_t {
  bool has_pos = false, has_rot = false, has_scale = false;
  float pos[3] = {0, 0, 0};
  orvex::quat_t rot;
  float scale[3] = {1, 1, 1};
};

struct inst_t : zsm_inst_t {
  std::vector<uint8_t> flag_store;
  std::vector<c_item_t*> material_store;  // one reference held on each
  std::vector<r_packet_t*> vpacket_store;
  std::vector<r_proto_t*> proto_store;
  std::vector<zsm_part_data_t> data_store;
  std::vector<float*> posed_pos_store, posed_nrm_store;
  std::vector<std::vector<float>> posed_arrays;  // per part: positions then normals
  std::vector<orvex::mat_sq_t> bone_pose;        // model space, now
  std::vector<ext_t> ext;
  std::vector<zsm_adesc_t*> descs;
  orvex::vec_t move_delta;
  // update_pose has run since the instance was made; every change of an
  // animation's time, weight or priority poses it again.
  bool posed = false;
};

// Models by canonical path; live descriptors (a stale handle is refused).
struct lib_state_t {
  std::map<std::string, model_t*> models;
  std::unordered_set<const zsm_model_t*> live_models;
  std::unordered_set<const zsm_adesc_t*> live_descs;
  zsm_light_cb_t light_cb = nullptr;
  zsm_fog_cb_t fog_cb = nullptr;
};
lib_state_t& lib();

// Whole file through the engine's file system, at most max bytes; false
// (logged with the file) when it cannot be read.
bool read_file(const char* path, std::vector<uint8_t>* out, size_t max = size_t(64) << 20);
// The canonical form of a path, or false (logged) when it would leave its device.
bool canonical(const char* path, std::string* out);

model_t* model_of(zsm_model_t* m);
// The instance behind an instance item, or null (also for another type's item).
inst_t* inst_of(c_item_t* item);
zsm_adesc_t* desc_of(zsm_adesc_t* d);

// Models: loaded once per path, counted.
model_t* acquire_model(const char* path);
void release_model(model_t* m);

// Instances: an item with one reference for the caller.
c_item_t* new_instance(model_t* m, void* user);
void set_part_material(inst_t* in, int part, c_item_t* material);

// A track's position and rotation at a time (seconds, clamped to the length).
void sample_track(const anim_rec_t& a, int track, double time, float pos[3], orvex::quat_t* rot);

// The pose from the descriptors and the external values; marks the parts it moved.
void update_pose(inst_t* in);
// The same after an outside value of one bone changed: once the instance
// has been posed, only that bone's subtree and its parts.
void update_bone_pose(inst_t* in, int bone);
void update_part_geometry(inst_t* in, int part);
void free_descs(inst_t* in);
// Advances one descriptor; the root bone's travel is added to the instance.
void advance_desc(zsm_adesc_t* d, double dt);

// Packets of the shared geometry and of an instance's posed vertices (null
// while the graphics family makes none).
void make_mesh_packets(zsm_mesh_t* mesh);
void free_mesh_packets(zsm_mesh_t* mesh);
void make_instance_packets(inst_t* in);
void free_instance_packets(inst_t* in);
// The instance's data of the part a proto draws, or null.
const zsm_part_data_t* part_data_of_proto(const r_proto_t* proto);

// The item types of ".zsx" and ".zsm" files, registered with the manager.
void register_item_types();

}  // namespace zsm

// Small routines every subsystem calls: three-float vectors, quaternions and
// matrices, vectors and quaternions through the engine's files, a
// terminating string copy, a console variable's text, the search for a view
// by its element id and the user-word callbacks of packet descriptions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/core_types.h"
#include "vx/math.h"

struct c_item_t;
struct vfs_file_t;
struct r_packet_t;
struct r_proto_t;
class entity_t;

// Vectors are three floats; the first operand is the one the operation belongs to.
void vec_scale(float* v, float s);
void vec_add(float* v, const float* a);
// Each component becomes the smaller (larger) one; an equal one takes a's.
float* vec_min(float* v, const float* a);
float* vec_max(float* v, const float* a);
float vec_length_sq(const float* v);
// Unit length in place; a zero vector stays zero.
float* vec_normalize(float* v);
float* vec_sub(const float* a, float* out, const float* b);
float* vec_sum(const float* a, float* out, const float* b);
float* vec_negate(const float* a, float* out);
float* vec_scaled(const float* a, float* out, float s);
float* vec_cross(float* out, const float* a, const float* b);

orvex::quat_t* quat_from_axis_angle(orvex::quat_t* q, const float* axis, float degrees);
// out = a, then b; out may be a or b.
float* mat_mult(const float* a, float* out, const float* b);

// Little-endian floats, one vfs call each; the bytes the calls reported.
// A read changes v or q only when every byte came in.
int write_vec3(vfs_file_t* file, const float* v);
int read_vec3(vfs_file_t* file, float* v);
// Four floats in the stored order w, x, y, z.
int write_quat(vfs_file_t* file, const orvex::quat_t& q);
int read_quat(vfs_file_t* file, orvex::quat_t& q);

// At most n - 1 characters and a zero; returns the zero's position. With
// n = 0 nothing is written and dst is returned.
char* strncpy_z(char* dst, const char* src, size_t n);

// The value text at the end of the variable's link chain; "" for none.
const char* cvar_string_value(const cvar_t* cvar);

// The item of the group itself when its element id is id, else of the first
// child (depth first through child groups) with that id. With confirm, the
// group decides whether the result may be reported (public_component).
c_item_t* find_child_by_id(entity_t* group, int id, bool confirm);

// The second, fifth and sixth 32-bit words of the packet owner's record
// (0 without an owner): counts for packet descriptions.
uint32_t packet_user_word1(const r_packet_t* packet);
uint32_t packet_user_word4(const r_packet_t* packet);
uint32_t packet_user_word5(const r_packet_t* packet);

// Hands one proto to a world's queues (the target's own reference is its to take).
using proto_insert_fn = void (*)(void* target, r_proto_t* proto);

// Queues every visible part of a model instance: one proto per part with the
// part's packets and material, colour (-1: white) and matrix (null: the
// world), flags ORed into the proto's flags.
void draw_zsm_model_into(proto_insert_fn insert, void* target, c_item_t* model, const float* matrix, uint32_t colour,
                         uint32_t flags);

// The same into a world's entity process, through its queue_insert.
template <class P>
void draw_zsm_model(P* process, c_item_t* model, const float* matrix, uint32_t colour, uint32_t flags) {
  draw_zsm_model_into([](void* p, r_proto_t* proto) { static_cast<P*>(p)->queue_insert(proto); }, process, model,
                      matrix, colour, flags);
}

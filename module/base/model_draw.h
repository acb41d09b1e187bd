// Packet user words and the queuing of a model instance's visible parts.
#pragma once

#include <cstdint>

struct c_item_t;
struct r_packet_t;
struct r_proto_t;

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

// The same for one part, when it is visible.
void draw_zsm_part_into(proto_insert_fn insert, void* target, c_item_t* model, int part, const float* matrix,
                        uint32_t colour, uint32_t flags);
// One part of a model instance (visible or not), with material in place of
// the part's own when not null. False when the part does not exist.
bool draw_zsm_part_as(proto_insert_fn insert, void* target, c_item_t* model, int part, c_item_t* material,
                      const float* matrix, uint32_t colour);
// The same with flags ORed into the proto's: the primitive the world
// objects, the vehicles and the traffic share.
bool draw_model_part(proto_insert_fn insert, void* target, c_item_t* model, int part, c_item_t* material,
                     const float* matrix, uint32_t colour, uint32_t flags);

// The same into a world's entity process, through its queue_insert.
template <class P>
void draw_zsm_model(P* process, c_item_t* model, const float* matrix, uint32_t colour, uint32_t flags) {
  draw_zsm_model_into([](void* p, r_proto_t* proto) { static_cast<P*>(p)->queue_insert(proto); }, process, model,
                      matrix, colour, flags);
}

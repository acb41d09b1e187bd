// The client side of an entity process: the lists of entities drawn and
// pre-drawn each frame, their optional per-entity timing, and a network
// layer whose messages create and update entity blocks. The game bridge
// empties that layer, so no traffic takes place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/id_entity_proc.h"
#include "vx/api_types.h"
#include "vx/containers.h"

struct c_item_t;
struct net_sock_t;
struct r_context_t;

// A bounded reader over one received datagram.
struct net_reader_t {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  bool read_u8(uint8_t& v);
  bool read_u16(uint16_t& v);  // little-endian
  bool read_u32(uint32_t& v);  // little-endian
  bool read_bytes(void* out, size_t n);
};

// The slowest draws of the frame, kept while "p_profile_draws" is on.
struct draw_profile_entry_t {
  c_item_t* item;
  uint64_t time;  // timer cycles
  int kind;       // 0 pre_draw, 1 draw
};

struct draw_profile_t {
  draw_profile_entry_t entries[10];
  int count;
  uint64_t max_time;
  uint64_t total;
};

// The record of the latest profiled frame.
const draw_profile_t& draw_profile();

class net_client_proc : public id_entity_proc {
 public:
  explicit net_client_proc(int order);
  ~net_client_proc() override;

  void entity_insert(c_item_t* item) override;
  void entity_remove(c_item_t* item) override;

  void send(const net_message_t* message) override;
  eblock_t* clone_entity(c_item_t* item) override;
  void handle_message(int code, net_reader_t* reader, uint32_t sender1, uint32_t sender2) override;
  void receive_frame() override;
  // Pre-draws, then draws, every listed entity.
  virtual void draw_entities();
  virtual void set_spare_word(uint32_t value) { spare_word = value; }
  virtual void hook() {}
  virtual void queue_insert(r_proto_t* proto) = 0;
  virtual void set_reflection_entity(c_item_t* item) { (void)item; }
  virtual void reset_reflection_entity(c_item_t* item) { (void)item; }

  net_sock_t* socket = nullptr;
  vptrlist_t<c_item_t> draw_list;
  vptrlist_t<c_item_t> pre_draw_list;
  uint32_t spare_word = 0;
  r_context_t* render_context = nullptr;

 private:
  void replicate(net_reader_t* reader);
  void update(net_reader_t* reader);
};

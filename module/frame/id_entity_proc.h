// An entity process with an id system for its blocks, the world's collision
// query process, and the spawning of entity blocks from scripts.
#pragma once

#include <cstdint>

#include "vx/containers.h"
#include "vx/entity.h"
#include "world/physproc.h"

struct c_item_t;
struct net_reader_t;

// One outgoing message of the network layer.
struct net_message_t {
  uint8_t payload[1024];
  uint32_t length;
  uint8_t flags;
  uint32_t word;
};

class id_entity_proc : public entity_proc_t {
 public:
  explicit id_entity_proc(int order);
  ~id_entity_proc() override;

  virtual void send(const net_message_t* message) = 0;
  virtual eblock_t* clone_entity(c_item_t* item) = 0;
  // A block from the script file, not yet initialised (the caller runs
  // init_eblock), or null when the script cannot be loaded or cloned.
  virtual eblock_t* spawn_entity(const char* script);
  virtual void handle_message(int code, net_reader_t* reader, uint32_t sender1, uint32_t sender2) = 0;
  virtual void receive_frame() = 0;

  id_sys_t ids;
  physproc_t physics;
  uint32_t bridge_serial = 0;
};

// Log lines of a world's process: "[name/cl] " and the text.
void client_message(vprocess_t* process, const char* fmt, ...) VX_PRINTF(2, 3);
void client_error(vprocess_t* process, const char* fmt, ...) VX_PRINTF(2, 3);

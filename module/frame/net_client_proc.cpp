#include "frame/net_client_proc.h"

#include <algorithm>
#include <cstring>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "vx/entity.h"

namespace {

draw_profile_t profile;

enum : uint32_t { DATAGRAM_MAX = 4096 };
// Datagrams taken in one frame at most, so a flooding sender cannot stall it.
enum : int { DATAGRAMS_PER_FRAME = 64 };
enum : uint64_t { PROFILE_MIN_USEC = 100 };

bool profiling_on() {
  const cvar_t* v = vxapi::cvar_get("p_profile_draws");
  const char* text = cvar_string_value(v);
  return text[0] != 0 && text[0] != '0';
}

void profile_record(c_item_t* item, uint64_t time, int kind) {
  profile.total += time;
  if (vxapi::tmr_cycles_to_usec(time) < PROFILE_MIN_USEC) return;
  if (profile.count < 10) {
    profile.entries[profile.count++] = {item, time, kind};
  } else if (time > profile.max_time) {
    int smallest = 0;
    for (int i = 1; i < 10; ++i)
      if (profile.entries[i].time < profile.entries[smallest].time) smallest = i;
    profile.entries[smallest] = {item, time, kind};
  }
  profile.max_time = std::max(profile.max_time, time);
}

// Pins the item and runs one draw call of its entity, timed when profiling.
void draw_one(c_item_t* item, int kind, bool profiling) {
  if (!citem_acquire(item)) return;
  if (entity_t* e = entity_of_item(item)) {
    const uint64_t t0 = profiling ? vxapi::tmr_get_cycles() : 0;
    if (kind == 0)
      e->pre_draw();
    else
      e->draw();
    if (profiling) profile_record(item, vxapi::tmr_get_cycles() - t0, kind);
  }
  citem_release(item);
}

double cycles_ms(uint64_t cycles) { return static_cast<double>(vxapi::tmr_cycles_to_usec(cycles)) * 0.001; }

}  // namespace

const draw_profile_t& draw_profile() { return profile; }

bool net_reader_t::read_u8(uint8_t& v) { return read_bytes(&v, 1); }

bool net_reader_t::read_u16(uint16_t& v) {
  uint8_t b[2];
  if (!read_bytes(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool net_reader_t::read_u32(uint32_t& v) {
  uint8_t b[4];
  if (!read_bytes(b, 4)) return false;
  v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
      (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool net_reader_t::read_bytes(void* out, size_t n) {
  if (n > size - pos) return false;
  std::memcpy(out, data + pos, n);
  pos += n;
  return true;
}

net_client_proc::net_client_proc(int order) : id_entity_proc(order) {}

net_client_proc::~net_client_proc() {
  // The blocks end while this class's remove still takes them off the lists.
  destroy_all_eblocks();
}

void net_client_proc::entity_insert(c_item_t* item) {
  id_entity_proc::entity_insert(item);
  if (!citem_acquire(item)) return;
  if (entity_t* e = entity_of_item(item)) {
    // A second insert of a running entity must not list it twice.
    if ((e->draw_flags & ENT_PRE_DRAW) && !pre_draw_list.find_ptr(item)) pre_draw_list.insert(item);
    if ((e->draw_flags & ENT_DRAW) && !draw_list.find_ptr(item)) draw_list.insert(item);
  }
  citem_release(item);
}

void net_client_proc::entity_remove(c_item_t* item) {
  // Off both lists whatever the flags say now: flags changed after the
  // insert must not leave an item behind that is about to go away.
  pre_draw_list.remove_ptr(item);
  draw_list.remove_ptr(item);
  id_entity_proc::entity_remove(item);
}

eblock_t* net_client_proc::clone_entity(c_item_t* item) { return clone_eblock(item, 0); }

void net_client_proc::draw_entities() {
  const bool profiling = profiling_on();
  if (profiling) profile = {};
  for (auto p = pre_draw_list.first(); p; p = pre_draw_list.next(p)) draw_one(*p, 0, profiling);
  for (auto p = draw_list.first(); p; p = draw_list.next(p)) draw_one(*p, 1, profiling);
  if (!profiling) return;
  client_message(this, "TOP [PRE(%d)]DRAWS(%d) [%.1f ms total]", pre_draw_list.count(), draw_list.count(),
                 cycles_ms(profile.total));
  std::sort(profile.entries, profile.entries + profile.count,
            [](const draw_profile_entry_t& a, const draw_profile_entry_t& b) { return a.time > b.time; });
  for (int i = 0; i < profile.count; ++i) {
    const draw_profile_entry_t& en = profile.entries[i];
    const char* type = "?";
    if (citem_acquire(en.item)) {
      if (entity_t* e = entity_of_item(en.item)) type = e->get_type();
      citem_release(en.item);
    }
    client_message(this, "%-20s [item %p] time %.1f ms (%s)", type, static_cast<void*>(en.item), cycles_ms(en.time),
                   en.kind ? "draw" : "pre_draw");
  }
}

void net_client_proc::send(const net_message_t* message) {
  if (!message) return;
  const uint8_t code = 11;
  const uint32_t length = std::min<uint32_t>(message->length, sizeof message->payload);
  const net_iovec_t parts[3] = {{&code, 1}, {&message->word, 4}, {message->payload, length}};
  vxapi::net_sock_sendv(socket, parts, 3);
}

void net_client_proc::receive_frame() {
  uint8_t buffer[DATAGRAM_MAX];
  for (int n = 0; n < DATAGRAMS_PER_FRAME; ++n) {
    const int avail = vxapi::net_sock_avail(socket);
    if (avail <= 0) return;
    // An oversize datagram is taken too (cut to the buffer) so it is dropped
    // rather than waiting for ever at the head of the queue.
    const int got = vxapi::net_sock_recvfrom(socket, buffer, sizeof buffer, nullptr);
    if (got <= 0) return;
    if (static_cast<uint32_t>(avail) > DATAGRAM_MAX) {
      client_error(this, "frame error!!!");
      continue;
    }
    net_reader_t reader{buffer, static_cast<size_t>(got)};
    uint8_t code;
    while (reader.read_u8(code)) handle_message(code, &reader, 0, 0);
  }
}

void net_client_proc::handle_message(int code, net_reader_t* reader, uint32_t sender1, uint32_t sender2) {
  (void)sender1;
  (void)sender2;
  switch (code) {
    case 2:
      vxapi::net_sock_iface(socket);
      client_message(this, "client accepted !");
      break;
    case 3:
      client_message(this, "MSG_SC_CONNECT_REJ - client rejected!");
      shutdown();
      break;
    case 5:
      client_message(this, "received disconnect message from server");
      vxapi::net_sock_close(socket);
      client_message(this, "terminating client");
      shutdown();
      break;
    case 10:
      client_message(this, "MSG_SC_REPLICATE received");
      replicate(reader);
      break;
    case 11:
      update(reader);
      break;
    default:
      client_error(this, "unknown message type: %d", code);
      break;
  }
}

void net_client_proc::replicate(net_reader_t* reader) {
  uint16_t raw_id;
  uint8_t n;
  char name[256];
  if (!reader->read_u16(raw_id) || !reader->read_u8(n) || !reader->read_bytes(name, n)) {
    reader->pos = reader->size;  // a cut message: nothing more can be read from it
    return;
  }
  name[n] = 0;
  const int wanted = static_cast<int16_t>(raw_id) < 0 ? -1 : raw_id;
  client_message(this, "replicating: %s @ ebid: %d", name, static_cast<int16_t>(raw_id));
  eblock_t* block = spawn_entity(name);
  if (!block || !init_eblock(block)) return;
  const int id = ids.get(wanted);
  if (id < 0) return;
  block->set_id(static_cast<int16_t>(id));
  ids.set_data(id, block);
}

void net_client_proc::update(net_reader_t* reader) {
  uint32_t word;
  if (!reader->read_u32(word)) {
    reader->pos = reader->size;
    return;
  }
  const int id = static_cast<int>(word >> 16);
  const int record = static_cast<int16_t>(word & 0xFFFF);
  auto* block = static_cast<eblock_t*>(ids.get_data(id));
  if (!block) return;
  if (record < 0 || record >= block->count()) {
    client_error(this, "rid (%d) out of range!!!", record);
    return;
  }
  // The entity's state follows in a layout only the entity knows, and the
  // engine has no message reader to hand it yet: the rest of the datagram
  // cannot be parsed safely.
  reader->pos = reader->size;
}

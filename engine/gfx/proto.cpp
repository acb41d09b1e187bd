// Packets and protos (reference counted, from block pools) and the
// per-frame cache with its protos over cached arrays.
#include <cstring>
#include <new>

#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/mem.h"

namespace vx::gfx {
namespace {

// Built on first use. Blocks are raw memory, so objects are constructed in place and destroyed by
// hand around alloc and free.
bmem_manager_t& proto_pool() {
  static bmem_manager_t p(sizeof(r_proto_t), 256);
  return p;
}

bmem_manager_t& packet_pool() {
  static bmem_manager_t p(sizeof(r_packet_t), 256);
  return p;
}

// ---- the frame cache: a bump arena over chunks it keeps ----

struct chunk_t {
  // Heads a single allocation with the usable bytes behind it. Both size and top count those bytes
  // only, not the header.
  chunk_t* next;
  size_t size;
  size_t top;
};

// The chunks form one list: those up to current hold live data, those after it are free for reuse.
// A null current means that nothing is taken yet and the search starts at first.
struct cache_t {
  chunk_t* first = nullptr;
  chunk_t* current = nullptr;
  struct mark_t {
    chunk_t* chunk;
    size_t top;
  };
  mark_t marks[32];
  int depth = 0;
};

constexpr size_t chunk_bytes = 256 * 1024;
// Rounded up to a multiple of 16 so that the data after the header keeps that alignment: a 24-byte
// header takes 32.
constexpr size_t chunk_header = (sizeof(chunk_t) + 15) & ~size_t(15);

cache_t& cache() {
  static cache_t c;
  return c;
}

// Rounds the request up to 16 bytes (20 becomes 32) and bumps the current chunk. When it does not
// fit, the loop moves current to a kept or new chunk and tries again. Null means the system gave
// no memory.
void* cache_take(size_t size) {
  cache_t& c = cache();
  size = (size + 15) & ~size_t(15);
  for (;;) {
    chunk_t* ch = c.current;
    if (ch && ch->top + size <= ch->size) {
      void* p = reinterpret_cast<char*>(ch) + chunk_header + ch->top;
      ch->top += size;
      return p;
    }
    // The next kept chunk, if it is large enough; else a new one after the current.
    chunk_t* next = ch ? ch->next : c.first;
    if (next && next->size >= size) {
      // A kept chunk still carries its top from earlier use; it is emptied as it is entered, which
      // is why a sweep need only reset the first one.
      next->top = 0;
      c.current = next;
      continue;
    }
    // A request above the usual 262144 bytes gets a chunk of exactly its rounded size.
    size_t body = size > chunk_bytes ? size : chunk_bytes;
    auto* fresh = static_cast<chunk_t*>(mem_sys_alloc(chunk_header + body));
    if (!fresh) return nullptr;
    fresh->size = body;
    fresh->top = 0;
    // Linking the new chunk in front of next keeps a chunk that was too small in the list for
    // later, smaller requests.
    fresh->next = next;
    (ch ? ch->next : c.first) = fresh;
    c.current = fresh;
  }
}

// These readers take the packet's owner to be the description copy made by gfx_cache_data, so the
// cache drivers must not be given to packets with any other owner.
const void* cache_positions(const r_packet_t* p) { return static_cast<const gfx_cache_desc_t*>(p->owner)->positions; }
const void* cache_normals(const r_packet_t* p) { return static_cast<const gfx_cache_desc_t*>(p->owner)->normals; }
const void* cache_colors(const r_packet_t* p) { return static_cast<const gfx_cache_desc_t*>(p->owner)->colors; }
const void* cache_uvs(const r_packet_t* p) { return static_cast<const gfx_cache_desc_t*>(p->owner)->uvs; }
const void* cache_indices(const r_packet_t* p) { return static_cast<const gfx_cache_desc_t*>(p->owner)->indices; }
uint32_t cache_vertex_count(const r_packet_t* p) {
  return static_cast<const gfx_cache_desc_t*>(p->owner)->vertex_count;
}
uint32_t cache_index_count(const r_packet_t* p) { return static_cast<const gfx_cache_desc_t*>(p->owner)->index_count; }

// The value initialisation leaves the places not named here empty. A named place can still yield
// null when the description lacks that array.
r_packet_driver_t make_cache_vpd() {
  r_packet_driver_t d{};
  d.name = "gfx_cache_vpd";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, cache_positions};
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3, cache_normals};
  d.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, cache_colors};
  d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, cache_uvs};
  d.count = cache_vertex_count;
  return d;
}

r_packet_driver_t make_cache_ipd() {
  r_packet_driver_t d{};
  d.name = "gfx_cache_ipd";
  d.places[0] = {GFX_FMT_INDEX16, cache_indices};
  d.count = cache_index_count;
  return d;
}

// Packets keep a pointer to their driver, so both drivers must last as long as any packet does.
const r_packet_driver_t cache_vpd = make_cache_vpd();
const r_packet_driver_t cache_ipd = make_cache_ipd();

// Takes the slot by reference, so it is null afterwards and cannot be released twice.
void release_packet(r_packet_t*& slot) {
  if (slot) gfx_free_packet(slot);
  slot = nullptr;
}

}  // namespace

// Unlike gfx_cache_sweep this drops open pushes without a warning. Chunks are kept, not freed.
void reset_cache() {
  cache_t& c = cache();
  c.depth = 0;
  c.current = c.first;
  if (c.first) c.first->top = 0;
}

}  // namespace vx::gfx

using namespace vx::gfx;

// ---- packets ----

void r_packet_t::set_item(c_item_t* it) {
  // The new item gains its reference before the old one loses its own, so an item kept alive only
  // through the old one survives the swap.
  if (it == item) return;
  if (it) ci_inc_refs(it);
  if (item) ci_dec_refs(item);
  item = it;
}

extern "C" r_packet_t* gfx_alloc_packet(const r_packet_driver_t* driver, void* owner, int index) {
  if (!driver) {
    ::error("[gfx] gfx_alloc_packet: no description");
    return nullptr;
  }
  void* mem = packet_pool().alloc();
  if (!mem) {
    ::error("[gfx] gfx_alloc_packet: out of memory");
    return nullptr;
  }
  // The packet starts with no item and one reference, which belongs to the caller. The owner is
  // stored as a bare pointer and must outlive the packet's use.
  auto* p = new (mem) r_packet_t{driver, owner, index, nullptr, 1};
  ++renderer().live_packets;
  return p;
}

extern "C" r_packet_t* gfx_alloc_packet_2(const r_packet_driver_t* driver, void* owner, int index) {
  return gfx_alloc_packet(driver, owner, index);
}

extern "C" void gfx_free_packet(r_packet_t* packet) {
  if (!packet) return;
  if (packet->refs <= 0) {
    ::error("[gfx] gfx_free_packet: '%s' packet freed twice", packet->driver ? packet->driver->name : "?");
    return;
  }
  // Only the last reference goes further; earlier calls just count down.
  if (--packet->refs > 0) return;
  // Gives back the item's reference before the packet is destroyed.
  packet->set_item(nullptr);
  packet->~r_packet_t();
  packet_pool().free(packet);
  --renderer().live_packets;
}

extern "C" void gfx_free_packet_2(r_packet_t* packet) { gfx_free_packet(packet); }

// ---- protos ----

void r_proto_t::set_vpacket(int slot, r_packet_t* packet) {
  if (slot < 0 || slot >= R_PROTO_VPACKETS) {
    ::warning("[gfx] r_proto_t::set_vpacket: no slot %d", slot);
    return;
  }
  // Setting the same packet again must not change its count. Otherwise the proto adds its own
  // reference, and the caller still has to free the one it holds.
  if (packet == vpackets[slot]) return;
  if (packet) ++packet->refs;
  release_packet(vpackets[slot]);
  vpackets[slot] = packet;
}

void r_proto_t::set_ipacket(r_packet_t* packet) {
  if (packet == ipacket) return;
  // Counted up before the old packet is released, as in set_vpacket. Null simply empties the slot.
  if (packet) ++packet->refs;
  release_packet(ipacket);
  ipacket = packet;
}

// The proto holds its own reference to the material; null drops it, which gfx_free_proto uses.
void r_proto_t::set_material(c_item_t* item) {
  if (item == material) return;
  if (item) ci_inc_refs(item);
  if (material) ci_dec_refs(material);
  material = item;
}

void r_proto_t::set_lmap(c_item_t* item) {
  if (item == lmap) return;
  if (item) ci_inc_refs(item);
  if (lmap) ci_dec_refs(lmap);
  lmap = item;
}

extern "C" r_proto_t* gfx_alloc_proto(void) {
  void* mem = proto_pool().alloc();
  if (!mem) {
    ::error("[gfx] gfx_alloc_proto: out of memory");
    return nullptr;
  }
  auto* p = new (mem) r_proto_t{};
  p->refs = 1;
  // Serials start at 1 and are not reused when a block is, so messages can tell protos in the same
  // block apart.
  p->serial = ++renderer().proto_serial;
  ++renderer().live_protos;
  return p;
}

// Drops one reference; the last one releases the packets, material and lmap before the block
// returns to its pool.
extern "C" void gfx_free_proto(r_proto_t* proto) {
  if (!proto) return;
  if (proto->refs <= 0) {
    ::error("[gfx] gfx_free_proto: proto #%u freed twice", proto->serial);
    return;
  }
  if (--proto->refs > 0) return;
  // Only a warning: the proto is freed all the same.
  if (proto->locks > 0) ::warning("[gfx] gfx_free_proto: proto #%u is still locked", proto->serial);
  // A packet shared with another proto only loses a reference here and lives on.
  for (r_packet_t*& pk : proto->vpackets) release_packet(pk);
  release_packet(proto->ipacket);
  proto->set_material(nullptr);
  proto->set_lmap(nullptr);
  proto->~r_proto_t();
  proto_pool().free(proto);
  --renderer().live_protos;
}

int gfx_rec_live_protos() { return renderer().live_protos; }
int gfx_rec_live_packets() { return renderer().live_packets; }

// ---- the frame cache ----

extern "C" void gfx_cache_push(void) {
  cache_t& c = cache();
  if (c.depth >= static_cast<int>(std::size(c.marks))) {
    ::error("[gfx] gfx_cache_push: too deep");
    return;
  }
  // Records where the next allocation would go. The null chunk stands for a cache with nothing
  // taken yet.
  c.marks[c.depth++] = {c.current, c.current ? c.current->top : 0};
}

extern "C" void gfx_cache_pop(void) {
  cache_t& c = cache();
  if (c.depth <= 0) {
    ::error("[gfx] gfx_cache_pop: nothing pushed");
    return;
  }
  // Everything allocated since the matching push becomes invalid at once. Chunks added meanwhile
  // stay linked after the restored one and are reused.
  const cache_t::mark_t m = c.marks[--c.depth];
  c.current = m.chunk;
  // A null mark leaves current null, so the next allocation enters the list at its first chunk.
  if (m.chunk)
    m.chunk->top = m.top;
  else if (c.first)
    c.first->top = 0;
}

extern "C" void* gfx_cache_alloc(size_t size) {
  // A size of 0 still takes a block of its own, so null is left to mean failure.
  void* p = cache_take(size ? size : 1);
  if (!p) ::error("[gfx] gfx_cache_alloc: out of memory for %zu bytes", size);
  return p;
}

// The frame's data goes at once; the chunks stay for the next frame.
extern "C" void gfx_cache_sweep(void) {
  cache_t& c = cache();
  // Open marks are discarded, so a pop that comes after the sweep finds nothing pushed.
  if (c.depth > 0) {
    ::warning("[gfx] gfx_cache_sweep: %d pushes still open", c.depth);
    c.depth = 0;
  }
  c.current = c.first;
  if (c.first) c.first->top = 0;
}

// Only the description is copied into the cache; the arrays stay the caller's and must last as
// long as the proto is drawn. The caller frees the proto itself, and must not draw it once a pop
// or sweep has given up the copy.
extern "C" r_proto_t* gfx_cache_data(const gfx_cache_desc_t* desc) {
  if (!desc || !(desc->type & GFX_CACHE_POSITIONS) || !desc->positions) {
    ::error("[gfx] gfx_cache_data: a description with positions is needed");
    return nullptr;
  }
  auto* copy = static_cast<gfx_cache_desc_t*>(gfx_cache_alloc(sizeof(gfx_cache_desc_t)));
  if (!copy) return nullptr;
  *copy = *desc;
  // Arrays the type does not name are not read.
  if (!(copy->type & GFX_CACHE_NORMALS)) copy->normals = nullptr;
  if (!(copy->type & GFX_CACHE_COLORS)) copy->colors = nullptr;
  if (!(copy->type & GFX_CACHE_UVS)) copy->uvs = nullptr;
  // The count goes with the array, so cache_index_count cannot report indices that are absent.
  if (!(copy->type & GFX_CACHE_INDICES)) copy->indices = nullptr, copy->index_count = 0;
  r_proto_t* proto = gfx_alloc_proto();
  r_packet_t* vp = gfx_alloc_packet(&cache_vpd, copy, 0);
  r_packet_t* ip = copy->indices ? gfx_alloc_packet(&cache_ipd, copy, 0) : nullptr;
  // The free functions accept null, so whichever parts were made are given back. The copy stays in
  // the cache until the next pop or sweep.
  if (!proto || !vp || (copy->indices && !ip)) {
    gfx_free_packet(vp);
    gfx_free_packet(ip);
    gfx_free_proto(proto);
    return nullptr;
  }
  proto->set_vpacket(0, vp);
  if (ip) proto->set_ipacket(ip);
  // The proto took its own references, raising each packet from 1 to 2. Giving back the ones from
  // allocation leaves 1, so freeing the proto frees its packets too.
  gfx_free_packet(vp);
  gfx_free_packet(ip);
  proto->set_material(copy->material);
  proto->color = copy->color;
  // Without the triangles flag the data is drawn as a strip.
  proto->draw = (copy->type & GFX_CACHE_TRIANGLES) ? GFX_DRAW_TRIANGLES : GFX_DRAW_TRIANGLE_STRIP;
  return proto;
}

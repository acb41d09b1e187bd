// Render queues and queue tables, and the rendering of a queue: each proto
// goes to its material's shader instance.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/math.h"

struct queue_table_t {
  char name[R_SHADER_NAME_MAX];
  std::vector<r_queue_t*> queues;  // registration order
  // The queues instances were last sent to: every proto of a frame asks,
  // and a name search over the table per proto was a good part of the
  // insert's cost. An entry holds while its instance has not been
  // registered again (the generation), and the whole cache is dropped when
  // the table changes.
  struct peek_t {
    const r_shader_inst_t* inst;
    r_queue_t* queue;
    uint32_t generation;
  };
  std::array<peek_t, 32> peeks{};
  void forget_peeks() { peeks.fill(peek_t{}); }
};

namespace vx::gfx {
namespace {

std::vector<queue_table_t*>& tables() {
  static std::vector<queue_table_t*> t;
  return t;
}

// Grows an array of proto pointers through the engine allocator; capacity is kept across flushes.
bool grow(r_proto_t**& array, uint32_t& capacity, uint32_t need) {
  if (need <= capacity) return true;
  uint32_t cap = capacity ? capacity : 64;
  while (cap < need) cap *= 2;
  auto* p = static_cast<r_proto_t**>(mem_sys_realloc(array, cap * sizeof(r_proto_t*)));
  if (!p) return false;
  array = p;
  capacity = cap;
  return true;
}

// The instance of a proto's material; null (with the reason) when there is none.
r_shader_inst_t* instance_of(r_proto_t* proto, const char** why) {
  if (!proto->material) {
    *why = "no material";
    return nullptr;
  }
  // Every proto asks twice a frame (queued, rendered): a resident material is only read.
  auto* m = static_cast<material_t*>(vx_ci_peek(proto->material));
  const bool pinned = !m;
  if (pinned) m = static_cast<material_t*>(vx_ci_pin(proto->material));
  if (!m) {
    *why = "the material does not load";
    return nullptr;
  }
  r_shader_inst_t* inst = m->instance;
  if (pinned) vx_ci_unpin(proto->material);
  if (!inst) *why = "the material has no shader instance";
  return inst;
}

// A reference given back; the call only when it may be the last one (the
// queues hold most protos for their makers, who keep them frame after frame).
inline void release(r_proto_t* proto) {
  if (proto->refs > 1)
    --proto->refs;
  else
    gfx_free_proto(proto);
}

// The context whose proto is rendering now: a draw made from inside a
// shader's render or an instance callback goes there.
r_context_t* rendering = nullptr;
const r_queue_t* rendering_q = nullptr;
const r_proto_t* rendering_p = nullptr;

void render_proto(r_context_t* context, r_proto_t* proto) {
  const char* why = nullptr;
  r_shader_inst_t* inst = instance_of(proto, &why);
  const char* mat = trace_recording ? item_label(proto->material) : "";
  if (inst && !inst->shader) why = "the instance's shader is not registered";
  if (inst && inst->shader && !inst->callback && !inst->shader->render) why = "the shader has no render";
  if (why) {
    trace(context, "proto #%u %s skipped: %s", proto->serial, mat, why);
    return;
  }
  const gfx_path_t path = gfx_get_path(context);
  const bool clockwise = proto->flags & GFX_PROTO_CLOCKWISE;
  trace(context, "proto #%u %s %s %s %08x%s%s%s", proto->serial, mat, inst->name,
        inst->callback ? "callback" : inst->shader->name, inst->options, proto->lmap ? " lmap " : "",
        proto->lmap ? traced_label(proto->lmap) : "", clockwise ? " clockwise" : "");
  // Eye-space vertices are drawn with an identity camera.
  const bool eye = proto->flags & GFX_PROTO_EYE_SPACE;
  float camera[16];
  if (eye) {
    std::memcpy(camera, context->state->s.camera, sizeof camera);
    gfx_matrix_identity(context, GFX_MATRIX_CAMERA);
  }
  // The proto must outlive its render even if a callback drops a reference.
  ++proto->refs;
  // Kept and given back, for a callback that renders another proto inside this one.
  const bool outer_clockwise = context->state->s.clockwise;
  context->state->s.clockwise = clockwise;
  r_context_t* const outer_rendering = rendering;
  const r_proto_t* const outer_proto = rendering_p;
  rendering = context;
  rendering_p = proto;
  if (inst->callback)
    inst->callback(path, context, proto, inst->options);
  else
    inst->shader->render(path, context, proto, inst->options);
  rendering = outer_rendering;
  rendering_p = outer_proto;
  context->state->s.clockwise = outer_clockwise;
  if (eye) gfx_matrix_load(context, GFX_MATRIX_CAMERA, camera);
  release(proto);
}

// The last material sort of a queue: the protos that came in with their
// materials, and the order that went out as indices into them. A standing
// view queues the same protos in the same order frame after frame. The kept
// order is used only after it is checked against the materials as they are
// now (sorted, and equal ones in their input order), so an address that
// names another item than last time can cost the sort but never give a
// wrong order; the check meets a string comparison only where the material
// changes.
struct kept_sort_t {
  const r_queue_t* queue = nullptr;
  r_proto_t** in = nullptr;
  c_item_t** materials = nullptr;
  uint32_t* order = nullptr;
  uint32_t* scratch = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  // The sort's own scratch: the distinct materials of the protos, found
  // through an open hash over the item addresses (a slot is live when its
  // stamp is this sort's), each given its name's rank among them.
  struct distinct_t {
    const c_item_t* material;
    const char* name;
    uint64_t key;  // the name's first eight bytes, most significant first
    uint32_t rank;
  };
  distinct_t* distinct = nullptr;
  uint32_t* slot_of = nullptr;  // per proto: its entry in distinct
  uint32_t* hash_stamp = nullptr;
  uint32_t* hash_entry = nullptr;
  uint32_t hash_capacity = 0;  // twice capacity: a power of two
  uint32_t stamp = 0;
};

std::vector<kept_sort_t>& kept_sorts() {
  static std::vector<kept_sort_t> k;
  return k;
}

void drop_kept_sort(const r_queue_t* queue) {
  auto& v = kept_sorts();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->queue == queue) {
      mem_sys_free(it->in);
      mem_sys_free(it->materials);
      mem_sys_free(it->order);
      mem_sys_free(it->scratch);
      mem_sys_free(it->distinct);
      mem_sys_free(it->slot_of);
      mem_sys_free(it->hash_stamp);
      mem_sys_free(it->hash_entry);
      v.erase(it);
      return;
    }
}

kept_sort_t& kept_sort_of(const r_queue_t* queue) {
  for (kept_sort_t& k : kept_sorts())
    if (k.queue == queue) return k;
  kept_sorts().push_back(kept_sort_t{});
  kept_sorts().back().queue = queue;
  return kept_sorts().back();
}

template <class T>
bool grow_to(T*& array, uint32_t cap) {
  auto* p = static_cast<T*>(mem_sys_realloc(array, cap * sizeof(T)));
  if (!p) return false;
  array = p;
  return true;
}

bool reserve(kept_sort_t& k, uint32_t count) {
  if (count <= k.capacity) return true;
  uint32_t cap = k.capacity ? k.capacity : 64;
  while (cap < count) cap *= 2;
  if (!grow_to(k.in, cap) || !grow_to(k.materials, cap) || !grow_to(k.order, cap) || !grow_to(k.scratch, cap) ||
      !grow_to(k.distinct, cap) || !grow_to(k.slot_of, cap) || !grow_to(k.hash_stamp, 2 * cap) ||
      !grow_to(k.hash_entry, 2 * cap))
    return false;
  // Stamps start again with the new table.
  std::memset(k.hash_stamp, 0, 2 * cap * sizeof(uint32_t));
  k.stamp = 0;
  k.capacity = cap;
  k.hash_capacity = 2 * cap;
  return true;
}

// The kept order still holds for these protos with their materials as they are now.
bool kept_order_holds(const kept_sort_t& k, r_proto_t* const* protos, uint32_t count, gfx_proto_compare_t compare) {
  if (k.count != count || std::memcmp(k.in, protos, count * sizeof(r_proto_t*)) != 0) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (protos[i]->material != k.materials[i]) return false;
  for (uint32_t j = 1; j < count; ++j) {
    const r_proto_t* a = protos[k.order[j - 1]];
    const r_proto_t* b = protos[k.order[j]];
    const int c = a->material == b->material ? 0 : compare(b, a);
    if (c < 0 || (c == 0 && k.order[j] < k.order[j - 1])) return false;
  }
  return true;
}

const char* material_name(const c_item_t* material) {
  return material && material->name ? material->name : "";
}

// The first eight bytes of a name as one number: ordering the numbers
// orders the names as strcmp does, up to a tie on those bytes.
uint64_t name_key(const char* name) {
  uint64_t key = 0;
  for (int i = 0; i < 8 && name[i]; ++i) key |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
  return key;
}

int compare_names(const kept_sort_t::distinct_t& a, const kept_sort_t::distinct_t& b) {
  if (a.key != b.key) return a.key < b.key ? -1 : 1;
  return std::strcmp(a.name, b.name);
}

// The indices 0..count-1 ordered by their protos' material names, equal
// names in input order: what a stable sort with gfx_plain_material_compare
// gives. Names are compared only among the distinct materials; the protos
// are then placed by their material's rank in one counting pass.
void sort_order(kept_sort_t& k, r_proto_t* const* protos, uint32_t count) {
  if (++k.stamp == 0) {  // the stamps wrapped: no slot may look live
    std::memset(k.hash_stamp, 0, k.hash_capacity * sizeof(uint32_t));
    k.stamp = 1;
  }
  const uint32_t mask = k.hash_capacity - 1;
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const c_item_t* m = protos[i]->material;
    uint32_t h = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(m) >> 4) * 0x9E3779B1u) & mask;
    while (k.hash_stamp[h] == k.stamp && k.distinct[k.hash_entry[h]].material != m) h = (h + 1) & mask;
    if (k.hash_stamp[h] != k.stamp) {
      k.hash_stamp[h] = k.stamp;
      k.hash_entry[h] = distinct;
      const char* name = material_name(m);
      k.distinct[distinct++] = {m, name, name_key(name), 0};
    }
    k.slot_of[i] = k.hash_entry[h];
  }
  // Rank the distinct names (few: the names meet only among themselves).
  uint32_t* by_name = k.scratch;
  for (uint32_t d = 0; d < distinct; ++d) by_name[d] = d;
  std::sort(by_name, by_name + distinct,
            [&k](uint32_t a, uint32_t b) { return compare_names(k.distinct[a], k.distinct[b]) < 0; });
  uint32_t rank = 0;
  for (uint32_t j = 0; j < distinct; ++j) {
    if (j > 0 && compare_names(k.distinct[by_name[j - 1]], k.distinct[by_name[j]]) != 0) ++rank;
    k.distinct[by_name[j]].rank = rank;
  }
  // Counting sort by rank: starts per rank in by_name, then the places.
  const uint32_t ranks = distinct ? rank + 1 : 0;
  std::memset(by_name, 0, ranks * sizeof(uint32_t));
  for (uint32_t i = 0; i < count; ++i) ++by_name[k.distinct[k.slot_of[i]].rank];
  for (uint32_t r = 0, at = 0; r < ranks; ++r) {
    const uint32_t n = by_name[r];
    by_name[r] = at;
    at += n;
  }
  for (uint32_t i = 0; i < count; ++i) k.order[by_name[k.distinct[k.slot_of[i]].rank]++] = i;
}

}  // namespace

const r_queue_t* rendering_queue() { return rendering_q; }
const r_proto_t* rendering_proto() { return rendering_p; }

void reset_queues() {
  for (queue_table_t* t : tables()) {
    for (r_queue_t* q : t->queues) q->table = nullptr;
    delete t;
  }
  tables().clear();
  while (!kept_sorts().empty()) drop_kept_sort(kept_sorts().back().queue);
}

}  // namespace vx::gfx

using namespace vx::gfx;

queue_table_t* gfx_table_alloc(const char* name) {
  auto* t = new queue_table_t{};
  std::snprintf(t->name, sizeof t->name, "%s", name ? name : "");
  tables().push_back(t);
  return t;
}

void gfx_table_free(queue_table_t* table) {
  if (!table) return;
  for (r_queue_t* q : table->queues) q->table = nullptr;
  auto& v = tables();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == table) {
      v.erase(it);
      break;
    }
  delete table;
}

r_queue_t* gfx_queue_alloc() {
  auto* q = static_cast<r_queue_t*>(mem_sys_calloc(1, sizeof(r_queue_t)));
  if (!q) ::error("[gfx] gfx_queue_alloc: out of memory");
  return q;
}

void gfx_queue_free(r_queue_t* queue) {
  if (!queue) return;
  gfx_queue_flush(queue);
  drop_kept_sort(queue);
  if (queue->table) gfx_queue_unregister(queue->table, queue);
  mem_sys_free(queue->protos);
  mem_sys_free(queue->scratch);
  mem_sys_free(queue);
}

bool gfx_queue_register(queue_table_t* table, r_queue_t* queue, const char* name, uint32_t word) {
  if (!table || !queue || !name || !name[0]) return false;
  if (queue->table) {
    ::warning("[gfx] queue '%s' is in a table already", queue->name);
    return false;
  }
  if (gfx_queue_find(table, name)) {
    ::warning("[gfx] table '%s' has a queue '%s' already", table->name, name);
    return false;
  }
  std::snprintf(queue->name, sizeof queue->name, "%s", name);
  queue->table = table;
  queue->word = word;
  table->queues.push_back(queue);
  table->forget_peeks();
  return true;
}

void gfx_queue_unregister(queue_table_t* table, r_queue_t* queue) {
  if (!table || !queue) return;
  auto& v = table->queues;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == queue) {
      v.erase(it);
      queue->table = nullptr;
      table->forget_peeks();
      return;
    }
}

r_queue_t* gfx_queue_find(queue_table_t* table, const char* name) {
  if (!table || !name) return nullptr;
  for (r_queue_t* q : table->queues)
    if (!std::strcmp(q->name, name)) return q;
  return nullptr;
}

r_queue_t* gfx_queue_peek(queue_table_t* table, r_proto_t* proto) {
  if (!table || !proto) return nullptr;
  const char* why = nullptr;
  r_shader_inst_t* inst = instance_of(proto, &why);
  if (!inst) return nullptr;
  auto& slot = table->peeks[(reinterpret_cast<uintptr_t>(inst) >> 4) % table->peeks.size()];
  if (slot.inst == inst && slot.generation == instance_generation && slot.queue) return slot.queue;
  r_queue_t* q = gfx_queue_find(table, inst->queue_name);
  if (q) slot = {inst, q, instance_generation};
  return q;
}

void gfx_queue_insert(r_queue_t* queue, r_proto_t* proto) {
  if (!queue || !proto) return;
  if (!grow(queue->protos, queue->capacity, queue->count + 1)) {
    ::error("[gfx] queue '%s': out of memory", queue->name);
    return;
  }
  ++proto->refs;
  queue->protos[queue->count++] = proto;
}

void gfx_queue_flush(r_queue_t* queue) {
  if (!queue) return;
  for (uint32_t i = 0; i < queue->count; ++i) release(queue->protos[i]);
  queue->count = 0;
}

// A bottom-up merge sort over a scratch array the queue keeps: stable and
// without allocation once the queue has seen its largest frame.
void r_queue_t::qsort(gfx_proto_compare_t compare) {
  if (!compare || count < 2) return;
  // The material order depends on nothing but the protos' materials.
  if (compare == gfx_plain_material_compare) {
    kept_sort_t& k = kept_sort_of(this);
    if (!kept_order_holds(k, protos, count, compare)) {
      k.count = 0;
      if (!reserve(k, count)) {
        ::error("[gfx] queue '%s': out of memory to sort", name);
        return;
      }
      std::memcpy(k.in, protos, count * sizeof(r_proto_t*));
      for (uint32_t i = 0; i < count; ++i) k.materials[i] = protos[i]->material;
      sort_order(k, protos, count);
      k.count = count;
    }
    for (uint32_t j = 0; j < count; ++j) protos[j] = k.in[k.order[j]];
    return;
  }
  // A queue filled in its order already (static protos in a standing view)
  // costs one pass: the stable sort would leave it as it is.
  uint32_t first_out = 1;
  while (first_out < count && compare(protos[first_out], protos[first_out - 1]) >= 0) ++first_out;
  if (first_out == count) return;
  if (!grow(scratch, scratch_capacity, count)) {
    ::error("[gfx] queue '%s': out of memory to sort", name);
    return;
  }
  r_proto_t** a = protos;
  r_proto_t** b = scratch;
  for (uint32_t width = 1; width < count; width *= 2) {
    for (uint32_t lo = 0; lo < count; lo += 2 * width) {
      uint32_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
      uint32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) b[k++] = compare(a[j], a[i]) < 0 ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    std::swap(a, b);
  }
  if (a != protos) std::memcpy(protos, a, count * sizeof(r_proto_t*));
}

int gfx_plain_material_compare(const r_proto_t* a, const r_proto_t* b) {
  if (a->material == b->material) return 0;
  const char* na = a->material && a->material->name ? a->material->name : "";
  const char* nb = b->material && b->material->name ? b->material->name : "";
  return std::strcmp(na, nb);
}

r_context_t* gfx_rendering_context() { return rendering; }

bool gfx_render_nested(r_proto_t* proto) {
  if (!rendering || !proto) return false;
  render_proto(rendering, proto);
  return true;
}

void gfx_queue_render(r_context_t* context, r_queue_t* queue) {
  if (!context || !context->state || !queue) return;
  trace(context, "render_queue %s %u", queue->name[0] ? queue->name : "(unnamed)", queue->count);
  const r_queue_t* const outer = rendering_q;
  rendering_q = queue;
  for (uint32_t i = 0; i < queue->count; ++i) render_proto(context, queue->protos[i]);
  rendering_q = outer;
}

extern "C" void gfx_render_pool(r_context_t* context, r_queue_t* queue) { gfx_queue_render(context, queue); }

void gfx_table_render(r_context_t* context, queue_table_t* table) {
  if (!table) return;
  for (r_queue_t* q : table->queues) gfx_queue_render(context, q);
}

void gfx_table_flush(queue_table_t* table) {
  if (!table) return;
  for (r_queue_t* q : table->queues) gfx_queue_flush(q);
}

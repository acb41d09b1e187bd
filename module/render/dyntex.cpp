/*
 * Keeps a fixed-size list of texture pointers and passes the caller's time to their update, for
 * the whole list or just for those whose shown() is true. Entries fill the array from the front
 * without gaps, so dyntex_list_count is also the next free slot. The list does not own its
 * textures: removal does not delete one, and the destructor does not take one out.
 */
#include "render/dyntex.h"

#include "base/engine_api.h"

namespace {

dynamic_texture_t* dyntex_list[DYNTEX_MAX];
uint32_t dyntex_list_count;

}  // namespace

dynamic_texture_t::~dynamic_texture_t() = default;

bool dynamic_texture_t::shown() const { return true; }

void dynamic_texture_t::set_scalar(uint32_t, float) {}

void dynamic_texture_t::set_vector(uint32_t, const float*) {}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* dynamic_texture_t::operator new(size_t size) noexcept { return vxapi::mem_sys_alloc(size); }

void dynamic_texture_t::operator delete(void* block) noexcept {
  if (block) vxapi::mem_sys_free(block);
}

bool dyntex_add(dynamic_texture_t* texture) {
  if (!texture) return false;
  // The list is a fixed array: a seventeenth texture is refused, not written past its end.
  if (dyntex_list_count >= DYNTEX_MAX) {
    vxapi::error("[dyntex] the list of dynamic textures is full (%u)", static_cast<unsigned>(DYNTEX_MAX));
    return false;
  }
  dyntex_list[dyntex_list_count++] = texture;
  return true;
}

void dyntex_remove(dynamic_texture_t* texture) {
  for (uint32_t i = 0; i < dyntex_list_count; ++i) {
    if (dyntex_list[i] != texture) continue;
    // List order is not kept: with A, B, C listed, removing A leaves C, B.
    dyntex_list[i] = dyntex_list[--dyntex_list_count];
    dyntex_list[dyntex_list_count] = nullptr;
    return;
  }
}

void dyntex_update_all(float time) {
  for (uint32_t i = 0; i < dyntex_list_count; ++i) dyntex_list[i]->update(time);
}

void dyntex_update_shown(float time) {
  for (uint32_t i = 0; i < dyntex_list_count; ++i)
    if (dyntex_list[i]->shown()) dyntex_list[i]->update(time);
}

uint32_t dyntex_count() { return dyntex_list_count; }

dynamic_texture_t* dyntex_at(uint32_t index) { return index < dyntex_list_count ? dyntex_list[index] : nullptr; }

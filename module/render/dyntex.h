// Dynamic textures: texture items whose texels the module rewrites every
// frame, and the module-wide list through which the guard process updates
// them with the current time.
#pragma once

#include <cstddef>
#include <cstdint>

class dynamic_texture_t {
 public:
  dynamic_texture_t() = default;
  virtual ~dynamic_texture_t();
  dynamic_texture_t(const dynamic_texture_t&) = delete;
  dynamic_texture_t& operator=(const dynamic_texture_t&) = delete;

  // Rewrites the texels for time (seconds).
  virtual void update(float time) = 0;
  // False while the last picture made waits for the renderer to take it: no
  // frame drew the texture since, so a new one would be made for nobody. The
  // base always makes one.
  virtual bool shown() const;
  // Parameters by index; the base ignores them.
  virtual void set_scalar(uint32_t index, float value);
  virtual void set_vector(uint32_t index, const float* value);

  // Dynamic textures live in engine system memory: deleting one gives its
  // block back with mem_sys_free.
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept;
};

enum : uint32_t { DYNTEX_MAX = 16 };

// Appends texture to the list; false (logged) when the list is full or texture is null.
bool dyntex_add(dynamic_texture_t* texture);
// Takes the first entry equal to texture out; the last entry moves into its place.
void dyntex_remove(dynamic_texture_t* texture);
// update(time) of every listed texture, in list order.
void dyntex_update_all(float time);
// update(time) of the listed textures that are shown(): the frame's refresh,
// which leaves a texture no frame draws (the sea in the menu) as it is.
void dyntex_update_shown(float time);

uint32_t dyntex_count();
// The entry at index, or null past the count.
dynamic_texture_t* dyntex_at(uint32_t index);

// What gets drawn: packets (vertex and index data read through a
// description's accessors), protos (one batch of geometry with one
// material), render queues and their tables, shader records and instances,
// materials, lights, fog and texture objects.
//
// Routing: a material names a shader instance; the instance names a shader
// record, a queue and options. gfx_queue_peek finds a proto's queue by its
// material's instance; rendering a queue hands each proto to the instance's
// callback, or else to the record's render, with (path, context, proto, the
// instance's option word). Option names are resolved through the record's own
// option table: bits are local to a record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/api_types.h"
#include "vx/codes.h"

#pragma GCC visibility push(default)

struct hbmp_t;
struct queue_table_t;

// ---- packets ----

// Accessors receive the packet; its owner, index and item say whose arrays to hand out.
typedef const void* (*r_packet_data_fn)(const r_packet_t* packet);
typedef uint32_t (*r_packet_count_fn)(const r_packet_t* packet);
// The bounding sphere: centre (3 floats) then radius.
typedef const float* (*r_packet_bounds_fn)(const r_packet_t* packet);

struct r_packet_place_t {
  uint32_t format;  // GFX_FMT_*; 0: the place is empty
  r_packet_data_fn data;
};

// A packet description (a "driver"). A vertex description fills the places
// of its fibres; an index description has one place, place 0, with an index
// format. count gives vertices or indices.
struct r_packet_driver_t {
  const char* name;
  r_packet_place_t places[GFX_MAX_FIBRES];
  r_packet_count_fn count;
  r_packet_bounds_fn bounds;
  uint32_t reserved[5];

  // Index descriptions: place 0 holds single 16-bit elements.
  bool is_index() const { return (places[0].format & 0xFFFF) == (0x100 | GFX_ELEM_U16); }
};

struct r_packet_t {
  const r_packet_driver_t* driver;
  void* owner;     // user word 0
  int index;       // user word 1: a part, batch or piece number
  c_item_t* item;  // pinned while a proto that holds the packet is locked
  int refs;

  // The item the accessors read (held by reference while set).
  void set_item(c_item_t* it);
};

// ---- protos ----

enum : int { R_PROTO_VPACKETS = 4 };

struct r_proto_t {
  uint32_t flags;       // GFX_PROTO_*, ORed in by the maker
  uint32_t flags2;      // the word after the flags: cleared by makers, free for them
  uint32_t color;       // RGBA bytes, red lowest
  const float* matrix;  // model to world; null: the world itself. Must live until the frame is rendered.
  zsm_ppd_cb_t ppd;     // the per-part data of a model proto (zsm_get_ppd)
  uint32_t draw;        // GFX_DRAW_*, handed to gfx_draw unchanged
  void* owner;          // the maker's (the bridge)
  uint32_t user;        // free for the maker (a car colour, a mode word)

  // Held by reference; read them through the setters' counterparts below.
  r_packet_t* vpackets[R_PROTO_VPACKETS];
  r_packet_t* ipacket;
  c_item_t* material;
  c_item_t* lmap;  // a lightmap texture item; the recording device notes it and does not apply it
  int refs;
  int locks;
  uint32_t serial;  // names the proto in the trace

  void set_vpacket(int slot, r_packet_t* packet);
  void set_ipacket(r_packet_t* packet);
  void set_material(c_item_t* item);
  void set_lmap(c_item_t* item);
};

// Protos over frame-cache arrays (gfx_cache_data).
struct gfx_cache_desc_t {
  uint32_t type;  // GFX_CACHE_*
  c_item_t* material;
  const float* positions;  // 3 floats per vertex
  const float* normals;    // 3 floats per vertex
  const float* uvs;        // 2 floats per vertex
  const uint32_t* colors;  // one colour word per vertex
  const uint16_t* indices;
  uint32_t vertex_count;
  uint32_t index_count;
  uint32_t color;  // the proto's colour word
};

// ---- shaders ----

struct shader_option_t {
  const char* name;  // null ends a table
  uint32_t bit;
};

typedef void (*shader_path_fn_t)(gfx_path_t path, r_context_t* context);
// A record's own render.
typedef void (*shader_render_fn_t)(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
// An instance callback: true when the proto was handed on to be drawn.
typedef bool (*shader_render_cb_t)(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);

// A shader record; the engine keeps the pointer, never a copy.
struct r_shader_t {
  const char* name;
  const char* description;
  const shader_option_t* options;  // null: no options
  shader_path_fn_t init;           // may be null
  shader_path_fn_t shutdown;       // may be null
  shader_render_fn_t render;       // null: draws through instance callbacks only
};

enum : int { R_SHADER_NAME_MAX = 64 };

// A shader instance. Records stay valid for the program's life: an
// unregistered record leaves its instances unbound (nothing renders), and a
// new registration under the same name binds them again.
struct r_shader_inst_t {
  char name[R_SHADER_NAME_MAX];
  char shader_name[R_SHADER_NAME_MAX];
  char queue_name[R_SHADER_NAME_MAX];
  r_shader_t* shader;  // null while the record is not registered
  uint32_t options;    // the instance's option names, resolved through the record
  shader_render_cb_t callback;
  int order;  // registration order
};

// ---- queues ----

typedef int (*gfx_proto_compare_t)(const r_proto_t* a, const r_proto_t* b);

struct r_queue_t {
  char name[R_SHADER_NAME_MAX];  // set when registered
  queue_table_t* table;
  r_proto_t** protos;
  uint32_t count;
  uint32_t capacity;
  uint32_t word;        // the registration's fourth argument
  r_proto_t** scratch;  // kept for sorting
  uint32_t scratch_capacity;

  // Stable: protos that compare equal keep their insertion order.
  void qsort(gfx_proto_compare_t compare);
  uint32_t get_count() const { return count; }
  r_proto_t* get(uint32_t i) const { return i < count ? protos[i] : nullptr; }
};

// ---- materials, lights, fog ----

enum : int { MATERIAL_TEXTURES = 13, MATERIAL_PARAMS = 4 };
enum : int { MATERIAL_AMBIENT = 0, MATERIAL_DIFFUSE = 1, MATERIAL_SPECULAR = 2, MATERIAL_EMISSION = 3 };

struct material_t {
  // What gfx_material hands to the device: the four colours then the shininess (17 floats).
  float color[4][4];  // ambient, diffuse, specular, emission: r, g, b, a
  float shininess;
  uint32_t options;  // option names resolved through the instance's record
  uint32_t surface;  // the low 4 bits: the surface kind of the physics
  uint32_t flags;
  c_item_t* textures[MATERIAL_TEXTURES];  // texture items, held by reference
  float alpha_ref;
  float params[MATERIAL_PARAMS][4];  // parameter vectors: params[n] go with texture slot n
  r_shader_inst_t* instance;

  material_t();
  // Texture 0's size in texels; false (0, 0) without one.
  bool get_size(int* width, int* height) const;
  // Drops the texture references (the item's release does it).
  void release_textures();
};

// A light record: 31 words.
struct r_light_t {
  uint32_t flags;  // 0: the light is used as it stands
  uint32_t kind;
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float position[4];  // w 0: a direction towards the light
  float spot_direction[3];
  float spot_exponent;
  float spot_cutoff;     // degrees; 180 is no spot
  float attenuation[3];  // constant, linear, quadratic
  uint32_t reserved[5];

  r_light_t();
};
static_assert(sizeof(r_light_t) == 124);

struct fog_params_t {
  uint8_t enabled;
  uint8_t reserved[3];
  uint32_t mode;  // GFX_FOG_*
  float start;    // linear fog
  float end;
  float density;  // exponential fogs
  float color[3];
  uint32_t spare;
};
static_assert(sizeof(fog_params_t) == 36);

// ---- texture objects ----

// A texture's description and record: 25 words, then what the engine links.
struct texobj_t {
  uint32_t flags;
  uint32_t kind;     // TEXOBJ_KIND_*
  uint32_t wrap[3];  // s, t, r: TEXOBJ_WRAP_*
  uint32_t reserved5;
  uint32_t width;
  uint32_t height;
  uint32_t depth;  // 1 (or 0) for 2D and cube textures
  uint32_t reserved9[11];
  uint32_t min_filter;  // TEXOBJ_FILTER_*
  uint32_t mag_filter;
  uint32_t format;   // TEXOBJ_FORMAT_*
  uint32_t quality;  // TEXOBJ_QUALITY_*
  uint32_t usage;    // TEXOBJ_TEXELS or TEXOBJ_TARGET (rendered into)
  // Linked by the engine or the maker.
  const hbmp_t* image;  // the texels (level 0 first), or null for a target
  c_item_t* pixels;     // a pixel-block item whose data is an hbmp_t, held by reference
  c_item_t* item;       // the texture item itself
};

// A pixel block or texture record.
struct hbmp_t {
  uint16_t width;
  uint16_t height;
  uint16_t value_a;  // lightmap values, copied from the file
  uint16_t value_b;
  uint16_t mip_count;    // levels stored one after another, level 0 first
  uint16_t kind;         // HBMP_KIND_*
  uint32_t format;       // HBMP_FORMAT_RGBA8
  uint16_t group_width;  // the first record of a lightmap group: the group's size
  uint16_t group_height;
  hbmp_t* next;  // the next record of a group
  uint8_t* texels;
};

// ---- engine calls (not bound) ----

// Shader records and instances.
bool gfx_shader_register(r_shader_t* shader);
void gfx_shader_unregister(r_shader_t* shader);
r_shader_t* gfx_shader_get(const char* name);
// options: a null-ended array of names (may be null); unknown names are logged and skipped.
r_shader_inst_t* gfx_shader_inst_register(const char* name, const char* shader, const char* queue,
                                          const char* const* options, shader_render_cb_t callback);
r_shader_inst_t* gfx_shader_inst_get(const char* name);
// The bits of an option name in the instance's (or record's) table; 0 when unknown.
uint32_t shd_get_option(const r_shader_inst_t* instance, const char* option);
uint32_t shd_get_option(const r_shader_t* shader, const char* option);
// Resolves a list of option names through a record's table.
uint32_t shd_resolve_options(const r_shader_t* shader, const char* const* names, const char* for_what);
// Every registered record's init (or shutdown) with (path, context), in registration order.
void gfx_init_shaders(gfx_path_t path, r_context_t* context);
void gfx_shutdown_shaders(gfx_path_t path, r_context_t* context);
// The display text of a rendering path ("arb", "nv2x_fvp").
const char* shd_path_description(gfx_path_t path);

// Queue tables and queues.
queue_table_t* gfx_table_alloc(const char* name);
void gfx_table_free(queue_table_t* table);
r_queue_t* gfx_queue_alloc();
// Frees the protos it still holds, then the queue.
void gfx_queue_free(r_queue_t* queue);
bool gfx_queue_register(queue_table_t* table, r_queue_t* queue, const char* name, uint32_t word);
void gfx_queue_unregister(queue_table_t* table, r_queue_t* queue);
r_queue_t* gfx_queue_find(queue_table_t* table, const char* name);
// The table's queue named by the proto's material's instance, or null.
r_queue_t* gfx_queue_peek(queue_table_t* table, r_proto_t* proto);
// The queue holds a reference until it is flushed.
void gfx_queue_insert(r_queue_t* queue, r_proto_t* proto);
void gfx_queue_flush(r_queue_t* queue);
// Renders every proto of the queue in order (the same as gfx_render_pool).
void gfx_queue_render(r_context_t* context, r_queue_t* queue);
// Every queue of a table, in registration order.
void gfx_table_render(r_context_t* context, queue_table_t* table);
void gfx_table_flush(queue_table_t* table);
// Orders by the material's instance, then by material name.
int gfx_plain_material_compare(const r_proto_t* a, const r_proto_t* b);

// Materials. The ops of material items (".mat" files and materials made in memory).
c_item_ops* material_get_ops();
// The material item behind an item from mm_precache: the item itself when it
// is a material; null (logged) otherwise. No reference is added.
c_item_t* gfx_material_precache(c_item_t* item);

// The data of a ".png" item: the image as one grey byte a pixel (its first
// channel), rows top first, after this header.
struct grey_image_t {
  uint32_t width;
  uint32_t height;
};
const uint8_t* grey_image_pixels(const grey_image_t* image);

// The data of a height image (".himg" items and those himg_create makes):
// this header, then width x height samples row by row, top row first, in
// the format's layout (16-bit samples in the machine's byte order).
enum : uint32_t {
  HIMG_RGB8 = 1,     // 3 bytes: red, green, blue
  HIMG_U32 = 2,      // 4 bytes, unsigned (made in memory only)
  HIMG_GREY8 = 5,    // 1 byte
  HIMG_GREY16 = 6,   // 2 bytes
};
struct height_image_t {
  uint16_t width;
  uint16_t height;
  uint32_t format;        // HIMG_*
  uint32_t sample_bytes;  // bytes of samples after the header
  uint32_t reserved;
};
static_assert(sizeof(height_image_t) == 16);
// Bytes a sample of the format takes; 0 for an unknown format.
uint32_t himg_sample_size(uint32_t format);
const uint8_t* height_image_samples(const height_image_t* image);
// A height image made in memory from width x height samples of the format;
// a name makes it findable (refused when the name is taken). One reference
// for the caller; null (logged) for a bad size or format.
c_item_t* himg_create(const char* name, uint32_t width, uint32_t height, uint32_t format, const void* samples);

// Texture objects made in memory: an item whose data is a copy of desc. A
// name makes it findable; a texture item of that name that is not pinned is
// made again in place (materials naming it keep it), anything else of that
// name is refused (null). One reference for the caller.
c_item_t* r_texobj_create(const char* name, const texobj_t* desc);
// Links a pixel block (an item whose data is an hbmp_t) to a texture; the texture holds a reference.
bool r_texobj_set_pixels(c_item_t* texture, c_item_t* pixel_block);
// The ops of texture items.
c_item_ops* texobj_get_ops();

#pragma GCC visibility pop

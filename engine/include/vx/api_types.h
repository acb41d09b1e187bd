#pragma once

// Types named by the bound engine functions (vx/api/*.inc). Only declarations:
// the records are defined by the headers of the services that own them.

#include <cstddef>
#include <cstdint>

namespace orvex {
struct vec_t;
struct quat_t;
struct mat_sq_t;
}  // namespace orvex

// Resource manager and cached items.
struct c_item_t;
struct c_item_ops;
struct mm_loader_t;
struct mm_manager_t;
struct hw_device_t;

// Rendering. A frame buffer is also a render context: gfx_fbuffer_t derives
// from r_context_t where it is defined, so it passes wherever a context is asked.
enum gfx_path_t : int;
struct r_context_t;
struct gfx_driver_t;
struct gfx_device_t;
struct gfx_fbuffer_t;
struct gfx_drawable_t;
struct gfx_mode_t;
struct gfx_pixelformat_t;
struct gfx_view_t;
struct gfx_stats_t;
struct gfx_image_t;
struct gfx_hw_state_t;
struct gfx_cache_desc_t;
struct texobj_t;
struct material_t;
struct fog_params_t;
struct r_light_t;
struct r_queue_t;
struct r_packet_t;
struct r_packet_driver_t;
struct r_proto_t;
struct vertex_stream_t;
struct index_stream_t;

// Sound.
struct snd_handle_t;
struct snd_device_t;

// Input.
struct inp_impulse_def_t;
struct inp_impulse_t;
struct inp_trigger_t;
struct inp_event_t;

// Files.
struct vfs_file_t;
struct vfs_stat_t;

// Window.
struct oswindow_t;
struct oswindow_props_t;

// Models. zsm_model_t is the data an instance shares with every other instance
// of the same file; an instance itself is a c_item_t whose pinned data it is.
struct zsm_model_t;
struct zsm_adesc_t;

// Engine classes used by pointer only.
struct bmem_manager_t;
struct def_pool_t;

// Creates the item for a name, or returns null so that the next loader may try.
// context is the word given at registration (or to the _fld call); manager is
// the item manager's record the new item belongs to.
typedef c_item_t* (*mm_item_create_cb_t)(void* context, mm_manager_t* manager, const char* name);

// Receives one captured frame; the image is valid only during the call.
typedef void (*gfx_capture_cb_t)(const gfx_image_t* image);

// Per-part data of a model proto, read by the renderer when it draws the proto.
typedef const void* (*zsm_ppd_cb_t)(const r_proto_t* proto);

// Called before a model instance is drawn, to set its lights or its fog.
typedef void (*zsm_light_cb_t)(c_item_t* inst, const orvex::vec_t* position);
typedef void (*zsm_fog_cb_t)(c_item_t* inst, const orvex::vec_t* position);

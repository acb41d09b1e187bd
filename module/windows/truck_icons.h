// Pictures of the player's owned trucks for the notebook's truck buttons:
// each truck's model in its colour rendered into a 64 x 64 colour texture
// and a mask texture of its own "ui.masked" material, whenever the registry
// asks for it.
#pragma once

#include <cstddef>

class bridge_registry_t;
struct c_item_t;
struct fog_params_t;
struct r_context_t;
struct r_proto_t;
struct truck_model_t;

// The frame the pictures render in: the world's registry, memory for one
// picture's matrices (given back at each flush), its render queues and its
// flares, and the fog of a pass without its own. The game bridge is one.
class icon_frame_t {
 public:
  virtual bridge_registry_t* icon_registry() = 0;
  virtual void* icon_frame_alloc(size_t size) = 0;
  virtual void icon_frame_free() = 0;
  virtual void queue_insert(r_proto_t* proto) = 0;
  virtual void icon_flush_flares() = 0;
  virtual const fog_params_t* icon_fog() = 0;

 protected:
  ~icon_frame_t() = default;
};

enum : int { TRUCK_ICON_SIZE = 64 };

// A material item "/materials/ui/truck_icon%d.mat" with its two textures;
// without data (logged) when its material cannot be allocated.
c_item_t* create_truck_icon_mat(int index);
// Renders every owned truck whose icon_dirty is set, then clears the
// registry's truck_icons_dirty.
void render_truck_buttons(icon_frame_t* frame, r_context_t* context);
// Marks every owned truck and the registry for a new rendering; nothing
// without an economy.
void invalidate_truck_icons(icon_frame_t* frame);
// How far to the side a truck stands in its picture: 130 from a size value
// (the z distance from the first front wheel to the last rear wheel) of 450
// on, else 100.
float truck_icon_offset(const truck_model_t& model);
// The background model and its three materials go (a bridge ends).
void release_truck_icon_background();

// A rear-view mirror: the running world rendered again into the view's
// rectangle from one of the player truck's mirror cameras. While it renders,
// mirror_pass tells the world's draw code which mirror is being drawn.
#pragma once

#include "vx/render.h"
#include "vx/ui.h"

enum mirror_type : int32_t { MIRROR_CENTER = 0, MIRROR_LEFT = 1, MIRROR_RIGHT = 2 };

// The player truck's camera modes of the three mirrors.
enum : int32_t { CAMERA_MIRROR_CENTER = 12, CAMERA_MIRROR_LEFT = 13, CAMERA_MIRROR_RIGHT = 14 };

class ui_mirror_t : public ui_view_t {
 public:
  ui_mirror_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void draw(r_queue_t* queue) override;

  int32_t mirror_type = MIRROR_CENTER;
  int32_t camera_mode = CAMERA_MIRROR_CENTER;

  static const evalue_def_t evd_mirror_type;
};

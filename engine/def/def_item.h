// The ".def" item type: its data is a def_pool_t (private to the engine).
#pragma once

#include "vx/item.h"

namespace vx::def {

c_item_ops* item_ops();

}  // namespace vx::def

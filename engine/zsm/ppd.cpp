// The per-part data a model part's proto reaches when it is drawn.
#include "vx/api.h"
#include "vx/render.h"
#include "zsm/zsm_lib.h"

namespace {

// A model part's proto holds the instance's packet of the part as its
// vertex packet 1; a proto without one reaches no part data.
const void* part_data_of(const r_proto_t* proto) { return zsm::part_data_of_proto(proto); }

}  // namespace

extern "C" zsm_ppd_cb_t zsm_get_ppd(void) { return part_data_of; }

// Bodies of exported names whose family is not built yet: they log once and
// return their failure value (value-initialised).
#pragma once

#include <type_traits>

extern "C" void vx_unbuilt_hit(const char* name, bool* said);

namespace vx {
template <class R>
R unbuilt_result() {
  if constexpr (std::is_void_v<R>)
    return;
  else
    return R{};
}
}  // namespace vx

#define VX_UNBUILT_BODY(r, n, p)    \
  extern "C" r n p {                \
    static bool said = false;       \
    vx_unbuilt_hit(#n, &said);      \
    return vx::unbuilt_result<r>(); \
  }

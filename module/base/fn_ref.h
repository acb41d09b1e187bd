#pragma once

// A call handed down for the length of one call: a pointer to the caller's
// callable and a trampoline. Unlike std::function it never copies the
// callable, so a lambda with many captures costs no heap block a frame.
// Keep none beyond the call that received it.
#include <type_traits>
#include <utility>

template <class Sig>
class fn_ref;

template <class R, class... Args>
class fn_ref<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, fn_ref> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  fn_ref(F&& f) noexcept  // NOLINT: converts from any callable, as std::function does
      : object_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* o, Args... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(a)...);
        }) {}

  R operator()(Args... a) const { return call_(object_, std::forward<Args>(a)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

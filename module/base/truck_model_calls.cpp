// The vehicles' truck model as the economy asks for it.
#include "base/actor_calls.h"
#include "base/truck_model.h"

namespace {

// Forwards to a model held by value, so the pointer from vehicle_model is good only as long as
// this object lives.
class truck_model_calls_impl_t final : public truck_model_calls_t {
 public:
  void build(const char* make, const accessory_names_t names, int count, uint32_t colour, const char* kind,
             int variant) override {
    model_.build(make, names, count, colour, kind, variant);
  }
  // Acts on the shared wheel tables, so it changes the wheels of other vehicles as well.
  void set_wheel_detail(bool high) override { truck_model_t::set_wheel_detail(high); }
  void release() override { model_.release(); }
  int part_count() const override { return model_.part_count; }
  truck_model_t* vehicle_model() override { return &model_; }

 private:
  truck_model_t model_;
};

// The caller receives ownership of the new object.
truck_model_calls_t* make_truck_model() { return new truck_model_calls_impl_t; }

}  // namespace

void register_truck_model_factory() { set_truck_model_factory(make_truck_model); }

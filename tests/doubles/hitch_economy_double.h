// The economy as a job trailer asks it, until the real one answers: whether
// a job is allowed, the career mode and the prestige are set by the test,
// and each call is recorded as text ("hitched", "unhitched", "card").
// Registers itself as the world's economy.
#pragma once

#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "doubles/singletons.h"

class hitch_economy_double_t : public double_singleton_t, public trailer_economy_calls_t {
 public:
  hitch_economy_double_t() : double_singleton_t(DOUBLE_ECONOMY) {}
  bool job_allowed(const job_t* job) const override { return job && allowed; }
  int32_t get_career_mode() const override { return career_mode; }
  int32_t get_prestige() const override { return prestige; }
  void fill_job_card(c_item_t*, const job_t* job, bool, bool) const override {
    if (job) calls.emplace_back("card");
  }
  void on_trailer_hitched(job_t* job) override {
    if (job) calls.emplace_back("hitched");
  }
  void on_trailer_unhitched(job_t* job, const float*) override {
    if (job) calls.emplace_back("unhitched");
  }

  bool allowed = true;
  int32_t career_mode = 2;
  int32_t prestige = 100;
  mutable std::vector<std::string> calls;
};

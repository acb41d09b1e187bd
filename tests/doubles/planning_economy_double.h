// The economy controller with its job planning stood in for: plan_job makes
// the job the driver's planned one and notes the call, without the trips;
// swap_with_driver only notes its driver.
#pragma once

#include <vector>

#include "base/job_planning_calls.h"
#include "game/economy_ctrl.h"

class planning_economy_double_t : public economy_ctrl_t {
 public:
  bool plan_job(driver_t* driver, job_t* job) override {
    planned.push_back(job);
    if (!driver || !job) return false;
    driver->planned_job = job;
    job->driver = driver;
    job->flags |= JOB_PLANNED;
    return true;
  }
  void swap_with_driver(driver_t* driver) override { swapped.push_back(driver); }
  std::vector<job_t*> planned;
  std::vector<driver_t*> swapped;
};

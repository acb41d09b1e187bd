// What the notebook's planning page asks of the economy beyond its records:
// planning a job for a driver. The economy controller implements it.
#pragma once

struct driver_t;
struct job_t;

class job_planning_calls_t {
 public:
  // The job becomes the driver's planned one; false when the economy refuses.
  virtual bool plan_job(driver_t* driver, job_t* job) = 0;

 protected:
  ~job_planning_calls_t() = default;
};

// What the notebook's planning page asks of the economy beyond its records:
// planning a job for a driver and swapping trucks with one. The economy
// controller implements it.
#pragma once

struct driver_t;
struct job_t;

class job_planning_calls_t {
 public:
  // The job becomes the driver's planned one; false when the economy refuses.
  virtual bool plan_job(driver_t* driver, job_t* job) = 0;
  // The player takes over the driver's truck, route and load.
  virtual void swap_with_driver(driver_t* driver) = 0;

 protected:
  ~job_planning_calls_t() = default;
};

// The economy's job book: the offered and the hauled jobs, by value in two
// engine lists, and the expiry cursor that walks the offers. A job moves to
// a new address when it is picked up, so every pointer to it (dock slots,
// drivers, the cursor, its trailer) is made to follow, and a job that leaves
// the book leaves no pointer behind.
#pragma once

#include <cstdint>

#include "base/economy_records.h"
#include "vx/containers.h"

// Where pointers to jobs live outside the book.
struct job_holders_t {
  loading_dock_t* docks = nullptr;
  int32_t dock_count = 0;
  driver_t* drivers = nullptr;
  int32_t driver_count = 0;
  const vptrlist_t<driver_t>* own_drivers = nullptr;
};

class job_book_t {
 public:
  vdatalist_t<job_t>& offered() { return offered_jobs; }
  const vdatalist_t<job_t>& offered() const { return offered_jobs; }
  vdatalist_t<job_t>& hauled() { return hauled_jobs; }
  const vdatalist_t<job_t>& hauled() const { return hauled_jobs; }
  // A new, empty offer.
  job_t* new_offer();
  bool is_hauled(const job_t* job) const;

  // The offer the next expiry walk starts from; null for the first.
  job_t* expiry_cursor() const { return expiry_cursor_; }
  void set_expiry_cursor(job_t* job) { expiry_cursor_ = job; }

  // Every pointer to the job made to point at its new place, or cleared for null.
  void relink(const job_t* old_job, job_t* new_job, const job_holders_t& holders);
  // Takes the job out of its list once nothing points at it any more; its
  // trailer is the caller's to let go first.
  void drop(vdatalist_t<job_t>& list, job_t* job, const job_holders_t& holders);
  // The pick-up: into the hauled jobs; the job at its new place.
  job_t* move_to_hauled(job_t* job, const job_holders_t& holders);
  // Both lists emptied; nothing may point into them any more.
  void clear();

 private:
  friend struct economy_test_access;

  vdatalist_t<job_t> offered_jobs{64};
  vdatalist_t<job_t> hauled_jobs{64};
  job_t* expiry_cursor_ = nullptr;
};

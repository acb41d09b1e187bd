/*
 * Jobs live by value inside the two lists, so a job's address is its identity and changes on
 * pick-up. Taking out a single job therefore runs relink first and removes the node last, while
 * the old address can still be matched against the pointers being changed.
 */
#include "game/job_book.h"

#include "base/actor_calls.h"

job_t* job_book_t::new_offer() {
  job_t* job = offered_jobs.append();
  *job = job_t{};
  return job;
}

bool job_book_t::is_hauled(const job_t* job) const {
  for (const job_t& j : hauled_jobs)
    if (&j == job) return true;
  return false;
}

void job_book_t::relink(const job_t* old_job, job_t* new_job, const job_holders_t& holders) {
  for (int32_t d = 0; d < holders.dock_count && holders.docks; ++d)
    for (auto& row : holders.docks[d].job_slots)
      for (job_t*& slot : row)
        if (slot == old_job) slot = new_job;
  auto fix = [&](driver_t* driver) {
    if (!driver) return;
    if (driver->planned_job == old_job) driver->planned_job = new_job;
    if (driver->hauled_job == old_job) driver->hauled_job = new_job;
  };
  for (int32_t i = 0; i < holders.driver_count && holders.drivers; ++i) fix(&holders.drivers[i]);
  if (holders.own_drivers)
    for (driver_t* d : *holders.own_drivers) fix(d);
  // The job's own driver may be in neither holder list, so it is reached through the job; the copy
  // at the new place still carries it.
  if (new_job) fix(new_job->driver);
  if (expiry_cursor_ == old_job) expiry_cursor_ = nullptr;
  c_item_t* trailer = new_job ? new_job->trailer : nullptr;
  with_calls<trailer_calls_t>(trailer, [&](trailer_calls_t& t) { t.set_job(new_job); });
}

void job_book_t::drop(vdatalist_t<job_t>& list, job_t* job, const job_holders_t& holders) {
  if (!job) return;
  // The cursor steps on before relink would clear it, so the next expiry walk continues behind the
  // dropped offer.
  if (expiry_cursor_ == job) {
    expiry_cursor_ = offered_jobs.next(job);
    if (expiry_cursor_ == job) expiry_cursor_ = nullptr;
  }
  job_t* keep_cursor = expiry_cursor_;
  // With a null new_job, relink cannot reach the job's own driver, so it is cleared here.
  if (job->driver) {
    if (job->driver->planned_job == job) job->driver->planned_job = nullptr;
    if (job->driver->hauled_job == job) job->driver->hauled_job = nullptr;
  }
  relink(job, nullptr, holders);
  expiry_cursor_ = keep_cursor;
  list.remove(job);
}

job_t* job_book_t::move_to_hauled(job_t* job, const job_holders_t& holders) {
  job_t* moved = hauled_jobs.append(*job);
  // The old node goes without its trailer: that stays with the job at its new place.
  job->trailer = nullptr;
  relink(job, moved, holders);
  offered_jobs.remove(job);
  return moved;
}

void job_book_t::clear() {
  offered_jobs.remove_all();
  hauled_jobs.remove_all();
  expiry_cursor_ = nullptr;
}

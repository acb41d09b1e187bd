// The job book keeps every holder of a job pointing at it when it moves and
// leaves none pointing at it when it goes.
#include <gtest/gtest.h>

#include "game/job_book.h"

namespace {

struct book_fixture {
  job_book_t book;
  loading_dock_t docks[2]{};
  driver_t drivers[2]{};
  driver_t own{};
  vptrlist_t<driver_t> own_drivers{4};
  job_holders_t holders() { return job_holders_t{docks, 2, drivers, 2, &own_drivers}; }
};

}  // namespace

TEST(job_book, a_picked_up_job_is_followed_by_its_dock_slot_drivers_and_cursor) {
  book_fixture f;
  job_t* job = f.book.new_offer();
  job_t* other = f.book.new_offer();
  f.own_drivers.append(&f.own);
  f.docks[1].job_slots[2][0] = job;
  f.drivers[0].planned_job = job;
  f.own.hauled_job = job;
  job->driver = &f.drivers[0];
  f.book.set_expiry_cursor(job);

  job_t* moved = f.book.move_to_hauled(job, f.holders());
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(f.book.offered().count(), 1);
  EXPECT_EQ(f.book.offered().first(), other);
  EXPECT_TRUE(f.book.is_hauled(moved));
  EXPECT_FALSE(f.book.is_hauled(other));
  EXPECT_EQ(f.docks[1].job_slots[2][0], moved);
  EXPECT_EQ(f.drivers[0].planned_job, moved);
  EXPECT_EQ(f.own.hauled_job, moved);
  // The cursor walks offers only: a hauled job is no place to start from.
  EXPECT_EQ(f.book.expiry_cursor(), nullptr);
}

TEST(job_book, a_dropped_offer_leaves_no_pointer_and_moves_the_cursor_on) {
  book_fixture f;
  job_t* first = f.book.new_offer();
  job_t* second = f.book.new_offer();
  f.docks[0].job_slots[0][1] = first;
  f.drivers[1].planned_job = first;
  first->driver = &f.drivers[1];
  f.book.set_expiry_cursor(first);

  f.book.drop(f.book.offered(), first, f.holders());
  EXPECT_EQ(f.book.offered().count(), 1);
  EXPECT_EQ(f.docks[0].job_slots[0][1], nullptr);
  EXPECT_EQ(f.drivers[1].planned_job, nullptr);
  EXPECT_EQ(f.book.expiry_cursor(), second);

  // The last offer: the cursor has nowhere to go.
  f.book.drop(f.book.offered(), second, f.holders());
  EXPECT_TRUE(f.book.offered().empty());
  EXPECT_EQ(f.book.expiry_cursor(), nullptr);
  f.book.drop(f.book.offered(), nullptr, f.holders());
}

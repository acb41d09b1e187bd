// Test classes of the entity family, registered under "test.*", with a trace
// of their init, destroy and handler calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/entity.h"
#include "vx/item.h"

// One vector serves every source file that includes this header, because the static lives in an
// inline function. SetUp clears it, so entries left by an earlier test don't leak into the next.
inline std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}

// A probe with a field of each kind scripts set, and an array.
class probe_t : public entity_t {
 public:
  // Returns the newest record. Lookup follows prev from rows through tags, marks, fail_at, armed
  // and speed to the records of entity_t.
  const evalue_def_t* get_evalue_root() const override { return &evd_rows; }
  const char* get_default_name() const override { return "probe"; }
  // Records the call before deciding its result, so a refused init still shows in the trace. The
  // default fail_at of 1000000 matches none of the codes in the lists below, so a probe accepts
  // them all until a test or script changes the field.
  int init(int code) override {
    trace().push_back("init " + std::to_string(code) + " " + get_name());
    return code == fail_at ? 1 : 0;
  }
  const level_list_t* get_init_list() const override { return &init_codes; }
  const level_list_t* get_destroy_list() const override { return &destroy_codes; }
  void destroy(int code) override { trace().push_back("destroy " + std::to_string(code) + " " + get_name()); }
  void handler() override {
    trace().push_back(std::string("handler ") + get_name());
    // Ends the probe's own block while its handler is still running. The trace entry is pushed
    // first, and no member is used after this call.
    if (end_block_in_handler) get_process()->destroy_eblock(get_block());
  }

  float speed = 0.0f;
  bool armed = false;
  // Each array is a raw pointer with its own count. The field records name both offsets, and
  // insert_field grows them together, so neither should be changed alone.
  int32_t* marks = nullptr;
  int32_t mark_count = 0;
  std::string* tags = nullptr;
  int32_t tag_count = 0;
  int fail_at = 1000000;
  bool end_block_in_handler = false;

  // The records are defined after the class because their offsets need probe_t to be complete.
  static const evalue_def_t evd_speed, evd_armed, evd_fail, evd_marks, evd_tags, evd_rows;
  static const level_list_t base_codes, init_codes, destroy_codes;
};

// A leaf whose chain names code 0 twice (its own list and the base's).
class leaf_t : public probe_t {
 public:
  const char* get_default_name() const override { return "leaf"; }
  // Only the default name and the init list differ from the probe. The destroy list, field records
  // and handler are inherited.
  const level_list_t* get_init_list() const override { return &leaf_codes; }
  static const level_list_t leaf_codes;
};

inline const int probe_base[] = {0};
inline const int probe_init[] = {-10, 0};
inline const int probe_destroy[] = {-1, 0};
inline const int leaf_init[] = {10, 0};
// Each list holds its predecessor, the number of codes and the codes, so the number must match the
// array's length. From a leaf the chain reads {10, 0}, {-10, 0}, {0}, then entity_t::init_list.
inline const level_list_t probe_t::base_codes = {&entity_t::init_list, 1, probe_base};
inline const level_list_t probe_t::init_codes = {&base_codes, 2, probe_init};
inline const level_list_t probe_t::destroy_codes = {&entity_t::destroy_list, 2, probe_destroy};
inline const level_list_t leaf_t::leaf_codes = {&probe_t::init_codes, 2, leaf_init};

// Linking to entity_t::evd_rid joins the probe's fields to the base's, which is how set_field also
// reaches "name" and "id" on a probe.
inline const evalue_def_t probe_t::evd_speed = {.prev = &entity_t::evd_rid,
                                                .name = "speed",
                                                .type = EV_REAL,
                                                .size = 4,
                                                .offset = VX_OFFSETOF(probe_t, speed),
                                                .me = &me_real};
inline const evalue_def_t probe_t::evd_armed = {.prev = &evd_speed,
                                                .name = "armed",
                                                .type = EV_BOOL,
                                                .size = 1,
                                                .offset = VX_OFFSETOF(probe_t, armed),
                                                .me = &me_bool};
inline const evalue_def_t probe_t::evd_fail = {.prev = &evd_armed,
                                               .name = "fail_at",
                                               .type = EV_INT,
                                               .size = 4,
                                               .offset = VX_OFFSETOF(probe_t, fail_at),
                                               .me = &me_int};
// For an array, offset locates the pointer, size is that of one element and count is the offset of
// the element count, not the count itself.
inline const evalue_def_t probe_t::evd_marks = {.prev = &evd_fail,
                                                .name = "marks",
                                                .type = EV_INT,
                                                .flags = EVF_ARRAY,
                                                .size = 4,
                                                .offset = VX_OFFSETOF(probe_t, marks),
                                                .count = VX_OFFSETOF(probe_t, mark_count),
                                                .me = &me_int};
inline const evalue_def_t probe_t::evd_tags = {.prev = &evd_marks,
                                               .name = "tags",
                                               .type = EV_DSTRING,
                                               .flags = EVF_ARRAY,
                                               .size = sizeof(std::string),
                                               .offset = VX_OFFSETOF(probe_t, tags),
                                               .count = VX_OFFSETOF(probe_t, tag_count),
                                               .me = &me_dstring};
// A compound has no storage of its own, hence no offset or size. It names its member arrays, and
// an insert or remove on "rows" acts on both.
inline const evalue_def_t probe_t::evd_rows = {.prev = &evd_tags,
                                               .name = "rows",
                                               .type = EV_COMPOUND,
                                               .flags = EVF_COMPOUND,
                                               .members = "marks tags",
                                               .me = &me_compound};

// SetUp doesn't reset this counter, so a test that reads it must zero it first.
inline int placed_destroys = 0;

template <class T>
entity_t* test_create(void* memory) {
  // Builds in the caller's memory when given some, otherwise on the heap. The placed flag given to
  // test_destroy has to agree with the choice made here.
  return memory ? new (memory) T() : new T();
}

template <class T>
void test_destroy(entity_t* e, bool placed) {
  // Placed memory belongs to the caller, so only the destructor runs; delete would hand the heap a
  // block it never issued. Both branches go through an entity_t pointer and so rely on its
  // destructor being virtual.
  if (placed) {
    ++placed_destroys;
    e->~entity_t();
  } else {
    delete e;
  }
}

// The sizeof here is the room a placed creation must offer; one byte less is refused.
inline const entity_reg_t probe_rec = {
    "test.probe", 0, 0, nullptr, nullptr, sizeof(probe_t), test_create<probe_t>, test_destroy<probe_t>};
inline const entity_reg_t leaf_rec = {"test.leaf",         0, 0, nullptr, nullptr, sizeof(leaf_t), test_create<leaf_t>,
                                      test_destroy<leaf_t>};

// Registers the test classes over a fresh file tree; scripts go in its base.
class ent_test : public ::testing::Test {
 protected:
  // Classes are reset before registration because a name that is still registered would be
  // refused. The counts are taken last, so whatever the setup itself creates belongs to the
  // baseline.
  void SetUp() override {
    trace().clear();
    tree.mount();
    vx_entity_classes_reset();
    ASSERT_TRUE(entity_register(&probe_rec));
    ASSERT_TRUE(entity_register(&leaf_rec));
    live_before = vx_entity_live_count();
    items_before = vx_mm_item_count();
  }
  // Runs even when a test stops at a failed ASSERT, so classes and items don't carry over to the
  // next one.
  void TearDown() override {
    vx_entity_classes_reset();
    vx_mm_reset();
    temp_tree_t::unmount();
  }
  void script(const std::string& path, const std::string& text) { temp_tree_t::put(tree.base(), path, text); }
  // Nothing the test made is left over.
  void expect_nothing_left() {
    // Compares with the counts from SetUp rather than with zero, so a test must delete its
    // entities and drop its item references before calling this.
    EXPECT_EQ(vx_entity_live_count(), live_before);
    EXPECT_EQ(vx_mm_item_count(), items_before);
  }
  temp_tree_t tree;
  int live_before = 0;
  int items_before = 0;
};

/*
 * Exercises class registration, creation by name, named fields, state transfer and log prefixes
 * through the probe and leaf classes, which the fixture registers afresh for each test. A typical
 * test creates an entity, checks one behaviour, deletes it and then compares the live and item
 * counts with those taken at setup. The deletion has to come first, since a live entity is
 * counted. Expected refusals are checked by their return value and, in some tests, by the text
 * caught in a log capture opened before the call.
 */
#include <cstring>
#include <new>

#include "ent_fixture.h"
#include "vx/api.h"

namespace {

TEST_F(ent_test, classes_keep_their_registration_order_and_a_second_record_is_refused) {
  // The copy has another address but the same name, so its refusal shows that names must be
  // unique. The lookups below still return the first record.
  const entity_reg_t again = probe_rec;
  log_capture_t log;
  EXPECT_FALSE(entity_register(&again));
  EXPECT_TRUE(log.contains("class 'test.probe' is registered already"));
  ASSERT_EQ(entity_class_count(), 2);
  EXPECT_EQ(entity_class_at(0), &probe_rec);
  EXPECT_EQ(entity_class_at(1), &leaf_rec);
  EXPECT_EQ(entity_find_class("test.leaf"), &leaf_rec);
  EXPECT_EQ(entity_find_class("test.none"), nullptr);
}

TEST_F(ent_test, an_entity_made_by_name_has_its_type_default_name_and_item) {
  entity_t* e = entity_create("test.leaf");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->get_type(), "test.leaf");
  EXPECT_STREQ(e->get_name(), "leaf");
  ASSERT_NE(e->get_item(), nullptr);
  EXPECT_EQ(e->get_item()->ops->type_id, CI_KIND_ENTITY);
  EXPECT_EQ(entity_of_item(e->get_item()), e);
  EXPECT_EQ(vx_entity_live_count(), live_before + 1);
  entity_delete(e);
  expect_nothing_left();
}

TEST_F(ent_test, an_item_held_past_its_entity_no_longer_pins) {
  entity_t* e = entity_create("test.probe");
  ASSERT_NE(e, nullptr);
  c_item_t* item = e->get_item();
  // This extra reference keeps the item readable after its entity is deleted. It must be taken
  // before the delete and dropped before the final count.
  ci_inc_refs(item);
  entity_delete(e);
  EXPECT_EQ(vx_ci_pin(item), nullptr);
  EXPECT_EQ(entity_of_item(item), nullptr);
  ci_dec_refs(item);
  expect_nothing_left();
}

TEST_F(ent_test, placed_creation_needs_room_and_is_destroyed_in_place) {
  // A plain byte array has an alignment of 1, so alignas is needed before a probe_t may be
  // constructed in it.
  alignas(probe_t) unsigned char room[sizeof(probe_t)];
  log_capture_t log;
  // One byte too few is enough for a refusal, and the log names the class.
  EXPECT_EQ(entity_create("test.probe", room, sizeof room - 1), nullptr);
  EXPECT_TRUE(log.contains("'test.probe' needs"));
  EXPECT_EQ(entity_create("test.nothing"), nullptr);
  EXPECT_TRUE(log.contains("unknown entity type 'test.nothing'"));

  placed_destroys = 0;
  entity_t* e = entity_create("test.probe", room, sizeof room);
  ASSERT_EQ(static_cast<void*>(e), static_cast<void*>(room));
  entity_delete(e);
  EXPECT_EQ(placed_destroys, 1);
  expect_nothing_left();
}

TEST_F(ent_test, fields_by_name_reach_the_class_and_the_base_records) {
  entity_t* e = entity_create("test.probe");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->set_field("name", "first"));
  EXPECT_TRUE(e->set_field("id", "110"));
  EXPECT_TRUE(e->set_field("speed", "1.5"));
  EXPECT_FALSE(e->set_field("speed", "fast"));
  // A name of 64 characters is refused and the earlier one stays, as the check for "first" shows.
  // The refused "fast" likewise leaves speed at 1.5.
  EXPECT_FALSE(e->set_field("name", std::string(64, 'n').c_str()));
  EXPECT_STREQ(e->get_name(), "first");
  EXPECT_EQ(e->get_rid(), 110);
  std::string v;
  ASSERT_TRUE(e->get_field("speed", v));
  EXPECT_EQ(v, "1.5");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(e->insert_field("marks"));
  entity_delete(e);  // the array's storage goes with it (the sanitizer build checks)
  expect_nothing_left();
}

TEST_F(ent_test, state_store_restores_into_another_entity_and_copy_needs_the_same_type) {
  entity_t* a = entity_create("test.probe");
  entity_t* b = entity_create("test.probe");
  entity_t* c = entity_create("test.leaf");
  ASSERT_TRUE(a && b && c);
  a->set_field("speed", "7");
  a->insert_field("marks");
  // The index is that of the element just inserted; an array element can't be set before it
  // exists.
  a->set_field("marks", "5", 0);
  evalue_stream_t st;
  ASSERT_TRUE(a->store_state(&st));
  ASSERT_TRUE(b->restore_state(&st));
  EXPECT_EQ(static_cast<probe_t*>(b)->speed, 7.0f);
  ASSERT_EQ(static_cast<probe_t*>(b)->mark_count, 1);
  // A leaf can't copy from itself, nor from a probe, although its class derives from probe_t. The
  // probe-to-probe copy below is accepted.
  EXPECT_TRUE(c->copy_from(c) == false && c->copy_from(a) == false);
  EXPECT_TRUE(b->copy_from(a));
  for (entity_t* e : {a, b, c}) entity_delete(e);
  expect_nothing_left();
}

TEST_F(ent_test, log_channels_name_the_entity_and_keep_a_colour_marker_in_front) {
  entity_t* e = entity_create("test.probe");
  ASSERT_NE(e, nullptr);
  e->set_name("truck");
  log_capture_t log;
  e->error("Negative damage!!! %d", 3);
  // The marker is two characters, a backslash and g. It moves ahead of the bracketed name, so
  // "\\gready" comes out as "\\g[truck] ready" in source spelling.
  e->message("\\gready");
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "[truck] Negative damage!!! 3");
  EXPECT_EQ(log.lines()[1], "\\g[truck] ready");
  entity_delete(e);
}

}  // namespace

// The traffic controller: its pool, the on/off switch, the save section and
// the AI car models.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "base/economy_records.h"
#include "base/save_section.h"
#include "module/actors/traffic/traffic_fixture.h"
#include "support/log_capture.h"

namespace {

// Record 0 is kept for the AI truck and the other 127 are dealt out from the stack. If freeing
// record 0 pushed it, an ordinary car could be given the truck's record.
TEST_F(traffic_test, record_0_is_never_on_the_free_stack_and_freeing_it_pushes_nothing) {
  ASSERT_TRUE(start());
  ASSERT_EQ(traffic->cars.size(), 128u);
  EXPECT_EQ(traffic->free_count, 127);
  // The top of the stack is at free_count - 1, so the first car taken is record 127.
  EXPECT_EQ(traffic->free_cars[traffic->free_count - 1], 127);
  const int32_t* first = traffic->free_cars;
  const int32_t* end = first + traffic->free_count;
  EXPECT_EQ(std::find(first, end, 0), end);
  // Every record has its body and box, the box a traffic car's category.
  for (const traffic_car_t& c : traffic->cars) {
    ASSERT_NE(c.body, nullptr);
    ASSERT_NE(c.geom, nullptr);
    EXPECT_EQ(dGeomGetCategoryBits(c.geom), 0x200u);
    // The box's data leads from a collision back to the traffic item and the record, so the index
    // has to match the record's own.
    const auto* data = static_cast<const traffic_geom_data_t*>(dGeomGetData(c.geom));
    EXPECT_EQ(data->owner, traffic->get_item());
    EXPECT_EQ(data->index, c.index);
  }
  // Sets up by hand an AI truck on the road in record 0, with its driver and its place in the
  // active list.
  traffic->ai_truck_active = true;
  driver_t driver{};
  driver.route_flags = ROUTE_SPAWNED | ROUTE_FROM_END;
  traffic->ai_truck_driver = &driver;
  traffic->active_cars[traffic->active_count++] = 0;
  traffic->free_car(0);
  EXPECT_EQ(traffic->active_count, 0);
  EXPECT_EQ(traffic->free_count, 127);
  EXPECT_FALSE(traffic->ai_truck_active);
  // The driver's truck is off the road: only its spawned flag goes.
  EXPECT_EQ(driver.route_flags, ROUTE_FROM_END);
  // The driver is a local of this test, so a pointer left behind would outlive it.
  EXPECT_EQ(traffic->ai_truck_driver, nullptr);
}

// The log capture has to exist before start(), because the refusal is logged while the world is
// built. The refusal does not make the start itself fail.
TEST_F(traffic_test, a_second_traffic_is_refused_and_the_first_stays) {
  log_capture_t log;
  ASSERT_TRUE(start("def test.road_world {\n name:\"game\"\n def traffic { name:\"traffic\" }\n"
                    " def traffic { name:\"second\" }\n}\n"));
  EXPECT_TRUE(log.contains("traffic already registered")) << log.text();
  EXPECT_STREQ(traffic->get_name(), "traffic");
}

TEST_F(traffic_test, the_switch_starts_and_stops_the_traffic_and_other_values_keep_it) {
  // Set before the start, so the traffic begins switched off.
  set_var("g_traffic", "0");
  ASSERT_TRUE(start());
  for (int32_t e : road->add_straight(0, -20000, 10000, 4, 2)) traffic->register_road(1, e, 10000);
  road->viewer[2] = 10000.0f;
  EXPECT_FALSE(traffic->running);
  // Forty frames with a registered road and a viewer must place nothing while the switch is off.
  for (int k = 0; k < 40; ++k) traffic->handler();
  EXPECT_EQ(traffic->active_count, 0);
  EXPECT_EQ(road->placements, 0);
  set_var("g_traffic", "1");
  traffic->handler();
  EXPECT_TRUE(traffic->running);
  // Cars come once the switch is on.
  for (int k = 0; k < 40 && traffic->active_count == 0; ++k) {
    // Makes a spawn due in each frame. A try may come to nothing, hence up to 40 of them.
    traffic->spawn_timer = 1.0f;
    traffic->handler();
  }
  EXPECT_GT(traffic->active_count, 0);
  // A value that is neither 0 nor 1 keeps the present state: running here, stopped at the end of
  // the test.
  set_var("g_traffic", "2");
  traffic->handler();
  EXPECT_TRUE(traffic->running);
  EXPECT_GT(traffic->active_count, 0);
  set_var("g_traffic", "0");
  traffic->handler();
  EXPECT_FALSE(traffic->running);
  // Switching off empties the road at once: all 127 records are back on the stack and the road's
  // own car count is 0 again.
  EXPECT_EQ(traffic->active_count, 0);
  EXPECT_EQ(traffic->free_count, 127);
  EXPECT_EQ(traffic->roads[0].car_count, 0);
  set_var("g_traffic", "2");
  traffic->handler();
  EXPECT_FALSE(traffic->running);
}

// 9.99 and 0.02 make 10.01. The timer is set to exactly 0 and the 0.01 left over is dropped.
TEST_F(traffic_test, the_blink_timer_wraps_after_ten_seconds) {
  ASSERT_TRUE(start());
  traffic->blink_timer = 9.99f;
  bridge->timer.delta = 0.02f;
  traffic->handler();
  EXPECT_EQ(traffic->blink_timer, 0.0f);
}

TEST_F(traffic_test, the_section_is_the_tag_with_its_zero_and_a_wrong_tag_fails) {
  ASSERT_TRUE(start());
  // std::end of a string literal lies past its terminating zero, so the 13 characters give 14
  // bytes.
  std::vector<uint8_t> bytes(std::begin("tr4ff1ch34d3r"), std::end("tr4ff1ch34d3r"));
  ASSERT_EQ(bytes.size(), 14u);
  save_reader_t good(bytes.data(), bytes.size());
  EXPECT_TRUE(traffic->load(good, 2111));
  // The section holds nothing but the tag; reading more or less would shift whatever follows it in
  // a save.
  EXPECT_EQ(good.remaining(), 0u);
  log_capture_t log;
  bytes[3] = 'X';
  save_reader_t bad(bytes.data(), bytes.size());
  EXPECT_FALSE(traffic->load(bad, 2111));
  EXPECT_TRUE(log.contains("Traffic header not found ! Save file corrupted.")) << log.text();
  save_reader_t short_one(bytes.data(), 13);
  EXPECT_FALSE(traffic->load(short_one, 2111));
}

TEST_F(traffic_test, random_traffic_edge_is_null_without_a_road_or_an_edge) {
  ASSERT_TRUE(start());
  // With no road registered there is nothing to draw from, and the call must return null and not
  // index an empty list.
  EXPECT_EQ(traffic->random_traffic_edge(), nullptr);
  const std::vector<int32_t> edges = road->add_straight(0, 0, 10000, 2, 1);
  traffic->register_road(5, edges[0], 10000);
  // Unregistering takes the edge away but keeps the road's slot, so the draw has to cope with a
  // road that has no edges.
  traffic->unregister_road(5, edges[0], 10000);
  EXPECT_EQ(traffic->random_traffic_edge(), nullptr);
  // The road now has an edge, but one closed to traffic, which must count as none until the flag
  // is cleared.
  road->map.edge_array[edges[1]].flags = EDGE_NO_TRAFFIC;
  traffic->register_road(6, edges[1], 10000);
  EXPECT_EQ(traffic->random_traffic_edge(), nullptr);
  road->map.edge_array[edges[1]].flags = 0;
  // A call takes five draws among the registered roads, and the road
  // unregistered keeps its slot without edges: a call may miss. Over many
  // calls the edge is found and nothing else ever is, wherever the engine's
  // random sequence stands when the test begins.
  int found = 0;
  for (int call = 0; call < 64; ++call) {
    edge_t* e = traffic->random_traffic_edge();
    // Null is a permitted miss, so it is passed over; what must not happen is an edge other than
    // the one open to traffic.
    if (!e) continue;
    EXPECT_EQ(e, &road->map.edge_array[edges[1]]);
    ++found;
  }
  EXPECT_GT(found, 0);
}

// ---- the models ----

TEST_F(traffic_test, the_models_read_their_bones_and_a_motorcycle_has_two_wheels) {
  ASSERT_TRUE(start());
  ASSERT_EQ(traffic->model_count, 3);
  // Models stand in the order of the list: sedan, pickup, bike.
  const ai_car_model_t& sedan = traffic->models[0];
  EXPECT_NE(sedan.model, nullptr);
  EXPECT_NE(sedan.wheel_model, nullptr);
  EXPECT_EQ(sedan.wheel_count, 4);
  EXPECT_FALSE(sedan.not_four_wheels);
  EXPECT_EQ(sedan.front_light_count, 2);
  EXPECT_EQ(sedan.rear_light_count, 4);
  EXPECT_NEAR(sedan.size.x, 180.0f, 1e-3);
  EXPECT_NEAR(sedan.size.y, 140.0f, 1e-3);
  EXPECT_NEAR(sedan.size.z, 420.0f, 1e-3);
  // Half of the height of 140. The light offset is 1.57 times the length: 420 gives 659.4.
  EXPECT_NEAR(sedan.half_height, 70.0f, 1e-3);
  EXPECT_NEAR(sedan.light_offset, 420.0f * 1.57f, 1e-2);
  EXPECT_EQ(sedan.speed, 20);
  const ai_car_model_t& bike = traffic->models[2];
  EXPECT_EQ(bike.wheel_count, 2);
  EXPECT_TRUE(bike.not_four_wheels);
  EXPECT_EQ(bike.sound_kind, 2);
  // The two wheels stand one behind the other, 110 to either side of the middle along z.
  EXPECT_NEAR(bike.wheel_points[0].z, -110.0f, 1e-3);
  EXPECT_NEAR(bike.wheel_points[1].z, 110.0f, 1e-3);
}

TEST_F(traffic_test, a_model_without_bmn0_keeps_the_box_of_100) {
  // Replaces the sedan's body before start(), which is when the models are read. The last argument
  // leaves out the bmn0 bone.
  put_model("models/ai/sedan/body.zsm", car_body_text(180, 140, 420, 4, false));
  log_capture_t log;
  ASSERT_TRUE(start());
  const ai_car_model_t& m = traffic->models[0];
  EXPECT_TRUE(log.contains("sedan has no bmn0 bone!!")) << log.text();
  EXPECT_EQ(m.size.x, 100.0f);
  EXPECT_EQ(m.size.y, 100.0f);
  EXPECT_EQ(m.size.z, 100.0f);
  EXPECT_EQ(m.half_height, 50.0f);
  // At a size of 100 the factors can be read off directly: the shadow is 0.65 of the width and
  // 0.55 of the length, the light 1.75 of the width and the full length. The offset of 157 is the
  // same 1.57 as for a sedan of full size.
  EXPECT_NEAR(m.shadow_size.x, 65.0f, 1e-4);
  EXPECT_EQ(m.shadow_size.y, 256.0f);
  EXPECT_NEAR(m.shadow_size.z, 55.0f, 1e-4);
  EXPECT_NEAR(m.light_size.x, 175.0f, 1e-4);
  EXPECT_EQ(m.light_size.y, 256.0f);
  EXPECT_EQ(m.light_size.z, 100.0f);
  EXPECT_NEAR(m.light_offset, 157.0f, 1e-4);
}

// The text of cars.def and the number of models that should come of it.
struct list_case_t {
  const char* text;
  int models;
};

// Adds the list as a parameter to the traffic fixture, so each case gets a freshly built world.
class car_list_test : public traffic_test, public ::testing::WithParamInterface<list_case_t> {};

TEST_P(car_list_test, the_list_ends_at_an_empty_name_or_at_car_count) {
  // The list must be written before start(), which reads it.
  put("defs/ai/cars.def", GetParam().text);
  ASSERT_TRUE(start());
  EXPECT_EQ(traffic->model_count, GetParam().models);
  EXPECT_LE(traffic->model_count, static_cast<int32_t>(traffic->models.size()));
}

// An empty name ends the list, so the sedan after it is not read. A name without a car.def, or a
// refused one, is merely skipped: the bike behind it still gets the next record.
INSTANTIATE_TEST_SUITE_P(
    lists, car_list_test,
    ::testing::Values(
        // three names, then an empty one
        list_case_t{"def cars {\n car_count:5\n car0:\"sedan\"\n car1:\"pickup\"\n car2:\"bike\"\n car3:\"\"\n"
                    " car4:\"sedan\"\n}\n",
                    3},
        // more names than records: read only up to car_count
        list_case_t{"def cars {\n car_count:2\n car0:\"sedan\"\n car1:\"pickup\"\n car2:\"bike\"\n}\n", 2},
        // a missing car.def uses no record
        list_case_t{"def cars {\n car_count:3\n car0:\"sedan\"\n car1:\"nothing\"\n car2:\"bike\"\n}\n", 2},
        // a name that leaves its folder is refused
        list_case_t{"def cars {\n car_count:2\n car0:\"..\"\n car1:\"bike\"\n}\n", 1},
        list_case_t{"def nothing {\n}\n", 0}));

// The record is kept with a null model, so the models after it keep their places. Code that uses a
// counted model must therefore expect a null body.
TEST_F(traffic_test, a_body_that_does_not_load_is_logged_and_still_counts) {
  put("models/ai/pickup/car.def", "def car {\n model:\"missing.zsm\"\n wheel:\"wheel.zsm\"\n}\n");
  log_capture_t log;
  ASSERT_TRUE(start());
  EXPECT_EQ(traffic->model_count, 3);
  EXPECT_EQ(traffic->models[1].model, nullptr);
  EXPECT_TRUE(log.contains("unable to read model /models/ai/pickup/missing.zsm")) << log.text();
}

}  // namespace

namespace {

// The shipped cars: a sedan, a pickup and a two-wheeled motorcycle.
TEST_F(traffic_test, the_sample_cars_load_with_their_bones_and_materials) {
  for (const char* path : {"defs/ai", "models/ai", "materials/decals", "sounds/environment"}) {
    const std::string to = tree.base() + "/" + path;
    // The folders are emptied first, so nothing of the fixture's own small files is mixed with the
    // shipped data. All of this has to happen before start().
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to);
    std::filesystem::copy(std::string(KV_SOURCE_DIR "/data/") + path, to, std::filesystem::copy_options::recursive);
  }
  log_capture_t log;
  ASSERT_TRUE(start());
  ASSERT_EQ(traffic->model_count, 3);
  for (const ai_car_model_t& m : traffic->models) {
    EXPECT_NE(m.model, nullptr);
    EXPECT_NE(m.wheel_model, nullptr);
    EXPECT_GT(m.size.x, 0.0f);
  }
  EXPECT_FALSE(traffic->models[0].not_four_wheels);
  EXPECT_FALSE(traffic->models[1].not_four_wheels);
  EXPECT_EQ(traffic->models[2].wheel_count, 2);
  EXPECT_TRUE(traffic->models[2].not_four_wheels);
  EXPECT_EQ(traffic->models[2].sound_kind, 2);
  for (c_item_t* m : {traffic->shadow_material, traffic->light_material, traffic->bike_light_material})
    EXPECT_NE(m, nullptr);
  // A missing bone or body is only logged and does not fail the start, so the log has to be
  // searched as well.
  EXPECT_FALSE(log.contains("blinker bone")) << log.text();
  EXPECT_FALSE(log.contains("unable to read model")) << log.text();
}

}  // namespace

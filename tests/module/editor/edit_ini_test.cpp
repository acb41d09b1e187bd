// "/edit.ini": written at the end of an editor world, read at its start.
#include "editor/edit_ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module/editor/editor_world.h"
#include "road/map/edge_record.h"

namespace {

class edit_ini_test : public editor_world_test {
 public:
  std::string ini_path() { return tree.home() + "/edit.ini"; }
  // A missing file reads as an empty string, so a case fails on its size check instead of on the
  // read.
  std::string stored() { return temp_tree_t::exists(ini_path()) ? temp_tree_t::get(ini_path()) : std::string(); }
  // Reads four bytes, lowest first, whatever the host's byte order. The cast to uint8_t keeps
  // bytes from 0x80 up from being sign-extended into the higher ones.
  uint32_t word(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k])) << (8 * k);
    return v;
  }
  // Tearing down the world is what writes the settings, so stored is only worth reading after this
  // call.
  void end_world() { bridge->destroy_all_eblocks(); }
};

TEST_F(edit_ini_test, the_first_run_writes_673_bytes_of_version_31) {
  ASSERT_NE(start(), nullptr);
  end_world();
  const std::string bytes = stored();
  ASSERT_EQ(bytes.size(), 673u);
  EXPECT_EQ(word(bytes, 0), 31u);
  EXPECT_EQ(word(bytes, 4), static_cast<uint32_t>(EDGE_ROAD));
  EXPECT_EQ(word(bytes, 380), static_cast<uint32_t>(EDGE_PREFAB));
  EXPECT_EQ(word(bytes, 656), 0xff505050u);
  // The far plane is the last word and ends the file: 669 + 4 = 673.
  EXPECT_EQ(word(bytes, 669), 50000u);
}

TEST_F(edit_ini_test, the_next_run_takes_the_tool_and_the_prefab_template_but_not_the_buildings_one) {
  ASSERT_NE(start(), nullptr);
  // Everything set here differs from a fresh start, so a value found after the restart can only
  // have come through the file.
  ctrl()->set_tool_mode(TOOL_HEIGHT);
  ctrl()->light_hour = 21;
  ctrl()->template_for(EDGE_PREFAB)->prefab.rotation_y = 45;
  ctrl()->template_for(EDGE_BUILDINGS)->buildings.first_look = 3;
  ctrl()->default_stamps[2] = stamp_t{-1, 4, 5, -6};
  end_world();
  ASSERT_NE(start(), nullptr);
  EXPECT_EQ(ctrl()->tool.edit_tool, TOOL_HEIGHT);
  EXPECT_EQ(ctrl()->light_hour, 21);
  EXPECT_EQ(ctrl()->template_for(EDGE_PREFAB)->prefab.rotation_y, 45);
  // The buildings template is back at its default of -1, although 3 was set before the world
  // ended.
  EXPECT_EQ(ctrl()->template_for(EDGE_BUILDINGS)->buildings.first_look, -1);
  EXPECT_EQ(ctrl()->default_stamps[2].cell_z, -6);
  ASSERT_NE(env(), nullptr);
  // The stored hour reaches the environment as minutes: 21 * 60 = 1260.
  EXPECT_EQ(env()->calls.back(), "time 1260 flag 0");
}

TEST_F(edit_ini_test, a_file_of_another_version_or_size_is_refused_and_then_overwritten) {
  struct case_t {
    const char* name;
    std::string bytes;
  };
  // Each bad file breaks one rule: this one has the right size with version 30, the next has
  // version 31 but is a byte short.
  std::string v30(673, '\0');
  v30[0] = 30;
  std::string short_file(672, '\0');
  short_file[0] = 31;
  std::string bad_tool(673, '\0');
  {
    // Built by the encoder so that version and size are right and the types are valid, leaving
    // tool 13 as the reason for refusal.
    edit_ini_t in{};
    in.road.type = EDGE_ROAD;
    in.prefab.type = EDGE_PREFAB;
    in.item_type = EDGE_ROAD;
    in.tool = 13;
    edit_ini_encode(in, reinterpret_cast<uint8_t*>(bad_tool.data()));
  }
  const case_t cases[] = {{"version 30", v30}, {"672 bytes", short_file}, {"tool 13", bad_tool}};
  for (const case_t& c : cases) {
    // Has to be written anew for each case, because the end of the previous world replaced it with
    // a good file.
    temp_tree_t::put(tree.home(), "edit.ini", c.bytes);
    log_capture_t log;
    ASSERT_NE(start(), nullptr) << c.name;
    EXPECT_TRUE(log.contains("Editor settings /edit.ini ignored")) << c.name << log.text();
    // A refused file is dropped as a whole: the tool and the far plane both stand at their
    // defaults.
    EXPECT_EQ(ctrl()->tool.edit_tool, TOOL_NONE) << c.name;
    EXPECT_EQ(ctrl()->far_plane, 50000) << c.name;
    end_world();
    EXPECT_EQ(stored().size(), 673u) << c.name;
    EXPECT_EQ(word(stored(), 0), 31u) << c.name;
  }
}

// Encodes, decodes and encodes again. Comparing the two byte images covers every stored field at
// once and leaves out struct padding; the single checks after it cover negative, fractional and
// two-byte values.
TEST(edit_ini_codec, records_and_words_come_back_as_written) {
  edit_ini_t in;
  std::memset(&in, 0, sizeof in);
  in.road = default_edge_template(EDGE_ROAD);
  in.road.road.left.profile_coef = 2.5f;
  in.road.road.right.height_offset = -77;
  in.road.road.first_stamp = 12;
  in.prefab = default_edge_template(EDGE_PREFAB);
  in.prefab.prefab.rotation_z = -30;
  in.prefab.prefab.slot_terrain[5] = 0x0302;
  in.stamps[3] = stamp_t{1, 2, 3, -4};
  in.tool = TOOL_BRUSH;
  in.item_type = ITEM_TYPE_MISC;
  in.background_color = 0x11223344;
  in.show_background_map = 1;
  // 23 and 59 are the highest time the decoder has to accept; the loop at the end tries the hours
  // just outside, -1 and 24.
  in.light_hour = 23;
  in.light_minute = 59;
  in.far_plane = 12345;
  uint8_t bytes[edit_ini_size];
  edit_ini_encode(in, bytes);
  edit_ini_t out;
  const char* cause = nullptr;
  ASSERT_TRUE(edit_ini_decode(bytes, sizeof bytes, out, &cause)) << cause;
  uint8_t again[edit_ini_size];
  edit_ini_encode(out, again);
  EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
  EXPECT_EQ(out.road.road.left.profile_coef, 2.5f);
  EXPECT_EQ(out.road.road.right.height_offset, -77);
  EXPECT_EQ(out.prefab.prefab.rotation_z, -30);
  EXPECT_EQ(out.prefab.prefab.slot_terrain[5], 0x0302u);
  EXPECT_EQ(out.stamps[3].cell_z, -4);
  EXPECT_EQ(out.light_minute, 59);
  // The road's centre material sits at byte 148 of its record, its length at 152.
  EXPECT_EQ(bytes[4 + 148], static_cast<uint8_t>(in.road.road.centre_material));
  for (int32_t hour : {-1, 24}) {
    edit_ini_t bad = in;
    bad.light_hour = hour;
    edit_ini_encode(bad, bytes);
    EXPECT_FALSE(edit_ini_decode(bytes, sizeof bytes, out, &cause)) << hour;
  }
}

}  // namespace

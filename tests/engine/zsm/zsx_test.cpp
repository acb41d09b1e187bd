// Variant files: a model and the variants its instances may take.
#include "zsm_fixture.h"

namespace {

// The two variants differ only where "red" says so: it gives the body another material and hides
// the wheel, while "plain" carries a name and nothing else. Their order counts too, since the
// index lookups below expect red at 0 and plain at 1.
const char* const zsx_text = R"(def zsx {
 name:"test truck"
 model:"/models/truck.zsm"
 def variant { name:"red" material:"body:/materials/red.mat" hide:"wheel" }
 def variant { name:"plain" }
}
)";

TEST_F(zsm_test, variants_set_materials_and_hide_parts) {
  put_text("models/truck.zsx", zsx_text);
  c_item_t* red = _zsx_alloc("/models/truck.zsx", "red", ZSM_ALLOC_LOAD);
  ASSERT_NE(red, nullptr);
  instances_.push_back(red);
  // Parts are numbered in the order of truck_text: body 0, glass 1, wheel 2.
  EXPECT_STREQ(ci_get_name(data(red)->part_materials[0]), "/materials/red.mat");
  EXPECT_FALSE(zsm_part_get_visible(red, 2));
  c_item_t* plain = _zsx_alloc("/models/truck.zsx", nullptr, ZSM_ALLOC_LOAD);
  ASSERT_NE(plain, nullptr);
  instances_.push_back(plain);
  EXPECT_STREQ(ci_get_name(data(plain)->part_materials[0]), "/materials/body.mat");
  EXPECT_TRUE(zsm_part_get_visible(plain, 2));
  // Both instances point at one model info, so red's material and hidden wheel must be kept per
  // instance and leave plain untouched.
  EXPECT_EQ(zsm_get_info(red), zsm_get_info(plain));

  // Mapped as an item, as a behaviour file's loader does.
  c_item_t* zsx = mm_map("/models/truck.zsx", MM_MAP_LOAD);
  ASSERT_NE(zsx, nullptr);
  auto* info = static_cast<zsx_info_t*>(vx_ci_pin(zsx));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, "test truck");
  EXPECT_EQ(info->variant_count, 2);
  EXPECT_EQ(info->model, zsm_get_info(red));
  EXPECT_EQ(zsx_variant2idx(zsx, "plain"), 1);
  EXPECT_EQ(zsx_variant2idx(zsx, "blue"), -1);
  c_item_t* by_index = _zsx_alloc_inst_idx(zsx, 0, ZSM_ALLOC_LOAD);
  ASSERT_NE(by_index, nullptr);
  instances_.push_back(by_index);
  EXPECT_FALSE(zsm_part_get_visible(by_index, 2));
  log_capture_t log;
  EXPECT_EQ(_zsx_alloc_inst(zsx, "blue", ZSM_ALLOC_LOAD), nullptr);
  EXPECT_TRUE(log.contains("[zsm] 'test truck' has no variant 'blue'"));
  // The pin and the reference from mm_map are both given back here. TearDown compares the item
  // count after freeing the instances, so a reference kept by the test would fail there.
  vx_ci_unpin(zsx);
  ci_dec_refs(zsx);
}

TEST_F(zsm_test, a_model_file_maps_as_a_variant_file_without_variants) {
  c_item_t* zsx = mm_map("/models/truck.zsm", MM_MAP_LOAD);
  ASSERT_NE(zsx, nullptr);
  c_item_t* inst = _zsx_alloc_inst(zsx, nullptr, ZSM_ALLOC_LOAD);
  ASSERT_NE(inst, nullptr);
  instances_.push_back(inst);
  EXPECT_EQ(zsm_get_num_parts_item(inst), 3);
  // The map's reference goes while the instance is still alive; TearDown frees the instance
  // afterwards.
  ci_dec_refs(zsx);
}

TEST_F(zsm_test, bad_variant_files_are_refused_with_their_name) {
  struct {
    const char* name;
    const char* text;
    const char* line;
  } cases[] = {
      {"no model", "def zsx { name:\"x\" }\n", "[zsm] '/models/bad.zsx': no model"},
      {"no object", "def other { model:\"/models/truck.zsm\" }\n", "[zsm] '/models/bad.zsx': no object \"zsx\""},
      {"bad entry", "def zsx { model:\"/models/truck.zsm\" def variant { name:\"v\" material:\"body\" } }\n",
       "[zsm] '/models/bad.zsx': variant 'v': a material entry is not \"part:path\""},
      {"missing model", "def zsx { model:\"/models/none.zsm\" }\n",
       "[zsm] '/models/bad.zsx': its model '/models/none.zsm' cannot be read"},
      {"unterminated", "def zsx { model:\"/models/truck.zsm }\n", "/models/bad.zsx"},
  };
  // The cases all write to the same path, so a refused file that stayed mapped could answer for
  // the next case. A new log capture per case keeps an earlier message from satisfying a later
  // check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_text("models/bad.zsx", c.text);
    log_capture_t log;
    EXPECT_EQ(_zsx_alloc("/models/bad.zsx", nullptr, ZSM_ALLOC_LOAD), nullptr);
    EXPECT_TRUE(log.contains(c.line));
    EXPECT_EQ(vx_mm_item_count(), items_before_);  // the refused item is gone
  }
}

}  // namespace

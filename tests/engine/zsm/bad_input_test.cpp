// Model and animation files that are cut short, lie about their counts or
// break a rule are refused whole, with a line naming the file and the cause.
#include <cmath>
#include <cstring>
#include <functional>

#include "zsm_fixture.h"

namespace {

// Stores v lowest byte first, the order get_u32 reads back: 1000 is 0x3E8 and becomes E8 03 00 00.
// It overwrites four bytes that must already be there and never grows the buffer.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int.
uint32_t get_u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Offsets in the truck: 20-byte header, two 64-byte material paths, three
// 64-byte bones, then the parts, the first (body) with 24 vertices.
constexpr size_t bones_at = 20 + 2 * 64;
// With bones_at at 148, the first part's header starts at 148 + 192 = 340. Another material or
// bone in the truck text would move this.
constexpr size_t body_at = bones_at + 3 * 64;
// A part's header takes 52 bytes, so the body's vertices start at 392. They take 32 bytes each,
// with the two-byte indices behind them.
constexpr size_t body_data_at = body_at + 52;

// Each case spoils one thing in a good truck file and names the cause expected in the log. The
// sizes follow from the layout: a claim of 1000 body vertices needs 1000 * 32 bytes and 36
// two-byte indices, 32072 in all, and leaving out the wheel leaves its 52-byte header and 840
// bytes of data, 892.
TEST_F(zsm_test, bad_models_are_refused) {
  struct case_t {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* cause;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "not a model file"},
      {"cut in the header", [](auto& b) { b.resize(10); }, "truncated: the header is cut short"},
      {"cut in the bones", [](auto& b) { b.resize(bones_at + 70); },
       "truncated: 2 materials and 3 bones need more bytes"},
      {"cut in the last part", [](auto& b) { b.pop_back(); }, "truncated: part 'wheel' needs 840 bytes, 839 are left"},
      {"one part more", [](auto& b) { put_u32(b, 16, 4); }, "truncated: part 3 of 4 is missing"},
      {"one part less", [](auto& b) { put_u32(b, 16, 2); }, "892 bytes after the last of its 2 parts"},
      {"a huge vertex count", [](auto& b) { put_u32(b, body_at + 44, 0x7FFFFFFF); },
       "part 'body' claims too many vertices"},
      {"more vertices than given", [](auto& b) { put_u32(b, body_at + 44, 1000); },
       "truncated: part 'body' needs 32072 bytes"},
      {"an index past the vertices",
       [](auto& b) {
         // The indices follow 24 vertices of 32 bytes. Only the low byte changes, which is enough
         // because good indices run from 0 to 23 and have a zero high byte.
         b[body_data_at + 24 * 32] = 0x30;  // the first index: 48 of 24
       },
       "part 'body' has an index past its vertices"},
      {"a parent after its child", [](auto& b) { put_u32(b, bones_at + 32, 2); },
       "bone 'truck' has a parent that does not come before it"},
      {"a position that is not a number",
       [](auto& b) {
         // One bad float is enough: it replaces the first coordinate of the body's first vertex
         // while all counts and sizes stay right.
         const float nan = std::nanf("");
         std::memcpy(&b[body_data_at], &nan, 4);
       },
       "part 'body' has a number that is not finite"},
      {"a rotation whose float squares overflow",
       [](auto& b) {
         // Each component is finite, but 1e20 squared is 1e40, beyond the float limit of about
         // 3.4e38, so a check of the components alone would let this through.
         const float big[4] = {1e20f, 1e20f, 0, 0};
         std::memcpy(&b[bones_at + 48], big, sizeof big);
       },
       "bone 'truck' has a bad position or rotation"},
      {"a rotation too short to normalise",
       [](auto& b) {
         // The squared length is about 1e-14, neither zero nor infinite, so a test against exactly
         // zero would not catch it.
         const float tiny[4] = {1e-7f, 0, 0, 0};
         std::memcpy(&b[bones_at + 48], tiny, sizeof tiny);
       },
       "bone 'truck' has a bad position or rotation"},
      {"another version", [](auto& b) { put_u32(b, 4, 2); }, "model version 2 (this engine reads 1)"},
      {"a count above its limit", [](auto& b) { put_u32(b, 12, 100000); }, "a count is above its limit"},
      {"unknown part flags", [](auto& b) { put_u32(b, body_at + 40, 0x80); }, "part 'body' has unknown flags"},
  };
  const std::vector<uint8_t> good = model_bytes(truck_text);
  // Guards the offsets worked out by hand above: if the truck's layout changes, this stops the
  // test before the cases spoil the wrong bytes.
  ASSERT_EQ(get_u32(good, body_at + 44), 24u);
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh copy, so one case's damage does not reach the next.
    std::vector<uint8_t> b = good;
    c.spoil(b);
    put("models/bad.zsm", b);
    log_capture_t log;
    EXPECT_EQ(_zsm_alloc("/models/bad.zsm", nullptr, 0, ZSM_ALLOC_LOAD), nullptr);
    // A refused file must not stay known under its name, which the next case uses again.
    EXPECT_EQ(zsm_alloc_info("/models/bad.zsm"), nullptr);
    EXPECT_TRUE(log.contains(std::string("[zsm] '/models/bad.zsm': ") + c.cause))
        << (log.lines().empty() ? "" : log.lines()[0]);
    // Nothing made while reading the bad file may be left behind, whichever step refused it.
    EXPECT_EQ(vx_mm_item_count(), items_before_);
  }
}

// The animation counterpart, with all cases run against one model instance. Three frames make a
// track of 116 bytes, so two need 232, and a file that admits to only one track has 116 bytes too
// many.
TEST_F(zsm_test, bad_animations_are_refused) {
  struct case_t {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* cause;
  } cases[] = {
      {"cut short", [](auto& b) { b.resize(b.size() - 3); },
       "truncated: 2 tracks of 3 frames need 232 bytes, 229 are left"},
      {"one track more", [](auto& b) { put_u32(b, 48, 3); }, "truncated: 3 tracks"},
      {"one track less", [](auto& b) { put_u32(b, 48, 1); }, "116 bytes after the last of its 1 tracks"},
      {"no frames", [](auto& b) { put_u32(b, 40, 0); }, "a count is above its limit"},
      {"no length",
       [](auto& b) {
         const float zero = 0.0f;
         std::memcpy(&b[44], &zero, 4);
       },
       "the length is not above 0 seconds"},
      {"not an animation", [](auto& b) { b[0] = 'X'; }, "not an animation file"},
  };
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  const std::vector<uint8_t> good = anim_bytes(steer_text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const case_t& c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.spoil(b);
    // Each case gets a file name of its own, because adding a name the model already has gives
    // back the earlier index.
    const std::string rel = "anims/bad" + std::to_string(i) + ".zsa";
    put(rel, b);
    log_capture_t log;
    EXPECT_LT(_zsm_anim_add_file(zsm_get_info(inst), ("/" + rel).c_str()), 0);
    EXPECT_TRUE(log.contains("[zsm] '/" + rel + "': " + c.cause)) << (log.lines().empty() ? "" : log.lines()[0]);
  }
  // None of the refused files may have taken an animation slot in the model they were added to.
  EXPECT_EQ(zsm_get_num_anims(zsm_get_info(inst)), 0);
}

TEST_F(zsm_test, names_that_leave_the_data_are_refused) {
  log_capture_t log;
  // The first .. undoes /models and the second climbs above the data's root, so the name itself is
  // refused.
  EXPECT_EQ(_zsm_alloc("/models/../../etc/passwd", nullptr, 0, ZSM_ALLOC_LOAD), nullptr);
  EXPECT_TRUE(log.contains("[zsm] '/models/../../etc/passwd' is not a file name of the data"));
}

}  // namespace

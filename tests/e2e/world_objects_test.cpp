// The host draws the live world objects of the sample map: over the road
// showcase the signs' boards go to the "decal" queue and the trees and grass
// to the vegetation queue in camera-facing batches; beside the route the
// silo's blinking lamp reaches the flare queue, and the mover and the
// Particles item come alive.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/host_run.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

// The protos of each queue, with the vertex and index counts that follow them.
struct queued_t {
  std::string queue, proto;
  int vertices = -1, indices = -1;
};

std::vector<queued_t> queued(const std::string& trace) {
  std::vector<queued_t> out;
  std::string queue;
  for (const std::string& l : read_lines(trace)) {
    if (l.rfind("render_queue ", 0) == 0) {
      queue = l.substr(13, l.find(' ', 13) - 13);
    } else if (l.rfind("proto ", 0) == 0) {
      out.push_back({queue, l});
    } else if (!out.empty() && l.rfind("vertex_stream ", 0) == 0) {
      out.back().vertices = std::stoi(l.substr(14));
    } else if (!out.empty() && l.rfind("index_stream ", 0) == 0) {
      out.back().indices = std::stoi(l.substr(13));
    }
  }
  return out;
}

TEST(world_objects, boards_go_to_the_decal_queue_and_vegetation_in_camera_facing_batches) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 6 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 18000 6000 68000 0 -20; map usa; t_segments'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  int boards = 0, board_text = 0, batches = 0, sprites = 0;
  for (const queued_t& q : queued(trace)) {
    if (q.queue == "decal") {
      EXPECT_EQ(q.proto.find("does not load"), std::string::npos) << q.proto;
      boards += q.proto.find("/materials/signs/board_") != std::string::npos;
      board_text += q.proto.find(" ui callback") != std::string::npos;
    }
    if (q.queue == "vegetation" && q.proto.find("/materials/vegetation/") != std::string::npos) {
      ++batches;
      ASSERT_GT(q.vertices, 0) << q.proto;
      EXPECT_EQ(q.vertices % 4, 0) << q.proto;
      EXPECT_EQ(q.indices, q.vertices / 4 * 6) << q.proto;
      sprites += q.vertices / 4;
    }
  }
  EXPECT_GT(boards, 0) << "the shields of E8's boards";
  EXPECT_GT(board_text, 0) << "the boards' texts";
  EXPECT_GT(batches, 0);
  EXPECT_GT(sprites, batches) << "some batches hold more than one sprite";
}

TEST(world_objects, the_silo_lamp_blinks_in_the_flare_queue_and_the_route_items_come_alive) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 150 --trace '" + trace + "' " + test_lib +
                                       "--exec 't_camera 8000 3000 -8000 180 -15; map usa; t_segments; t_segments; "
                                       "t_segments'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(r.has("particle definition")) << r.output;
  // The crane and the Particles item beside the route, each with its instance.
  EXPECT_TRUE(r.has(" movers 1 particles 1")) << r.output;
  // Lit for 0.5 s, dark for 0.5 s and up to a second more: frames with and without it.
  int with = 0, without = 0;
  bool in_frame = false, lamp = false;
  for (const std::string& l : read_lines(trace)) {
    if (l.rfind("render_queue flare ", 0) == 0) {
      if (in_frame) (lamp ? with : without) += 1;
      in_frame = true;
      lamp = false;
    }
    lamp |= in_frame && l.find("/materials/flares/orange.mat") != std::string::npos;
  }
  EXPECT_GT(with, 0);
  EXPECT_GT(without, 0);
}

}  // namespace

// A drive on the sample map on the OpenGL device off screen, through the
// cameras with the headlights on (tests/e2e/journey/camera_drive_gl.input).
// On a software rasteriser the ground seen at a grazing angle from the cab
// once held the frame for minutes: the run must come to its last frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/host_run.h"

namespace {

TEST(gl_camera_drive, the_drive_through_every_camera_on_the_software_rasteriser_reaches_its_last_frame) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  host_home_t home;
  // A frame held for minutes is a hang here: the run is cut off far beyond
  // the time the whole drive takes on a loaded machine.
  const std::string out = home.path() + "/host_output.txt";
  const std::string cmd = "cd '" + home.path() + "' && XDG_RUNTIME_DIR='" + home.path() + "' XDG_DATA_HOME='" + home.path() + "/xdg' HOME='" + home.path() +
                          "' timeout 900 '" KV_BUILD_BIN_DIR "/kolvar' --data '" KV_SOURCE_DIR
                          "/data' --gfx gl --fixed-dt 0.033 --frames 1800 --test-lib '" KV_BUILD_BIN_DIR
                          "/../lib/doubles/libgame_doubles.so' -map usa --input '" KV_SOURCE_DIR
                          "/tests/e2e/journey/camera_drive_gl.input' </dev/null >'" +
                          out + "' 2>&1";
  const host_result_t r = host_result_of(std::system(cmd.c_str()), out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("[host] done")) << r.output;
  for (int i = 0; i < 7; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/xdg/kolvar/screenshots/klvr_%05d.png", i);
    EXPECT_TRUE(std::filesystem::exists(home.path() + name)) << name;
  }
}

}  // namespace

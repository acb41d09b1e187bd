// The sound family's per-frame update with 64 playing handles (63 placed
// loops around a moving listener and one streamed music track): the silent
// device, then the OpenAL device on OpenAL Soft's null output (it mixes in
// its own thread, as it would on a sound card). Compare the two times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/snd/tone_fixtures.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/host.h"
#include "vx/math.h"
#include "vx/snd.h"
#include "vx/vfs.h"

namespace {

// The bench's sounds, in a folder that goes when the program ends.
struct sound_folder_t {
  std::string dir;
  sound_folder_t() {
    char tmpl[] = "/tmp/kv_sndbench_XXXXXX";
    const char* d = mkdtemp(tmpl);
    dir = d ? d : "/tmp/kv_sndbench_failed";
    std::filesystem::create_directories(dir + "/sounds");
    auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
      std::ofstream(dir + "/sounds/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    put("engine.wav", fixtures::tone_wav(110, 1.0));
    put("music.wav", fixtures::tone_wav(440, 20.0, 44100, 2));
    setenv("ALSOFT_DRIVERS", "null", 1);
  }
  ~sound_folder_t() { std::filesystem::remove_all(dir); }
};

const std::string& sound_dir() {
  static const sound_folder_t folder;
  return folder.dir;
}

void sound_update(benchmark::State& state, const char* device) {
  vx_vfs_reset();
  vx_host_set_option("data", sound_dir().c_str());
  vx_console_reset();
  vx_snd_reset();
  vx_clock_set_fixed_dt(0.016);
  vx_clock_reset();
  snd_init_devices();
  cvar_get("s_device")->set(device);
  snd_restart();
  if (!snd_current_device() || std::string(snd_current_device()->name) != device) {
    state.SkipWithError("the device does not open");
    return;
  }
  std::vector<snd_handle_t*> handles;
  for (int i = 0; i < 63; ++i) {
    snd_handle_t* h = _snd_new("/sounds/engine.wav", SND_F_POSITIONAL | SND_F_LOOP, SND_TAG_WORLD);
    orvex::vec_t p(static_cast<float>(i % 8) * 1000.0f - 4000.0f, 0.0f, static_cast<float>(i / 8) * -1000.0f);
    snd_position(h, &p);
    snd_rate(h, 0.8f + 0.01f * static_cast<float>(i));
    snd_play(h);
    handles.push_back(h);
  }
  snd_handle_t* music = _snd_new("/sounds/music.wav", SND_F_MUSIC | SND_F_LOOP | SND_F_STREAM, SND_TAG_WORLD);
  snd_play(music);
  float m[16];
  placement_t camera;
  float z = 0.0f;
  for (auto _ : state) {
    vx_clock_advance(0.016);
    // The camera drives on, as the listener does in a game.
    z -= 30.0f;
    camera.position = orvex::vec_t(0.0f, 0.0f, z);
    placement_matrix(m, camera);
    snd_listener(&camera.position, m, &camera.position);
    vx_snd_update();
  }
  for (snd_handle_t* h : handles) snd_delete(h);
  snd_delete(music);
  snd_device_shutdown();
  vx_snd_reset();
}

void silent_update(benchmark::State& state) { sound_update(state, "silent"); }
void openal_update(benchmark::State& state) { sound_update(state, "openal"); }
BENCHMARK(silent_update);
BENCHMARK(openal_update);

}  // namespace

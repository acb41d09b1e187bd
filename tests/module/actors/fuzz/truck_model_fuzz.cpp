// A make built from a fuzzed variant description and a fuzzed wheel
// description (input: the two texts, split at the first zero byte). Whatever
// the texts say, the build neither crashes nor leaks: releasing the model
// gives back every item it took and leaves the wheel tables empty.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/engine_api.h"
#include "base/truck_model.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/log.h"
#include "vx/vfs.h"

namespace {

// Builds truck models from fuzzed text inside a temporary data tree whose root is kept here. The
// initialiser runs once: it binds the engine, copies real sample models and materials into the
// tree and points the engine's file system at it. Each input then overwrites the two description
// files, resets the item cache, builds and queries two models in turn, and compares the item count
// and wheel tables after their release.
std::string base_dir;

// Aborting makes the fuzzer report the input as a crash, and unlike assert it also works in builds
// with NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

void put(const std::string& rel, const char* data, size_t size) {
  const std::filesystem::path p = base_dir + "/" + rel;
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the data is on disk before a
  // build reads it. Opening truncates the file, so a short input keeps no tail of a longer one
  // before it.
  std::ofstream(p, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

void put(const std::string& rel, const std::string& text) { put(rel, text.data(), text.size()); }

void copy_sample(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(base_dir + "/" + to).parent_path());
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/makes/" + from, base_dir + "/" + to,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW | RTLD_GLOBAL);
  if (!engine || !bind_engine_api(engine)) {
    std::fprintf(stderr, "truck_model_fuzz: the engine cannot be bound\n");
    std::exit(1);
  }
  vx_log_set_print_level(VX_LOG_ERROR + 1);
  // mkdtemp replaces the X characters in place, so this has to be a writable array.
  char tmpl[] = "/tmp/kv_truck_fuzz_XXXXXX";
  check(mkdtemp(tmpl) != nullptr);
  base_dir = tmpl;
  // Registered after base_dir was constructed, so it runs before that string is destroyed at exit.
  std::atexit([] { std::filesystem::remove_all(base_dir); });
  copy_sample("truck/kt2000/base/chassis.zsm", "makes/truck/fz/base/chassis.zsm");
  copy_sample("truck/kt2000/blinker_l/lamps.zsm", "makes/truck/fz/v/lamps.zsm");
  copy_sample("truck/kt2000/interior/cabin.zsm", "makes/truck/fz/v/cabin.zsm");
  copy_sample("truck/kt2000/share/red.mat", "makes/truck/fz/share/red.mat");
  copy_sample("wheels/wheel.zsm", "makes/wheels/wheel.zsm");
  copy_sample("wheels/tyre.mat", "makes/wheels/tyre.mat");
  // The base variant keeps a fixed, well-formed description, so fuzzed text reaches the build
  // through variant v and the wheels.
  put("makes/truck/fz/base/!desc.def",
      "def accessory {\n type:\"base\"\n model:\"chassis.zsm\"\n material0:\"body:red.mat\"\n}\n");
  vx_vfs_reset();
  vx_host_set_option("data", base_dir.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const char* zero = static_cast<const char*>(std::memchr(text, 0, size));
  // For the five bytes "ab", zero, "cd" this is 2, and the wheel text gets 5 - 2 - 1 = 2 bytes.
  // Without a zero the whole input is the variant description and the wheel file is empty. Later
  // zeros stay in the wheel text.
  const size_t desc_size = zero ? static_cast<size_t>(zero - text) : size;
  put("makes/truck/fz/v/!desc.def", text, desc_size);
  put("makes/wheels/description.def", zero ? zero + 1 : "", zero ? size - desc_size - 1 : 0);
  // The definition files are read again for each input.
  vx_mm_reset();
  // The baseline is taken after the reset and before any model exists.
  const int items = vx_mm_item_count();
  {
    // Naming v twice builds the same fuzzed description twice within one model.
    const char variants[][TRUCK_VARIANT_NAME_SIZE] = {"base", "v", "wheelf1", "v", "wheelr3"};
    for (int material_variant : {0, 1}) {
      // Declared inside the loop, so the first model is released before the second is built, and
      // both are gone before the final checks.
      truck_model_t m;
      m.build("fz", variants, 5, 0xFFFFFFFF, "truck", material_variant);
      truck_model_t::set_wheel_detail(material_variant == 0);
      m.show_driver(true);
      check(m.part_count <= 5);
      check(m.sound_count == static_cast<int>(m.sounds.size()));
      // Goes three gears past either end to try the range handling; the ratios themselves are not
      // checked.
      for (int g = -3; g <= TRUCK_MAX_GEARS + 3; ++g) (void)m.gear_ratio(g);
      for (int i = 0; i < m.part_count; ++i) {
        const truck_part_t* p = m.parts[static_cast<size_t>(i)].get();
        if (!p || !p->flares) continue;
        const truck_flare_set_t& f = *p->flares;
        // The flare arrays run in parallel, so one index below count must be valid in all three.
        check(f.positions.size() == static_cast<size_t>(f.count) && f.directions.size() == f.positions.size() &&
              f.present.size() == f.positions.size() && f.count <= 0x7FFFFFFF);
      }
      (void)m.sum_power();
    }
  }
  check(truck_wheel_tables.users == 0);
  for (int i = 0; i < TRUCK_WHEEL_SLOTS; ++i)
    check(!truck_wheel_tables.front[i] && !truck_wheel_tables.rear[i]);
  check(vx_mm_item_count() <= items + 2);  // at most the two definition files stay cached
  return 0;
}

// The staged loads of the economy's and the game controller's sections on
// arbitrary bytes, each owner standing alone outside a world: a refused load
// changes nothing a save would write; an accepted one, made live, saves
// bytes that load and save again to the same bytes.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/engine_api.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/map/map_sections.h"
#include "support/fuzz.h"
#include "support/fuzz_career.h"

namespace {

template <class Owner>
std::string saved(Owner& owner) {
  const std::string path = "/section.bin";
  vfs_file_t* f = vxapi::_vfs_open(path.c_str(), VFS_O_REPLACE, 0666);
  FUZZ_CHECK(f);
  save_writer_t w(f);
  FUZZ_CHECK(owner.save(w));
  FUZZ_CHECK(vxapi::vfs_close(f));
  return fuzz_tree_t::read(fuzz_tree_t::get().home() + path);
}

template <class Owner>
bool load(Owner& owner, const std::string& bytes) {
  save_reader_t r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Bytes left over fail the save as a whole, and the driver discards every section.
  if (owner.load(r, 2111) && r.remaining() == 0) return true;
  owner.discard();
  return false;
}

// The section's rule on one owner: refused changes nothing; accepted is stable.
template <class Owner, class Make>
void check_section(const std::string& bytes, Make make) {
  auto owner = make();
  const std::string before = saved(*owner);
  if (!load(*owner, bytes)) {
    owner->apply();
    FUZZ_CHECK(saved(*owner) == before);
    return;
  }
  owner->apply();
  const std::string once = saved(*owner);
  auto again = make();
  FUZZ_CHECK(load(*again, once));
  again->apply();
  FUZZ_CHECK(saved(*again) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  static const bool bound = [] {
    FUZZ_CHECK(bind_engine_api(dlopen("libvxshared.so", RTLD_NOW | RTLD_NOLOAD)));
    fuzz_tree_t::get();
    // The career's own save is a section the load takes.
    auto e = make_fuzz_career();
    auto again = make_fuzz_career();
    FUZZ_CHECK(load(*again, saved(*e)));
    return true;
  }();
  (void)bound;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // An input without a section's tag is read behind it.
  auto tagged = [&](const char* t) {
    const std::string tag(t, std::strlen(t) + 1);
    return bytes.compare(0, tag.size(), tag) == 0 ? bytes : tag + bytes;
  };
  check_section<economy_ctrl_t>(tagged(save_tag_economy), make_fuzz_career);
  check_section<game_ctrl_t>(tagged(save_tag_game_ctrl), [] { return std::make_unique<game_ctrl_t>(); });
  return 0;
}

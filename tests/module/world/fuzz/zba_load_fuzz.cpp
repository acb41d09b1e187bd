// The behaviour-file loader on arbitrary bytes. The engine's file calls
// serve the input for every path (so includes read it again, down to the
// nesting limit); the model library maps nothing, so a file that parses ends
// in the binding's refusal. A rejected file never yields a record.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/engine_api.h"
#include "vx/item.h"
#include "vx/vfs.h"
#include "world/world_types.h"

namespace {

const uint8_t* input = nullptr;
size_t input_size = 0;
size_t pos = 0;
int err = 0;
int file_token = 0;

void quiet(const char*, ...) {}
vfs_file_t* open_input(const char*, uint32_t, uint32_t) {
  pos = 0;
  return reinterpret_cast<vfs_file_t*>(&file_token);
}
bool stat_input(vfs_file_t*, vfs_stat_t* out) {
  out->size = input_size;
  return true;
}
int read_input(vfs_file_t*, void* buffer, uint32_t size) {
  const size_t n = size < input_size - pos ? size : input_size - pos;
  std::memcpy(buffer, input + pos, n);
  pos += n;
  return int(n);
}
bool close_input(vfs_file_t*) { return true; }
void* alloc(size_t n) { return std::malloc(n); }
void release(void* p) { std::free(p); }
int* errno_of() { return &err; }
const char* text_of(int) { return "error"; }
c_item_t* map_nothing(const char*, uint32_t) { return nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vxapi::error = quiet;
  vxapi::_vfs_open = open_input;
  vxapi::vfs_fstat = stat_input;
  vxapi::vfs_read = read_input;
  vxapi::vfs_close = close_input;
  vxapi::mem_sys_alloc = alloc;
  vxapi::mem_sys_free = release;
  vxapi::v_errno_addr = errno_of;
  vxapi::v_strerror = text_of;
  vxapi::mm_map = map_nothing;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input = data;
  input_size = size;
  char name[] = "/models/fuzz.zba";
  c_item_t item{};
  item.name = name;
  if (zba_load(&item) != nullptr) std::abort();
  return 0;
}

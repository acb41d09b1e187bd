/*
 * Turns numbers and tags into a little-endian byte stream and back. The typed calls go through
 * write_bytes or read_bytes, while expect_tag compares the bytes in place. A failure in one of
 * these three clears ok_ and makes later calls fail too, so an owner can make a run of calls and
 * test ok() once at the end.
 */
#include "base/save_section.h"

#include <cerrno>
#include <cstring>

#include "base/engine_api.h"
#include "vx/vfs.h"

const char* const save_tag_environment = "3nv1r0nm3nth34d3r";
const char* const save_tag_game_ctrl = "g4m3ctrlh34d3r";
const char* const save_tag_traffic = "tr4ff1ch34d3r";
const char* const save_tag_economy = "3c0n0m7ctrlh34d3r";
const char* const save_tag_car = "c4r4ct0rh34d3r";
const char* const save_tag_car_hud = "c4r4ct0rh8dh34d3r";

// ---- byte streams ----

bool save_writer_t::write_bytes(const void* data, uint32_t size) {
  if (!ok_) return false;
  if (size == 0) return true;
  if (!file_ || vxapi::vfs_write(file_, data, size) != static_cast<int>(size)) {
    const int err = *vxapi::v_errno_addr();
    // A short write may leave no error number; EIO then stands in, so error() is not 0 after a
    // failure.
    error_ = file_ && err ? err : EIO;
    return ok_ = false;
  }
  written_ += size;
  return true;
}

bool save_writer_t::write_u32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return write_bytes(b, 4);
}

bool save_writer_t::write_float(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return write_u32(u);
}

bool save_writer_t::write_tag(const char* tag) { return write_bytes(tag, static_cast<uint32_t>(std::strlen(tag) + 1)); }

bool save_reader_t::read_bytes(void* out, uint32_t size) {
  // Comparing with the bytes left cannot wrap, as at_ never passes size_: with size_ 10 and at_ 8,
  // a read of 4 fails because 4 > 2.
  if (!ok_ || size > size_ - at_) return ok_ = false;
  if (size) std::memcpy(out, data_ + at_, size);
  at_ += size;
  return true;
}

bool save_reader_t::read_u32(uint32_t& v) {
  uint8_t b[4];
  if (!read_bytes(b, 4)) return false;
  // The top byte is made unsigned before the shift, since 128 or more shifted by 24 would not fit
  // an int.
  v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool save_reader_t::read_i32(int32_t& v) {
  uint32_t u;
  if (!read_u32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool save_reader_t::read_float(float& v) {
  uint32_t u;
  if (!read_u32(u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}

bool save_reader_t::expect_tag(const char* tag) {
  const size_t n = std::strlen(tag) + 1;
  if (!ok_ || n > size_ - at_ || std::memcmp(data_ + at_, tag, n) != 0) return ok_ = false;
  at_ += n;
  return true;
}


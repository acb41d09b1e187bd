// picdiff REF NEW [options]: whether NEW shows what REF shows, within a
// tolerance that lets the software renderer's noise pass.
//
//   --channel N     a pixel differs when one of its channels differs by more than N (default 24)
//   --share F       at most the fraction F of all pixels may differ (default 0.005)
//   --tile N        regions of N x N pixels (default 32)
//   --tile-share F  at most the fraction F of one region's pixels may differ (default 0.15)
//   --diff FILE     writes a difference picture: the reference dimmed to grey,
//                   differing pixels red, the worst region framed in yellow
//
// Prints one line: the differing pixels, the worst region and its share, the
// largest channel difference. Exit status 0 when within the tolerance, 1 when
// not, 2 when a picture cannot be read or the sizes differ.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct picture_t {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool read_png(const char* path, picture_t* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path)) return false;
  img.format = PNG_FORMAT_RGB;
  out->width = img.width, out->height = img.height;
  out->rgb.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

bool write_png(const char* path, const picture_t& p) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = p.width, img.height = p.height, img.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&img, path, 0, p.rgb.data(), 0, nullptr) != 0;
}

bool number(const char* s, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (!s[0] || *end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

int usage() {
  fprintf(stderr,
          "usage: picdiff REF NEW [--channel N] [--share F] [--tile N] [--tile-share F] [--diff FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  double channel = 24, share = 0.005, tile = 32, tile_share = 0.15;
  const char* diff_file = nullptr;
  for (int i = 3; i < argc; ++i) {
    const bool has = i + 1 < argc;
    if (!std::strcmp(argv[i], "--channel") && has) {
      if (!number(argv[++i], 0, 255, &channel)) return usage();
    } else if (!std::strcmp(argv[i], "--share") && has) {
      if (!number(argv[++i], 0, 1, &share)) return usage();
    } else if (!std::strcmp(argv[i], "--tile") && has) {
      if (!number(argv[++i], 4, 4096, &tile)) return usage();
    } else if (!std::strcmp(argv[i], "--tile-share") && has) {
      if (!number(argv[++i], 0, 1, &tile_share)) return usage();
    } else if (!std::strcmp(argv[i], "--diff") && has) {
      diff_file = argv[++i];
    } else {
      return usage();
    }
  }
  picture_t ref, now;
  if (!read_png(argv[1], &ref)) {
    printf("picdiff: cannot read %s\n", argv[1]);
    return 2;
  }
  if (!read_png(argv[2], &now)) {
    printf("picdiff: cannot read %s\n", argv[2]);
    return 2;
  }
  if (ref.width != now.width || ref.height != now.height) {
    printf("picdiff: %s is %ux%u, %s is %ux%u\n", argv[1], ref.width, ref.height, argv[2], now.width, now.height);
    return 2;
  }
  const unsigned w = ref.width, h = ref.height, t = static_cast<unsigned>(tile);
  const unsigned tx = (w + t - 1) / t, ty = (h + t - 1) / t;
  std::vector<unsigned> tile_count(static_cast<size_t>(tx) * ty, 0);
  std::vector<uint8_t> differs(static_cast<size_t>(w) * h, 0);
  size_t count = 0;
  int worst_channel = 0;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const size_t p = (static_cast<size_t>(y) * w + x) * 3;
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(ref.rgb[p + c]) - int(now.rgb[p + c])));
      worst_channel = std::max(worst_channel, d);
      if (d > channel) {
        differs[p / 3] = 1;
        ++count;
        ++tile_count[(y / t) * tx + x / t];
      }
    }
  // The worst region by its share of differing pixels (edge regions are smaller).
  size_t worst = 0;
  double worst_share = 0;
  for (size_t i = 0; i < tile_count.size(); ++i) {
    const unsigned x0 = static_cast<unsigned>(i % tx) * t, y0 = static_cast<unsigned>(i / tx) * t;
    const double area = double(std::min(t, w - x0)) * std::min(t, h - y0);
    const double s = tile_count[i] / area;
    if (s > worst_share) worst_share = s, worst = i;
  }
  const unsigned wx = static_cast<unsigned>(worst % tx) * t, wy = static_cast<unsigned>(worst / tx) * t;
  const double all_share = double(count) / (double(w) * h);
  const bool pass = all_share <= share && worst_share <= tile_share;
  printf("picdiff: %s: %zu pixels differ (%.3f%%, at most %.3f%%); worst region x %u..%u y %u..%u (from the top): "
         "%.1f%% differ (at most %.1f%%); largest channel difference %d (a pixel differs above %.0f)\n",
         pass ? "within the tolerance" : "DIFFERENT", count, all_share * 100, share * 100, wx,
         std::min(wx + t, w) - 1, wy, std::min(wy + t, h) - 1, worst_share * 100, tile_share * 100, worst_channel,
         channel);
  if (diff_file) {
    picture_t d = ref;
    for (size_t i = 0; i < differs.size(); ++i) {
      uint8_t* px = &d.rgb[i * 3];
      if (differs[i]) {
        px[0] = 255, px[1] = 0, px[2] = 0;
      } else {
        const auto g = static_cast<uint8_t>((px[0] + px[1] + px[2]) / 9 + 20);
        px[0] = px[1] = px[2] = g;
      }
    }
    if (worst_share > 0)
      for (unsigned y = wy; y < std::min(wy + t, h); ++y)
        for (unsigned x = wx; x < std::min(wx + t, w); ++x)
          if (y == wy || x == wx || y + 1 == std::min(wy + t, h) || x + 1 == std::min(wx + t, w)) {
            uint8_t* px = &d.rgb[(static_cast<size_t>(y) * w + x) * 3];
            px[0] = 255, px[1] = 255, px[2] = 0;
          }
    if (!write_png(diff_file, d)) printf("picdiff: cannot write %s\n", diff_file);
  }
  return pass ? 0 : 1;
}

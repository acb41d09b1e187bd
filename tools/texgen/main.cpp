// texgen IN.txt OUT.png: one PNG image from its text, written through a
// temporary file and a rename.
//
//   size W H grey|rgb|rgba           first: the image, every pixel 0
//   fill V...                        every pixel (one value per channel, 0 .. 255)
//   rect X Y W H V...                a rectangle, clipped to the image
//   stripes x|y PERIOD WIDTH V...    WIDTH-pixel bands every PERIOD pixels across the axis
//   blob R EDGE V...                 a round spot in the middle, radius R pixels: the colour V
//                                    over the spot, its last channel (the alpha) scaled from
//                                    full at the centre to 0 at R, falling over the outer EDGE
//   glow R EDGE V...                 the same spot with every channel scaled, for what is added
//                                    to the scene (an additive blend reads no alpha)
//   disc CX CY RX RY V...            a filled ellipse about the pixel point (CX, CY), radii RX, RY
//   ring CX CY R0 R1 V...            the band between radii R0 and R1 about (CX, CY)
//   ticks CX CY R0 R1 A0 A1 N W V... N marks W pixels wide from radius R0 out to R1, spread
//                                    evenly from angle A0 to A1 (degrees clockwise from the
//                                    image's top), as on a dial's face
//   '#' to the end of a line is a comment.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "write_file.h"

namespace {

struct image_t {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> pixels;
  void set(int x, int y, const std::vector<int>& v) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    for (int c = 0; c < channels; ++c)
      pixels[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<unsigned char>(v[c]);
  }
};

bool read_values(std::istringstream& in, int channels, std::vector<int>* out) {
  out->assign(channels, 0);
  for (int& v : *out)
    if (!(in >> v) || v < 0 || v > 255) return false;
  return true;
}

bool parse(const std::string& text, image_t* img, std::string* why) {
  std::istringstream lines(text);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd)) continue;
    auto fail = [&](const char* cause) {
      *why = "line " + std::to_string(n) + ": " + cause;
      return false;
    };
    std::vector<int> v;
    if (cmd == "size") {
      std::string mode;
      if (!(in >> img->width >> img->height >> mode) || img->width < 1 || img->height < 1 || img->width > 4096 ||
          img->height > 4096)
        return fail("size W H MODE with 1 .. 4096 pixels each way");
      img->channels = mode == "grey" ? 1 : mode == "rgb" ? 3 : mode == "rgba" ? 4 : 0;
      if (!img->channels) return fail("the mode is grey, rgb or rgba");
      img->pixels.assign(static_cast<size_t>(img->width) * img->height * img->channels, 0);
    } else if (!img->channels) {
      return fail("size comes first");
    } else if (cmd == "fill") {
      if (!read_values(in, img->channels, &v)) return fail("fill takes one value 0 .. 255 per channel");
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) img->set(x, y, v);
    } else if (cmd == "rect") {
      int x0, y0, w, h;
      if (!(in >> x0 >> y0 >> w >> h) || !read_values(in, img->channels, &v)) return fail("rect X Y W H V...");
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) img->set(x, y, v);
    } else if (cmd == "stripes") {
      std::string axis;
      int period, width;
      if (!(in >> axis >> period >> width) || (axis != "x" && axis != "y") || period < 1 || width < 0 ||
          !read_values(in, img->channels, &v))
        return fail("stripes x|y PERIOD WIDTH V...");
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x)
          if ((axis == "x" ? x : y) % period < width) img->set(x, y, v);
    } else if (cmd == "disc") {
      double cx, cy, rx, ry;
      if (!(in >> cx >> cy >> rx >> ry) || !(rx > 0) || !(ry > 0) || !read_values(in, img->channels, &v))
        return fail("disc CX CY RX RY V... with radii above 0");
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
          if (dx * dx + dy * dy <= 1.0) img->set(x, y, v);
        }
    } else if (cmd == "ring") {
      double cx, cy, r0, r1;
      if (!(in >> cx >> cy >> r0 >> r1) || !(r0 >= 0) || !(r1 > r0) || !read_values(in, img->channels, &v))
        return fail("ring CX CY R0 R1 V... with 0 <= R0 < R1");
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
          if (d >= r0 && d <= r1) img->set(x, y, v);
        }
    } else if (cmd == "ticks") {
      double cx, cy, r0, r1, a0, a1, w;
      int n;
      if (!(in >> cx >> cy >> r0 >> r1 >> a0 >> a1 >> n >> w) || !(r0 >= 0) || !(r1 > r0) || n < 1 || n > 360 ||
          !(w > 0) || !read_values(in, img->channels, &v))
        return fail("ticks CX CY R0 R1 A0 A1 N W V... with 0 <= R0 < R1, 1 .. 360 marks, W above 0");
      for (int k = 0; k < n; ++k) {
        const double a = (n == 1 ? a0 : a0 + (a1 - a0) * k / (n - 1)) * 3.14159265358979 / 180.0;
        // The mark's direction in image space, where y grows downwards.
        const double dx = std::sin(a), dy = -std::cos(a);
        for (int y = 0; y < img->height; ++y)
          for (int x = 0; x < img->width; ++x) {
            const double px = x + 0.5 - cx, py = y + 0.5 - cy;
            const double along = px * dx + py * dy, across = px * dy - py * dx;
            if (along >= r0 && along <= r1 && std::fabs(across) <= w * 0.5) img->set(x, y, v);
          }
      }
    } else if (cmd == "blob" || cmd == "glow") {
      double r, edge;
      if (!(in >> r >> edge) || !(r > 0) || !(edge > 0) || edge > r || !read_values(in, img->channels, &v))
        return fail("blob|glow R EDGE V... with 0 < EDGE <= R");
      const size_t first = cmd == "glow" ? 0 : v.size() - 1;
      const double cx = img->width / 2.0, cy = img->height / 2.0;
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
          if (d >= r) continue;
          // Smooth in and out of the falling rim, so no ring shows where it starts.
          const double t = std::clamp((r - d) / edge, 0.0, 1.0);
          std::vector<int> c = v;
          for (size_t k = first; k < c.size(); ++k)
            c[k] = static_cast<int>(std::lround(v[k] * t * t * (3.0 - 2.0 * t)));
          img->set(x, y, c);
        }
    } else {
      return fail("unknown command");
    }
  }
  if (!img->channels) {
    *why = "no size line";
    return false;
  }
  return true;
}

bool encode(const image_t& img, std::string* out) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = static_cast<png_uint_32>(img.width);
  p.height = static_cast<png_uint_32>(img.height);
  p.format = img.channels == 1 ? PNG_FORMAT_GRAY : img.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&p, nullptr, &size, 0, img.pixels.data(), 0, nullptr)) return false;
  out->assign(size, '\0');
  if (!png_image_write_to_memory(&p, out->data(), &size, 0, img.pixels.data(), 0, nullptr)) return false;
  out->resize(size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: texgen IN.txt OUT.png\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "texgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  image_t img;
  std::string why, png;
  if (!parse(text.str(), &img, &why)) {
    std::fprintf(stderr, "texgen: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  if (!encode(img, &png) || !write_file_atomic(argv[2], png.data(), png.size())) {
    std::fprintf(stderr, "texgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// The markup layout: tags and characters into lines of glyph and image
// items inside the box (format.md gives the rules).
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/item.h"
#include "vx/render.h"
#include "vx/text.h"
#include "zml/zml_private.h"

namespace vx::zml {
namespace {

// Half a pixel of slack before an item counts as outside the box: sizes
// worked out from reals (frame borders) land a rounding off the edge.
constexpr float slack = 0.5f;
constexpr int max_depth = 32;

enum halign_t { H_LEFT, H_CENTER, H_RIGHT };
enum valign_t { V_TOP, V_CENTER, V_BOTTOM };

struct placed_t {
  zml_item_t item;
  float x = 0, w = 0, h = 0;   // pixels, x from the line's start; w the advance
  float ink_x = 0, ink_w = 0;  // the part drawn, from x
  float ink_y = 0, ink_h = 0;  // the part drawn, from the item's top
  float kern = 0;              // pen shift from the item before on the line
  float hshift = 0, vshift = 0;
  float lead = 0;  // the glyph font's leading
  bool space = false;
};

struct line_t {
  size_t first = 0, end = 0;  // placed items
  float y = 0;                // top, from the block's top
  float content = 0;          // tallest item
  float leading = 0;
  float width = 0;  // without trailing spaces
  halign_t halign = H_LEFT;
  bool aligned = false;  // halign taken from its first item
  bool split = false;    // continues the line before at its height, placed by another style
};

struct attr_t {
  std::string key, value;
  bool has_value = false;
};

// A tag's attributes; the entries past the count keep their strings' storage
// for the next tag.
class attr_list_t {
 public:
  using iterator = std::vector<attr_t>::const_iterator;
  iterator begin() const { return v_.begin(); }
  iterator end() const { return v_.begin() + static_cast<long>(n_); }
  bool empty() const { return n_ == 0; }
  void clear() { n_ = 0; }
  attr_t& add() {
    if (n_ == v_.size()) v_.emplace_back();
    attr_t& a = v_[n_++];
    a.key.clear();
    a.value.clear();
    a.has_value = false;
    return a;
  }

 private:
  std::vector<attr_t> v_;
  size_t n_ = 0;
};

struct tag_t {
  std::string name;
  bool closing = false;
  attr_list_t attrs;
  void clear() {
    name.clear();
    closing = false;
    attrs.clear();
  }
};

template <class T>
struct stack_t {
  std::vector<T>& v;
  stack_t(std::vector<T>& kept, T base) : v(kept) {
    v.clear();
    v.push_back(base);
  }
  const T& top() const { return v.back(); }
  void push(T x) {
    if (v.size() < max_depth) v.push_back(x);
  }
  void pop() {
    if (v.size() > 1) v.pop_back();
  }
};

// What a layout works in, kept from one layout to the next so that laying
// out a text allocates nothing once these have grown.
struct scratch_t {
  std::vector<placed_t> placed, moved;
  std::vector<line_t> lines;
  std::vector<uint32_t> colors;
  std::vector<const zml_font_t*> fonts;
  std::vector<halign_t> haligns;
  tag_t tag;
  std::string raw;
};

class layout_t {
 public:
  layout_t(const char* text, const bounds_t& box, zml_buffer_t* out, scratch_t& work)
      : text_(text),
        box_(box),
        out_(out),
        color_(work.colors, 0xFFFFFFFFu),
        font_(work.fonts, zml_find_font(nullptr)),
        halign_(work.haligns, H_LEFT),
        placed_(work.placed),
        moved_(work.moved),
        lines_(work.lines),
        tag_(work.tag),
        raw_(work.raw) {
    placed_.clear();
    lines_.clear();
  }

  void run();

 private:
  void parse_tag(const char*& p);
  bool read_tag(const char* p, const char** end, tag_t* tag, std::string* why);
  void apply(const tag_t& tag, const std::string& raw);
  void image(const tag_t& tag, const std::string& raw);
  void glyph(unsigned char c);
  void place(placed_t p, bool shifted_now = true);
  void wrap_if_needed(float w);
  void end_line(bool back_to_top, bool same_line = false);
  void finish();
  bool hex_attr(const std::string& v, uint32_t* out);
  bool real_attr(const std::string& v, float* out);

  const char* text_;
  const bounds_t& box_;
  zml_buffer_t* out_;
  stack_t<uint32_t> color_;
  stack_t<const zml_font_t*> font_;
  stack_t<halign_t> halign_;
  float split_hshift_ = 0;  // the shift of a split line's first part
  valign_t valign_ = V_TOP;
  float hshift_ = 0, vshift_ = 0;
  float pen_ = 0;
  std::vector<placed_t>& placed_;
  std::vector<placed_t>& moved_;
  std::vector<line_t>& lines_;
  tag_t& tag_;
  std::string& raw_;
  line_t cur_;
  long last_space_ = -1;  // placed index of the current line's last space
  // The glyph before on the line, for kerning.
  const zml_font_t* prev_font_ = nullptr;
  unsigned char prev_ = 0;
};

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool layout_t::read_tag(const char* p, const char** end, tag_t* tag, std::string* why) {
  const char* q = p + 1;
  if (*q == '/') {
    tag->closing = true;
    ++q;
  }
  while (is_name_char(*q)) tag->name += *q++;
  if (tag->name.empty()) {
    *why = "a tag without a name";
    return false;
  }
  for (;;) {
    while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n') ++q;
    if (*q == '>') {
      *end = q + 1;
      return true;
    }
    if (!*q || *q == '<') {
      *why = "a tag that does not end";
      return false;
    }
    attr_t& a = tag->attrs.add();
    while (*q && *q != '=' && *q != '>' && *q != '<' && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n')
      a.key += *q++;
    if (*q == '=') {
      ++q;
      a.has_value = true;
      if (*q == '"') {
        ++q;
        while (*q && *q != '"') a.value += *q++;
        if (*q != '"') {
          *why = "a quoted value that does not end";
          return false;
        }
        ++q;
      } else {
        while (*q && *q != '>' && *q != '<' && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') a.value += *q++;
      }
    }
    if (a.key.empty()) {
      *why = "an attribute without a name";
      return false;
    }
  }
}

bool layout_t::hex_attr(const std::string& v, uint32_t* out) {
  const char* s = v.c_str();
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  size_t n = std::strlen(s);
  if (n == 0 || n > 8) return false;
  for (size_t i = 0; i < n; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  *out = static_cast<uint32_t>(std::strtoul(s, nullptr, 16));
  return true;
}

bool layout_t::real_attr(const std::string& v, float* out) {
  if (!v_is_real(v.c_str())) return false;
  float f = static_cast<float>(v_atof(v.c_str()));
  if (!std::isfinite(f)) return false;
  *out = f;
  return true;
}

void layout_t::parse_tag(const char*& p) {
  tag_t& tag = tag_;
  tag.clear();
  const char* end = nullptr;
  std::string why;
  if (!read_tag(p, &end, &tag, &why)) {
    // Shown as it stands, so the rest of the text keeps its place.
    report(text_, why.c_str());
    glyph('<');
    ++p;
    return;
  }
  std::string& raw = raw_;
  raw.assign(p, static_cast<size_t>(end - p));
  p = end;
  if (!tag.closing && strcasecmp(tag.name.c_str(), "verbatim") == 0) {
    // Everything up to the closing tag is text, tags and all.
    const char* stop = p;
    while (*stop && strncasecmp(stop, "</verbatim>", 11) != 0) ++stop;
    for (; p < stop; ++p) glyph(static_cast<unsigned char>(*p));
    if (*p) p += 11;
    return;
  }
  apply(tag, raw);
}

void layout_t::apply(const tag_t& tag, const std::string& raw) {
  const char* n = tag.name.c_str();
  auto bad = [&](const char* what) { report(text_, (what + (": " + raw)).c_str()); };
  if (tag.closing) {
    if (!tag.attrs.empty()) bad("a closing tag with attributes");
    if (!strcasecmp(n, "color"))
      color_.pop();
    else if (!strcasecmp(n, "font"))
      font_.pop();
    else if (!strcasecmp(n, "align"))
      halign_.pop();
    else if (!strcasecmp(n, "offset"))
      hshift_ = vshift_ = 0;
    else if (strcasecmp(n, "verbatim") != 0 && strcasecmp(n, "img") != 0)
      bad("an unknown tag");
    return;
  }
  if (!strcasecmp(n, "br") || !strcasecmp(n, "ret")) {
    if (!tag.attrs.empty()) bad("a tag that takes no attributes");
    end_line(!strcasecmp(n, "ret"));
    return;
  }
  if (!strcasecmp(n, "img")) {
    image(tag, raw);
    return;
  }
  if (!strcasecmp(n, "color")) {
    uint32_t c = color_.top();
    for (const attr_t& a : tag.attrs) {
      if (!strcasecmp(a.key.c_str(), "value") && hex_attr(a.value, &c)) continue;
      bad(strcasecmp(a.key.c_str(), "value") ? "an unknown attribute" : "a colour that is not hexadecimal");
    }
    color_.push(c);
    return;
  }
  if (!strcasecmp(n, "font")) {
    const char* name = nullptr;
    for (const attr_t& a : tag.attrs) {
      if (!a.has_value)
        name = a.key.c_str();
      else if (!strcasecmp(a.key.c_str(), "src") || !strcasecmp(a.key.c_str(), "name"))
        name = a.value.c_str();
      else
        bad("an unknown attribute");
    }
    font_.push(name ? zml_find_font(name) : font_.top());
    return;
  }
  if (!strcasecmp(n, "align")) {
    halign_t h = halign_.top();
    for (const attr_t& a : tag.attrs) {
      const char* k = a.key.c_str();
      const char* v = a.value.c_str();
      if (!strcasecmp(k, "hstyle") && !strcasecmp(v, "left"))
        h = H_LEFT;
      else if (!strcasecmp(k, "hstyle") && !strcasecmp(v, "center"))
        h = H_CENTER;
      else if (!strcasecmp(k, "hstyle") && !strcasecmp(v, "right"))
        h = H_RIGHT;
      else if (!strcasecmp(k, "vstyle") && !strcasecmp(v, "top"))
        valign_ = V_TOP;
      else if (!strcasecmp(k, "vstyle") && !strcasecmp(v, "center"))
        valign_ = V_CENTER;
      else if (!strcasecmp(k, "vstyle") && !strcasecmp(v, "bottom"))
        valign_ = V_BOTTOM;
      else
        bad("an unknown alignment");
    }
    // Another style in mid-line places the rest of the line by it: "name<align hstyle=right>date" puts
    // the date at the right edge of the name's line.
    if (placed_.size() > cur_.first && h != cur_.halign) end_line(false, true);
    halign_.push(h);
    return;
  }
  if (!strcasecmp(n, "offset")) {
    float h = 0, v = 0;
    for (const attr_t& a : tag.attrs) {
      if (!strcasecmp(a.key.c_str(), "hshift") && real_attr(a.value, &h)) continue;
      if (!strcasecmp(a.key.c_str(), "vshift") && real_attr(a.value, &v)) continue;
      bad("a shift that is not a number");
    }
    hshift_ = h;
    vshift_ = v;
    return;
  }
  bad("an unknown tag");
}

void layout_t::image(const tag_t& tag, const std::string& raw) {
  auto bad = [&](const char* what) { report(text_, (what + (": " + raw)).c_str()); };
  const char* src = nullptr;
  float width = -1, height = -1;
  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  bool xrepeat = false, yrepeat = false;
  uint32_t color = color_.top();
  for (const attr_t& a : tag.attrs) {
    const char* k = a.key.c_str();
    const char* v = a.value.c_str();
    float f = 0;
    if (!strcasecmp(k, "src") && a.has_value) {
      src = v;
    } else if ((!strcasecmp(k, "xscale") || !strcasecmp(k, "yscale")) &&
               (!strcasecmp(v, "stretch") || !strcasecmp(v, "repeat"))) {
      (k[0] == 'x' || k[0] == 'X' ? xrepeat : yrepeat) = !strcasecmp(v, "repeat");
    } else if (!strcasecmp(k, "color")) {
      if (!hex_attr(a.value, &color)) bad("a colour that is not hexadecimal");
    } else if (!strcasecmp(k, "width") && real_attr(a.value, &f) && f >= 0) {
      width = f;
    } else if (!strcasecmp(k, "height") && real_attr(a.value, &f) && f >= 0) {
      height = f;
    } else if ((!strcasecmp(k, "left") || !strcasecmp(k, "right") || !strcasecmp(k, "top") ||
                !strcasecmp(k, "bottom")) &&
               real_attr(a.value, &f)) {
      f = f < 0 ? 0 : f > 1 ? 1 : f;
      // A fraction keeps that part of the image from the named edge.
      if (!strcasecmp(k, "left")) u1 = f;
      if (!strcasecmp(k, "right")) u0 = 1 - f;
      if (!strcasecmp(k, "top")) v1 = f;
      if (!strcasecmp(k, "bottom")) v0 = 1 - f;
    } else {
      bad("an image attribute it cannot take");
    }
  }
  if (!src) bad("an image without a source");
  c_item_t* material = src ? image_material(src) : nullptr;
  float tw = 0, th = 0;
  if (material) {
    if (auto* m = static_cast<material_t*>(vx_ci_pin(material))) {
      int w = 0, h = 0;
      if (m->get_size(&w, &h)) tw = static_cast<float>(w), th = static_cast<float>(h);
      vx_ci_unpin(material);
    }
  }
  const float natural_w = tw * std::fabs(u1 - u0), natural_h = th * std::fabs(v1 - v0);
  const float w = width >= 0 ? width : natural_w;
  const float h = height >= 0 ? height : natural_h;
  if (xrepeat && natural_w > 0) u1 = u0 + (u1 - u0) * (w / natural_w);
  if (yrepeat && natural_h > 0) v1 = v0 + (v1 - v0) * (h / natural_h);
  placed_t p;
  p.item.kind = ZML_KIND_NONE;
  p.item.flags = ZML_ITEM_IMAGE;
  p.item.color = color;
  p.item.material = material;
  p.item.uv[0] = u0, p.item.uv[1] = v0, p.item.uv[2] = u1, p.item.uv[3] = v1;
  p.w = p.ink_w = w;
  p.h = p.ink_h = h;
  wrap_if_needed(w);
  place(p);
  prev_font_ = nullptr;
}

void layout_t::glyph(unsigned char c) {
  const zml_font_t* f = font_.top();
  placed_t p;
  p.space = c == ' ';
  p.item.kind = c;
  p.item.color = color_.top();
  unsigned char shown = c;
  // A character the font lacks shows as its '?', else takes no room.
  if (!f->advance[c] && f->advance[static_cast<unsigned char>('?')]) shown = '?';
  p.w = static_cast<float>(f->width_of(shown));
  p.h = static_cast<float>(f->height);
  p.ink_y = static_cast<float>(f->cell_y);
  p.ink_h = static_cast<float>(f->cell_h * f->scale);
  if (f->advance[shown] && f->ink_w[shown] && f->uv_of(shown, p.item.uv)) {
    p.item.material = f->material;
    p.ink_x = static_cast<float>(f->ink_left(shown));
    p.ink_w = static_cast<float>(f->ink_width(shown));
  } else {
    // A blank covers its advance and its line.
    p.ink_w = p.w;
    p.ink_y = 0;
    p.ink_h = p.h;
  }
  if (prev_font_ == f) p.kern = static_cast<float>(f->kerning_of(prev_, shown));
  p.lead = static_cast<float>(f->leading);
  if (!p.space) wrap_if_needed(p.kern + p.w);
  place(p);
  if (p.space) last_space_ = static_cast<long>(placed_.size()) - 1;
  prev_font_ = f;
  prev_ = shown;
}

void layout_t::wrap_if_needed(float w) {
  if (box_.width <= 0 || pen_ + w <= box_.width + slack) return;
  if (last_space_ < static_cast<long>(cur_.first)) return;
  // The words after the last space go to a new line.
  const size_t from = static_cast<size_t>(last_space_) + 1;
  moved_.assign(placed_.begin() + static_cast<long>(from), placed_.end());
  placed_.resize(from);
  end_line(false);
  for (const placed_t& m : moved_) place(m, false);
}

void layout_t::place(placed_t p, bool shifted_now) {
  if (cur_.first == placed_.size() && !cur_.aligned) {
    cur_.halign = halign_.top();
    cur_.aligned = true;
  }
  // A line's first item is not kerned against the line before.
  if (cur_.first == placed_.size()) p.kern = 0;
  pen_ += p.kern;
  p.x = pen_;
  if (shifted_now) {
    p.hshift = hshift_;
    p.vshift = vshift_;
  }
  pen_ += p.w;
  placed_.push_back(p);
}

void layout_t::end_line(bool back_to_top, bool same_line) {
  const zml_font_t* f = font_.top();
  cur_.end = placed_.size();
  bool glyphs = false;
  for (size_t i = cur_.first; i < cur_.end; ++i) {
    cur_.content = std::fmax(cur_.content, placed_[i].h);
    if (placed_[i].item.kind != ZML_KIND_NONE) {
      glyphs = true;
      cur_.leading = std::fmax(cur_.leading, placed_[i].lead);
    }
  }
  // A line without glyphs (empty, or images only) is spaced by the current font.
  if (cur_.first == cur_.end) cur_.content = std::fmax(cur_.content, static_cast<float>(f->height));
  if (!glyphs) cur_.leading = static_cast<float>(f->leading);
  if (!cur_.aligned) cur_.halign = halign_.top();
  size_t last = cur_.end;
  while (last > cur_.first && placed_[last - 1].space) --last;
  cur_.width = last > cur_.first ? placed_[last - 1].x + placed_[last - 1].w : 0;
  const float next_y = back_to_top || same_line ? (same_line ? cur_.y : 0) : cur_.y + cur_.content + cur_.leading;
  const float content = cur_.content, leading = cur_.leading;
  // The next line takes its shift back from before the split.
  if (cur_.split && !same_line && !back_to_top) hshift_ = split_hshift_;
  lines_.push_back(cur_);
  cur_ = line_t{};
  cur_.first = cur_.end = placed_.size();
  cur_.y = next_y;
  // The part after a style change shares the line: the next line goes below its tallest part. It keeps
  // the line's vertical shift; a left margin given by a shift is no margin of a part placed on the right.
  if (same_line) {
    if (!lines_.back().split) split_hshift_ = hshift_;
    cur_.content = content, cur_.leading = leading, cur_.split = true, hshift_ = 0;
  }
  pen_ = 0;
  last_space_ = -1;
  prev_font_ = nullptr;
  if (back_to_top) hshift_ = vshift_ = 0;
}

void layout_t::finish() {
  end_line(false);
  // The parts of a split line stand on one bottom: the tallest part's.
  for (size_t i = lines_.size(); i-- > 1;)
    if (lines_[i].split) lines_[i - 1].content = std::fmax(lines_[i - 1].content, lines_[i].content);
  for (size_t i = 1; i < lines_.size(); ++i)
    if (lines_[i].split) lines_[i].content = lines_[i - 1].content;
  float block = 0;
  for (const line_t& l : lines_)
    if (l.end > l.first) block = std::fmax(block, l.y + l.content);
  const float oy = valign_ == V_TOP ? 0 : valign_ == V_CENTER ? (box_.height - block) * 0.5f : box_.height - block;
  for (const line_t& l : lines_) {
    const float ox = l.halign == H_LEFT     ? 0
                     : l.halign == H_CENTER ? (box_.width - l.width) * 0.5f
                                            : box_.width - l.width;
    for (size_t i = l.first; i < l.end; ++i) {
      placed_t& p = placed_[i];
      const float px = ox + p.x + p.hshift;
      const float py = oy + l.y + (l.content - p.h) + p.vshift;
      zml_item_t it = p.item;
      if (box_.width > 0 && (px < -slack || px + p.w > box_.width + slack)) it.flags |= ZML_ITEM_HIDDEN;
      if (box_.height > 0 && (py < -slack || py + p.h > box_.height + slack)) it.flags |= ZML_ITEM_HIDDEN;
      it.rect.x0 = box_.left + (px + p.ink_x) * box_.sx;
      it.rect.x1 = box_.left + (px + p.ink_x + p.ink_w) * box_.sx;
      it.rect.y0 = box_.top - (py + p.ink_y) * box_.sy;
      it.rect.y1 = box_.top - (py + p.ink_y + p.ink_h) * box_.sy;
      out_->insert(it);
    }
  }
}

void layout_t::run() {
  static const uint32_t markers[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF00FFu, 0xFF00FFFFu};  // r g m y
  for (const char* p = text_; *p;) {
    const char c = *p;
    if (c == '<' && (is_name_char(p[1]) || p[1] == '/')) {
      parse_tag(p);
    } else if (c == '\\' && p[1] && std::strchr("rgmy", p[1])) {
      // The log's colour markers colour what follows.
      color_.v.back() = markers[std::strchr("rgmy", p[1]) - "rgmy"];
      p += 2;
    } else if (c == '\n') {
      end_line(false);
      ++p;
    } else if (c == '\r') {
      ++p;
    } else {
      glyph(c == '\t' ? ' ' : static_cast<unsigned char>(c));
      ++p;
    }
  }
  finish();
}

}  // namespace

void layout(const char* text, const bounds_t& box, zml_buffer_t* out) {
  out->reset();
  out->set_scale(box.sx > 0 ? 1.0f / box.sx : 1.0f, box.sy > 0 ? 1.0f / box.sy : 1.0f);
  // A layout inside a layout (a log line's own markup) works in its own.
  static scratch_t kept;
  static bool busy = false;
  if (busy) {
    scratch_t own;
    layout_t(text ? text : "", box, out, own).run();
    return;
  }
  busy = true;
  layout_t(text ? text : "", box, out, kept).run();
  busy = false;
}

}  // namespace vx::zml

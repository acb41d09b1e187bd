// Bitmap fonts: the ".font" item type, the font names of markup and the
// built-in font (engine/zml/format.md describes the file).
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "vx/api.h"
#include "vx/def.h"
#include "vx/item.h"
#include "vx/text.h"
#include "vx/vfs.h"
#include "zml/zml_private.h"

namespace vx::zml {
namespace {

// Font files become zml_font_t objects here, and markup names become pointers to them.
// zml_find_font turns a name into a path, and load fetches the item there, pins it and keeps it in
// fonts(), so the pointer holds until release_fonts. For the item itself, font_mem_load reads the
// text and lets read_font check the keys and fill the object; font_mem_free takes it down again.
// The layout then asks uv_of and kerning_of, which rely on the ranges and order read_font has set
// up. register_font_type belongs before the first lookup, since load accepts only items carrying
// font_ops.
constexpr int max_cell = 256;
constexpr int max_scale = 16;
// A font file is a few kilobytes; anything far larger is not one.
constexpr uint64_t max_font_file = 1 << 20;

bool read_text(const char* name, std::string* out, std::string* why) {
  vfs_file_t* f = _vfs_open(name, VFS_O_READ, 0666);
  if (!f) {
    *why = "the font cannot be read";
    return false;
  }
  vfs_stat_t st{};
  // The size is checked before the string grows, which also keeps the casts to uint32_t and int
  // below from losing bits.
  bool ok = vfs_fstat(f, &st) && st.size <= max_font_file;
  if (ok) {
    out->resize(static_cast<size_t>(st.size));
    // An empty file is not read and counts as success; a short read fails.
    ok = st.size == 0 || vfs_read(f, out->data(), static_cast<uint32_t>(st.size)) == static_cast<int>(st.size);
  }
  vfs_close(f);
  if (!ok) *why = st.size > max_font_file ? "the file is too large for a font" : "the font cannot be read";
  return ok;
}

// The built-in font: monospaced cells, no texture. Layouts stay exact
// without any data; nothing is drawn with it.
zml_font_t make_builtin() {
  zml_font_t f;
  f.height = 11;
  f.leading = 2;
  f.baseline = 8;
  f.first = 32;
  f.count = 95;
  f.columns = 16;
  f.cell_w = 6;
  f.cell_h = 11;
  // The atlas size follows from the cells: 95 characters in 16 columns take 6 rows, so 16 * 6 = 96
  // wide and 6 * 11 = 66 high.
  f.atlas_w = 96;
  f.atlas_h = 66;
  for (int c = 32; c < 127; ++c) f.advance[c] = 6, f.ink_w[c] = 6;
  return f;
}

const zml_font_t builtin = make_builtin();

// Writes out only on success, so a caller's default survives a refused value; null is refused too.
bool whole(const char* v, int lo, int hi, int* out) {
  if (!v || !v_is_int(v)) return false;
  int n = v_atoi(v);
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

bool pair(const char* v, int lo, int hi, int* a, int* b) {
  if (!v) return false;
  char first[32] = {}, second[32] = {};
  if (std::sscanf(v, "%31s %31s", first, second) != 2) return false;
  return whole(first, lo, hi, a) && whole(second, lo, hi, b);
}

// Whole numbers from lo to hi between blanks; false at anything else.
bool whole_list(const char* v, int lo, int hi, std::vector<int>* out) {
  out->clear();
  for (const char* p = v;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return true;
    char word[16] = {};
    for (int n = 0; *p && *p != ' ' && *p != '\t'; ++n) {
      // Fifteen characters and the terminating zero fill word; a longer one is refused before
      // anything lands past the end.
      if (n == 15) return false;
      word[n] = *p++;
    }
    int x = 0;
    if (!whole(word, lo, hi, &x)) return false;
    out->push_back(x);
  }
}

// The font object's keys into f; the cause of the first fault in why.
bool read_font(const char* name, const def_obj_t* obj, zml_font_t* f, std::string* why) {
  int scale = 1;
  // Optional keys are tested for presence first: an absent one keeps its default, a malformed one
  // refuses the font. Required keys go straight to the check, which fails on null.
  if (obj->get_value("scale") && !whole(obj->get_value("scale"), 1, max_scale, &scale)) {
    *why = "scale is not a whole number from 1 to 16";
    return false;
  }
  if (!pair(obj->get_value("cell"), 1, max_cell, &f->cell_w, &f->cell_h)) {
    *why = "cell is not two whole numbers from 1 to 256";
    return false;
  }
  // The sum keeps every character code below 256: 32 and 224 pass, 33 and 224 make 257 and fail.
  if (!whole(obj->get_value("first"), 0, 255, &f->first) || !whole(obj->get_value("count"), 1, 256, &f->count) ||
      f->first + f->count > 256) {
    *why = "first and count do not give characters from 0 to 255";
    return false;
  }
  if (!whole(obj->get_value("columns"), 1, 256, &f->columns)) {
    *why = "columns is not a whole number from 1 to 256";
    return false;
  }
  // Rounded up so that a partly filled last row counts: 95 characters in 16 columns give 110 / 16
  // = 6 rows.
  const int rows = (f->count + f->columns - 1) / f->columns;
  if (!pair(obj->get_value("atlas"), 1, 65536, &f->atlas_w, &f->atlas_h) || f->atlas_w < f->columns * f->cell_w ||
      f->atlas_h < rows * f->cell_h) {
    *why = "atlas is missing or smaller than its cells";
    return false;
  }
  int baseline = f->cell_h, leading = 0;
  if (obj->get_value("baseline") && !whole(obj->get_value("baseline"), 0, f->cell_h, &baseline)) {
    *why = "baseline is outside the cell";
    return false;
  }
  if (obj->get_value("leading") && !whole(obj->get_value("leading"), 0, max_cell, &leading)) {
    *why = "leading is not a whole number from 0 to 256";
    return false;
  }
  std::vector<int> widths, ink, kerning;
  // An advance is kept in a byte.
  const int max_advance = std::min(f->cell_w, 255);
  // count is at least 1, so a blank list fails here, and an empty vector further down means the
  // key was absent.
  if (obj->get_value("widths") &&
      (!whole_list(obj->get_value("widths"), 0, max_advance, &widths) || static_cast<int>(widths.size()) != f->count)) {
    *why = static_cast<int>(widths.size()) > f->count
               ? "widths has more values than characters"
               : "widths needs one width from 0 to the cell width for each character";
    return false;
  }
  if (obj->get_value("origin") && !whole(obj->get_value("origin"), 0, f->cell_w, &f->origin)) {
    *why = "origin is outside the cell";
    return false;
  }
  if (obj->get_value("ink") &&
      (!whole_list(obj->get_value("ink"), 0, f->cell_w, &ink) || static_cast<int>(ink.size()) != 2 * f->count)) {
    *why = "ink needs a first column and a width inside the cell for each character";
    return false;
  }
  // Column and width were each checked alone; their sum has to fit as well, or uv_of would reach
  // into the neighbouring cell. In a cell 8 wide, 3 and 5 pass, 4 and 5 do not.
  for (size_t i = 0; i < ink.size(); i += 2)
    if (ink[i] + ink[i + 1] > f->cell_w) {
      *why = "ink needs a first column and a width inside the cell for each character";
      return false;
    }
  if (obj->get_value("kerning") &&
      (!whole_list(obj->get_value("kerning"), -max_cell, max_cell, &kerning) || kerning.size() % 3 != 0)) {
    *why = "kerning needs triples of two characters and a shift";
    return false;
  }
  // Characters outside the font are left with advance 0, which the layout takes as lacking and
  // replaces by '?' where the font has one.
  std::memset(f->advance, 0, sizeof f->advance);
  for (int i = 0; i < f->count; ++i) {
    const int c = f->first + i;
    f->advance[c] = static_cast<uint8_t>(widths.empty() ? max_advance : widths[static_cast<size_t>(i)]);
    // Without ink the cell is drawn from its left edge up to the advance.
    f->ink_x[c] = static_cast<uint16_t>(ink.empty() ? 0 : ink[static_cast<size_t>(2 * i)]);
    f->ink_w[c] = static_cast<uint16_t>(ink.empty() ? f->advance[c] : ink[static_cast<size_t>(2 * i + 1)]);
  }
  for (size_t i = 0; i < kerning.size(); i += 3) {
    // whole_list had one range for all three values, wide enough for the shift, so the two
    // characters are narrowed here.
    if (kerning[i] < 0 || kerning[i] > 255 || kerning[i + 1] < 0 || kerning[i + 1] > 255) {
      *why = "kerning needs triples of two characters and a shift";
      return false;
    }
    // The first character goes in the high byte, as kerning_of expects: 65 and 86 give 65 * 256 +
    // 86 = 16726.
    f->kerning.push_back(
        {static_cast<uint16_t>(kerning[i] << 8 | kerning[i + 1]), static_cast<int16_t>(kerning[i + 2])});
  }
  // The first shift given for a pair holds.
  std::stable_sort(f->kerning.begin(), f->kerning.end(),
                   [](const zml_font_t::kern_t& a, const zml_font_t::kern_t& b) { return a.pair < b.pair; });
  // unique drops only neighbours, so the sort has to come first; being stable, it leaves equal
  // pairs in file order. kerning_of needs the sorted result for its binary search.
  f->kerning.erase(
      std::unique(f->kerning.begin(), f->kerning.end(),
                  [](const zml_font_t::kern_t& a, const zml_font_t::kern_t& b) { return a.pair == b.pair; }),
      f->kerning.end());
  int line_h = f->cell_h, line_top = 0;
  if (obj->get_value("line") &&
      (!pair(obj->get_value("line"), 0, max_cell, &line_h, &line_top) || line_h < 1 || line_top + line_h > f->cell_h)) {
    *why = "line is not a height and a top row inside the cell";
    return false;
  }
  // The checks above work in unscaled pixels, and only the line measures are multiplied here.
  // Cells, advances and ink stay unscaled because uv_of needs atlas pixels.
  f->scale = scale;
  f->height = line_h * scale;
  // Negative, because a line starting inside the cell needs the cell drawn higher: top row 3 at
  // scale 2 gives -6, which the layout adds to the item's top.
  f->cell_y = -line_top * scale;
  f->baseline = baseline * scale;
  f->leading = leading * scale;
  // Handled last, so that no later check can fail once the material's reference is taken.
  if (const char* mat = obj->get_value("material")) {
    std::string path;
    if (!relative_name(name, mat, &path)) {
      *why = std::string("bad material name '") + mat + "'";
      return false;
    }
    f->material = mm_precache(path.c_str());
  }
  return true;
}

void* font_mem_load(c_item_t* item) {
  const char* name = item && item->name ? item->name : nullptr;
  if (!name) return nullptr;
  std::string text, why;
  if (!read_text(name, &text, &why)) {
    ::warning("[zml] %s: %s", name, why.c_str());
    return nullptr;
  }
  def_pool_t pool;
  if (!pool.read_from(text.data(), static_cast<uint32_t>(text.size()), name)) return nullptr;
  const def_obj_t* obj = pool.find("font");
  if (!obj) {
    ::warning("[zml] %s: no font object in the file", name);
    return nullptr;
  }
  zml_font_t f;
  if (!read_font(name, obj, &f, &why)) {
    ::warning("[zml] %s: %s", name, why.c_str());
    if (f.material) ci_dec_refs(f.material);
    return nullptr;
  }
  void* block = ci_alloc_mem_fix(item, sizeof(zml_font_t));
  if (!block) {
    if (f.material) ci_dec_refs(f.material);
    return nullptr;
  }
  // The block is raw memory, so the object has to be constructed in it. The copy takes over f's
  // material reference, which font_mem_free drops.
  new (block) zml_font_t(f);
  item->flags |= CI_F_LOADED;
  vx_ci_unpin(item);
  return block;
}

// The destructor is called by hand to match the placement new, and before ci_free_mem gives up the
// block it lives in.
void font_mem_free(c_item_t* item) {
  if (auto* f = static_cast<zml_font_t*>(item->data)) {
    if (f->material) ci_dec_refs(f->material);
    f->~zml_font_t();
  }
  ci_free_mem(item);
}

// The table's address marks an item as a font: load compares ops with it before casting the data.
c_item_ops font_ops = {font_mem_load, nullptr,      font_mem_free, nullptr, nullptr, nullptr,
                       nullptr,       CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,       false};

// Fonts in use, by path: each holds its item's reference and a pin.
struct loaded_t {
  c_item_t* item = nullptr;
  const zml_font_t* font = nullptr;  // null: the file does not give a font
};

// Font names as markup gives them, with their paths: a layout names its
// fonts every time, and working a path out again takes strings each time.
std::map<std::string, std::string, std::less<>>& font_paths() {
  static std::map<std::string, std::string, std::less<>> m;
  return m;
}

std::map<std::string, loaded_t>& fonts() {
  static std::map<std::string, loaded_t> m;
  return m;
}

const zml_font_t* load(const std::string& path) {
  auto it = fonts().find(path);
  // A path that gave no font is remembered as null, so it is neither tried nor warned about again
  // until release_fonts.
  if (it != fonts().end()) return it->second.font;
  loaded_t l;
  l.item = mm_precache(path.c_str());
  if (l.item && l.item->ops == &font_ops) {
    l.font = static_cast<const zml_font_t*>(vx_ci_pin(l.item));
  } else if (l.item) {
    ::warning("[zml] %s is not a font", path.c_str());
  }
  fonts()[path] = l;
  return l.font;
}

}  // namespace

// Gives an empty string for a name that cannot be used. "small" becomes "/fonts/small.font", while
// a name starting with '/' keeps its own directory and gets no ending added.
std::string font_path(const char* name) {
  if (!name) return {};
  while (*name == ' ') ++name;
  if (!*name) return {};
  // A font key the table does not translate still names its font.
  if (strncasecmp(name, "__fnt_", 6) == 0) name += 6;
  std::string path;
  if (name[0] == '/') {
    if (!relative_name("/", name, &path)) return {};
  } else {
    std::string file = name;
    if (file.find('.') == std::string::npos) file += ".font";
    if (!relative_name("/fonts/", file.c_str(), &path)) return {};
  }
  return path;
}

void register_font_type() { vx_mm_register_type(".font", &font_ops); }

void release_fonts() {
  for (auto& kv : fonts()) {
    if (!kv.second.item) continue;
    // Only an entry with a font holds a pin; an item of another type has just its reference to
    // drop.
    if (kv.second.font) vx_ci_unpin(kv.second.item);
    ci_dec_refs(kv.second.item);
  }
  fonts().clear();
  font_paths().clear();
}

// Resolves name against the directory of base_file and writes out only on success: "b.mat" beside
// "/fonts/a.font" gives "/fonts/b.mat". Without a slash in the base, the root is used.
bool relative_name(const char* base_file, const char* name, std::string* out) {
  if (!name || !*name) return false;
  std::string full;
  if (name[0] == '/') {
    full = name;
  } else {
    const char* slash = base_file ? std::strrchr(base_file, '/') : nullptr;
    full = slash ? std::string(base_file, static_cast<size_t>(slash - base_file) + 1) : std::string("/");
    full += name;
  }
  // Every part a plain name: no "..", ".", empty parts or backslashes.
  size_t start = 1;
  if (full.empty() || full[0] != '/') return false;
  // With <=, a trailing slash yields one last empty part and is refused, as is "/" alone.
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return false;
    start = end + 1;
  }
  *out = full;
  return true;
}

}  // namespace vx::zml

using namespace vx::zml;

// Gives left, top, right and bottom as fractions of the atlas, cut to the ink across but the full
// cell down. In the built-in font, 65 is index 33, so column 1 and row 2; the cell starts at 6,
// 22, and the top is 22 / 66.
bool zml_font_t::uv_of(unsigned char c, float out[4]) const {
  const int i = static_cast<int>(c) - first;
  if (i < 0 || i >= count || columns <= 0) return false;
  const float x = static_cast<float>((i % columns) * cell_w), y = static_cast<float>((i / columns) * cell_h);
  out[0] = (x + ink_x[c]) / static_cast<float>(atlas_w);
  out[1] = y / static_cast<float>(atlas_h);
  out[2] = (x + ink_x[c] + ink_w[c]) / static_cast<float>(atlas_w);
  out[3] = (y + cell_h) / static_cast<float>(atlas_h);
  return true;
}

// Gives 0 for a pair that is not listed; a stored shift is in unscaled pixels, so -1 at scale 2
// returns -2.
int zml_font_t::kerning_of(unsigned char a, unsigned char b) const {
  const auto pair = static_cast<uint16_t>(a << 8 | b);
  auto it =
      std::lower_bound(kerning.begin(), kerning.end(), pair, [](const kern_t& k, uint16_t p) { return k.pair < p; });
  return it != kerning.end() && it->pair == pair ? it->shift * scale : 0;
}

c_item_ops* zml_font_ops() {
  if (!font_ops.made_up) ci_makeup_ops(&font_ops);
  return &font_ops;
}

const zml_font_t* zml_builtin_font() { return &builtin; }

// Never returns null: the named font comes first, then the default file, then the built-in font. A
// null name asks for the default at once, so the second step is skipped for it.
const zml_font_t* zml_find_font(const char* name) {
  const char* key = name ? name : "default";
  auto known = font_paths().find(std::string_view(key));
  if (known == font_paths().end()) known = font_paths().emplace(key, font_path(key)).first;
  // The reference stays valid through load, which adds entries to fonts() and not to this map.
  const std::string& path = known->second;
  const zml_font_t* f = path.empty() ? nullptr : load(path);
  if (f) return f;
  if (name) {
    // An unknown font falls back to the default one.
    f = load("/fonts/default.font");
    if (f) return f;
  }
  return &builtin;
}

// Reading the files behind items (private).
#pragma once

#include <string>
#include <vector>

#include "vx/def.h"

struct c_item_t;

namespace vx::gfx {

// The whole file through the virtual file system; false with the cause.
bool read_file(const char* path, std::string* out, std::string* why);
// The first object of the definition file behind an item, read into pool;
// null (logged, with what the object should have been) when there is none.
const def_obj_t* read_def_item(c_item_t* item, def_pool_t* pool, const char* what);
// A name a file gives: absolute ("/a/b.png") as it is, otherwise relative to
// the folder of the file that names it. False for a name that leaves its device.
bool file_relative_name(const char* from_file, const char* name, std::string* out);
// Blank, ',', ';' or '|' separated words.
std::vector<std::string> split_words(const char* text);
// Up to n floats separated by blanks, ',' or ';'; the count read.
int parse_floats(const char* text, float* out, int n);
// Registers the ".png" item type of grey images.
void register_grey_image_type();
// Registers the ".himg" item type of height images.
void register_height_image_type();

}  // namespace vx::gfx

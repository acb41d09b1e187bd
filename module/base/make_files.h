// Paths and field lists of the make description files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum : int { MAKE_PATH_SIZE = 256 };

// snprintf that refuses a path that does not fit, with a log line.
bool make_path(char* out, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Where a file named in a variant's description is found:
//   models:    the variant's folder, else the make's "share" (untested);
//   materials: the variant's folder, the make's "share", else the kind's "share" (untested);
//   sounds:    the variant's folder, else the kind's "share" (untested).
// False (logged) when the file is not a plain name or a path does not fit.
enum class make_file_t { model, material, sound };
bool find_make_file(char* out, size_t size, make_file_t what, const char* kind, const char* make, const char* variant,
                    const char* file);

bool vfs_file_opens(const char* path);

// The fields of a ';' or ':' list, blanks trimmed from both ends.
std::vector<std::string> split_fields(const char* text, char separator);

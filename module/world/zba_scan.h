// The scanner of behaviour files (".zba"): tokens, comments, the include
// mechanism and its limits. One file is scanned at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// Token codes; the parser's grammar declares the same numbers.
enum zba_token_t : int {
  ZBA_END = 0,
  ZBA_STRING = 258,
  ZBA_INT,
  ZBA_FLOAT,
  ZBA_ARROW,
  ZBA_LBRACE,
  ZBA_RBRACE,
  ZBA_DOT,
  ZBA_COLON,
  ZBA_K_ZBA,
  ZBA_K_ZSM,
  ZBA_K_ZSA,
  ZBA_K_ANIMATIONS,
  ZBA_K_GROUPS,
  ZBA_K_BEHAVIORS,
  ZBA_K_TRANSITIONS,
  ZBA_K_ATTRIBUTES,
  ZBA_K_FEATURES,
  ZBA_K_CHANNELS,
  ZBA_K_INIT,
  ZBA_K_PROBABILITY,
  ZBA_K_PRIORITY,
  ZBA_K_INFO,
  ZBA_K_SOUND,
  ZBA_K_ANIM,
  ZBA_K_PROPORTIONAL,
  ZBA_K_WEIGHT,
  ZBA_K_S_WEIGHT,
  ZBA_K_E_WEIGHT,
  ZBA_K_WARP,
  ZBA_K_LENGTH,
  ZBA_K_SIMPLE,
  ZBA_K_COMPLEX,
  ZBA_K_SINGLE_FRAME,
};

enum : int { ZBA_NAME_MAX = 63, ZBA_INCLUDE_MAX = 10 };

// The error number a path that cannot be opened as written is refused with
// (0: it can): ENAMETOOLONG past ZBA_NAME_MAX, EACCES with a ".." part,
// which would leave the device the file lies on.
int zba_path_refusal(const char* path);

// The value of the last STRING, INT or FLOAT token.
union zba_token_value_t {
  struct {
    char text[ZBA_NAME_MAX + 1];
    int32_t length;
  } str;
  int32_t i;
  float f;
};

extern zba_token_value_t zba_token_value;

void zba_begin_scan(const char* base_dir, const char* file_name);
// The next token; 0 at the end of input.
int zba_scan();
bool zba_pop_include();
void zba_pop_all_includes();

// The outermost file's bytes; copied, so the caller may free its own.
void zba_scan_push_buffer(const char* bytes, size_t size);
void zba_scan_discard_buffer();

// For messages: the file being read, its line, the base directory, and the
// text of the last token (for a STRING its opening quote).
const char* zba_scan_file();
int zba_scan_line();
const char* zba_scan_base();
const char* zba_scan_last_text();
int zba_scan_depth();

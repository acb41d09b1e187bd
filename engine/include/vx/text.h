// Text helpers every family and the module use.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

extern "C" {

// Whole number from text: leading blanks, a sign, then decimal, "0x" hex or
// a leading 0 for octal; stops at the first character that does not fit.
int v_atoi(const char* s);
// Real number from text (C locale); 0 for text that is not a number.
double v_atof(const char* s);
// The whole text is one whole number (as v_atoi reads it), blanks around allowed.
bool v_is_int(const char* s);
// The whole text is one real number, blanks around allowed.
bool v_is_real(const char* s);
// snprintf that always terminates and returns the length written (never more than size - 1).
int v_snprintf0(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int v_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap);
// Copies at most n - 1 characters, always terminates; returns the end of dst.
char* v_stpncpy(char* dst, const char* src, size_t n);
// Splits a path into its folder (up to and with the last '/' or '\\'), the
// name without its extension, and the extension (after the name's last '.',
// without it). Each non-null output holds up to size - 1 characters and is
// always terminated.
void v_fnsplit(const char* path, char* dir, char* name, char* ext, size_t size);
// Up to n floats separated by blanks, ',' or ';'; the count read.
int v_parse_floats(const char* text, float* out, int n);
// Whole file through the engine's file system, with a terminating zero byte
// past its size; null when it cannot be read. Free with v_freefile.
void* v_readfile(const char* path, uint32_t* size);
void v_freefile(void* data);
// Makes a plain folder and the folders above it; 0 when it exists afterwards,
// else -1 (errno says why).
int v_mkdir(const char* path);
}

#pragma GCC visibility pop

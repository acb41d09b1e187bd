// Localisation: texts carry keys between double at-signs ("@@ui_ok@@"); the
// application's callback gives the text of a key.
#pragma once

#include <cstddef>

#pragma GCC visibility push(default)

using lcl_callback_fn = const char* (*)(const char* key);

extern "C" {
void lcl_api_request(void);
void lcl_api_release(void);
// The callback that translates one key; null removes it.
void lcl_callback(lcl_callback_fn fn);
// The text with every "@@key@@" replaced by its translation, except inside
// <VERBATIM>...</VERBATIM> (any case), which is kept as it is. Without a buffer
// the result lives in the engine until the next call.
const char* lcl_translate(const char* text, char* buf, size_t size);
}

#pragma GCC visibility pop

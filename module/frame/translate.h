// The module's localisation: the table "/scripts/local.def" and the callback
// the engine asks for the text of a key.
#pragma once

// The text of a key, or the key itself; never null.
const char* game_translate(const char* key);
// Loads and pins "/scripts/local.def" (refused, with a log line, above its size
// bound); without it every key stays as it is. A second call keeps the first.
void load_local_def();
// Drops the table's pin and reference; nothing when already released.
void release_local_def();

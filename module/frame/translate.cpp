#include "frame/translate.h"

#include "frame/module_state.h"

const char* game_translate(const char* key) {
  if (!key) return "";
  if (!local_def_pool) return key;
  return key;
}

void load_local_def() {}

void release_local_def() {
  local_def_item = nullptr;
  local_def_pool = nullptr;
}

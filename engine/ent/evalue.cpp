// Walks over a class's chain of field records: lookup by name, edits that
// mark change bytes, and whole-object store, restore, copy and release.
#include "vx/evalue.h"

#include <cstring>
#include <string>
#include <vector>

#include "ent/evalue_private.h"

using namespace vx::ent;

namespace {

// Type and flag both make a record compound. The store, restore, copy and release walks skip such
// records, because the data is handled through the members' own records.
bool is_compound(const evalue_def_t* d) { return d->type == EV_COMPOUND || (d->flags & EVF_COMPOUND); }

// Every record of the chain that a lookup by name can reach (a re-declared
// base record is hidden behind the derived one and shares its storage).
template <class F>
bool for_each_visible(const evalue_def_t* root, F f) {
  // Names already met, compared exactly as evalue_find compares them, so f gets the same record
  // that a lookup would return.
  std::vector<const char*> seen;
  for (const evalue_def_t* d = root; d; d = d->prev) {
    if (!d->name) continue;
    bool hidden = false;
    for (const char* n : seen)
      if (std::strcmp(n, d->name) == 0) hidden = true;
    if (hidden) continue;
    seen.push_back(d->name);
    // A false from f ends the walk and becomes its result, so a callback that merely skips a
    // record has to return true.
    if (!f(d)) return false;
  }
  return true;
}

void mark(const evalue_def_t* d, void* obj) {
  if (is_compound(d)) {
    // The members are found the way the compound's editors find them.
    if (!d->members) return;
    // For members "a b" the change bytes of a and b are marked. The search starts at d->prev, and
    // the compound's own change offset is not used.
    std::string names(d->members);
    size_t at = 0;
    while (at < names.size()) {
      size_t end = names.find(' ', at);
      if (end == std::string::npos) end = names.size();
      if (end > at)
        if (const evalue_def_t* m = evalue_find(d->prev, names.substr(at, end - at).c_str()))
          evalue_mark_changed(m, obj);
      at = end + 1;
    }
    return;
  }
  evalue_mark_changed(d, obj);
}

}  // namespace

// The search runs from root along prev, so of several records with one name the nearest to root
// wins. Case matters.
const evalue_def_t* evalue_find(const evalue_def_t* root, const char* name) {
  if (!name) return nullptr;
  for (const evalue_def_t* d = root; d; d = d->prev)
    if (d->name && std::strcmp(d->name, name) == 0) return d;
  return nullptr;
}

int evalue_count(const evalue_def_t* d, const void* obj) {
  if (!d) return 0;
  // A compound answers with the count of its first listed member, 0 if the list is blank or that
  // member is not found.
  if (is_compound(d)) {
    if (!d->members) return 0;
    std::string first(d->members);
    const size_t b = first.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    // Without a further space find gives npos, and the huge length left after subtracting b makes
    // substr run to the end of the text.
    first = first.substr(b, first.find(' ', b) - b);
    const evalue_def_t* m = evalue_find(d->prev, first.c_str());
    return m ? array_count(m, obj) : 0;
  }
  return array_count(d, obj);
}

uint8_t evalue_change_byte(const evalue_def_t* d, const void* obj) {
  // A negative offset means the record has no change byte. Otherwise the whole byte is returned,
  // not just the EV_CHANGED bit.
  if (!d || d->change < 0) return 0;
  return static_cast<const uint8_t*>(obj)[d->change];
}

void evalue_mark_changed(const evalue_def_t* d, void* obj) {
  if (d && d->change >= 0) static_cast<uint8_t*>(obj)[d->change] |= EV_CHANGED;
}

void evalue_clear_changed(const evalue_def_t* d, void* obj) {
  if (d && d->change >= 0) static_cast<uint8_t*>(obj)[d->change] &= static_cast<uint8_t>(~EV_CHANGED);
}

bool evalue_set(const evalue_def_t* root, void* obj, const char* name, const char* text, int index) {
  const evalue_def_t* d = evalue_find(root, name);
  if (!d || !d->me || is_compound(d)) return false;
  if (!d->me->set(d, obj, index, text)) return false;
  // Marked only after the editor has accepted the text, so a refused edit leaves the change byte
  // as it was.
  mark(d, obj);
  return true;
}

bool evalue_get(const evalue_def_t* root, const void* obj, const char* name, std::string& out, int index) {
  const evalue_def_t* d = evalue_find(root, name);
  return d && d->me && d->me->get(d, obj, index, out);
}

bool evalue_insert(const evalue_def_t* root, void* obj, const char* name, int index) {
  const evalue_def_t* d = evalue_find(root, name);
  if (!d || !d->me || !(is_compound(d) || (d->flags & EVF_ARRAY))) return false;
  if (!d->me->insert(d, obj, index)) return false;
  mark(d, obj);
  return true;
}

bool evalue_remove(const evalue_def_t* root, void* obj, const char* name, int index) {
  const evalue_def_t* d = evalue_find(root, name);
  if (!d || !d->me || !(is_compound(d) || (d->flags & EVF_ARRAY))) return false;
  if (!d->me->remove(d, obj, index)) return false;
  mark(d, obj);
  return true;
}

bool evalue_store(const evalue_def_t* root, const void* obj, evalue_stream_t* out) {
  // The stream holds no names or types, only values in chain order, so it must be read back with
  // the same chain. An array is a 4-byte count and then its elements: three integers take 4 + 12 =
  // 16 bytes.
  return for_each_visible(root, [&](const evalue_def_t* d) {
    if (is_compound(d) || !d->me) return true;
    if (!(d->flags & EVF_ARRAY)) return d->me->bstore(d, obj, 0, out);
    const int32_t n = array_count(d, obj);
    out->put(&n, 4);
    for (int i = 0; i < n; ++i)
      if (!d->me->bstore(d, obj, i, out)) return false;
    return true;
  });
}

bool evalue_restore(const evalue_def_t* root, void* obj, evalue_stream_t* in) {
  evalue_stream_t backup;
  // The present state is saved before anything is touched, since a bad stream may only show itself
  // after several fields have been overwritten.
  if (!evalue_store(root, obj, &backup)) return false;
  const size_t start = in->pos;
  const bool ok = for_each_visible(root, [&](const evalue_def_t* d) {
    if (is_compound(d) || !d->me) return true;
    if (!(d->flags & EVF_ARRAY)) return d->me->brestore(d, obj, 0, in);
    int32_t n = 0;
    // Every stored element takes at least one byte: a count beyond the
    // stream is corrupt, not a reason to allocate.
    if (!in->get(&n, 4) || n < 0 || static_cast<size_t>(n) > in->bytes.size() - in->pos) return false;
    // The array gets its final size first, because brestore reaches elements through value_at,
    // which refuses an index beyond the current count.
    if (!d->me->realloc(d, obj, n)) return false;
    for (int i = 0; i < n; ++i)
      if (!d->me->brestore(d, obj, i, in)) return false;
    return true;
  });
  if (ok) return true;
  // On failure the caller's stream goes back to where it was, and the backup is replayed in the
  // order evalue_store wrote it.
  in->pos = start;
  backup.pos = 0;
  for_each_visible(root, [&](const evalue_def_t* d) {
    if (is_compound(d) || !d->me) return true;
    if (!(d->flags & EVF_ARRAY)) return d->me->brestore(d, obj, 0, &backup);
    int32_t n = 0;
    backup.get(&n, 4);
    d->me->realloc(d, obj, n);
    for (int i = 0; i < n; ++i) d->me->brestore(d, obj, i, &backup);
    return true;
  });
  return false;
}

bool evalue_copy(const evalue_def_t* root, void* dst, const void* src) {
  return for_each_visible(root, [&](const evalue_def_t* d) {
    if (is_compound(d) || !d->me) return true;
    return d->me->copy(d, dst, src);
  });
}

void evalue_release(const evalue_def_t* root, void* obj) {
  for_each_visible(root, [&](const evalue_def_t* d) {
    // Resizing to 0 ends the elements, frees the block and leaves a null pointer with count 0, so
    // a second release finds nothing to do. Plain fields, strings included, are left alone.
    if ((d->flags & EVF_ARRAY) && !is_compound(d) && d->count >= 0) me_gen_realloc(d, obj, 0);
    return true;
  });
}

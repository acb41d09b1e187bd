// Raw access to field storage, shared by the editors and the chain walks.
#pragma once

#include <cstddef>

#include "vx/evalue.h"

namespace vx::ent {

// Bytes of one value of the record's family (EV_STRING: the record's size).
size_t elem_size(const evalue_def_t* d);
// Elements of an array field; 1 for a plain field.
int array_count(const evalue_def_t* d, const void* obj);
void* array_data(const evalue_def_t* d, const void* obj);
void set_array(const evalue_def_t* d, void* obj, void* data, int count);
// The value's storage, or null for an index outside the field.
void* value_at(const evalue_def_t* d, const void* obj, int index);

}  // namespace vx::ent

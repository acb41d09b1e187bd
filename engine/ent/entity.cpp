// The entity base classes: names, fields by name, the default operations and
// the per-entity log channels.
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "ent/entity_private.h"
#include "vx/api.h"
#include "vx/log.h"
#include "vx/pin.h"
#include "vx/text.h"

// Gives entities their shared state and the behaviour a class has when it overrides nothing.
// Fields are reached by name through a chain of records: get_evalue_root returns the class's own
// end of the chain and prev leads back towards the base, here from id to name. Calls that change
// fields note that root in fields_, which later serves to free field storage. The tree is kept
// from both sides, in parent_ and children_, and the log channels all pass through vlog, which
// puts the entity's name in front.
const evalue_def_t entity_base_t::evd_name = {
    .prev = nullptr,
    .name = "name",
    .def = nullptr,
    .type = EV_STRING,
    .size = sizeof(entity_base_t::name_),
    .offset = VX_OFFSETOF(entity_base_t, name_),
    .me = &me_string,
};

const evalue_def_t entity_t::evd_rid = {
    .prev = &entity_base_t::evd_name,
    .name = "id",
    .def = nullptr,
    .type = EV_INT,
    .size = 4,
    .offset = VX_OFFSETOF(entity_t, rid_),
    .me = &me_int,
};

// A class that keeps these empty lists has no init or destroy codes, so its process goes through
// the phases without calling init or destroy on it.
const level_list_t entity_t::init_list = {nullptr, 0, nullptr};
const level_list_t entity_t::destroy_list = {nullptr, 0, nullptr};

// ---- entity_base_t ----

entity_base_t::entity_base_t() = default;

// The noted root is used because a virtual call made here would resolve to the base's
// get_evalue_root and miss the fields of the derived class. A null fields_ skips the release.
entity_base_t::~entity_base_t() {
  // Storage the field editors allocated belongs to the entity; the derived
  // parts are gone, but their array words are still in place.
  if (fields_) evalue_release(fields_, this);
}

const evalue_def_t* entity_base_t::get_evalue_root() const { return &evd_name; }

const char* entity_base_t::get_type() const { return class_rec_ && class_rec_->type_name ? class_rec_->type_name : ""; }

const char* entity_base_t::get_default_name() const { return "entity"; }

const char* entity_base_t::get_name() const { return name_[0] ? name_ : get_default_name(); }

// Null counts as the empty name, and an empty name makes get_name fall back to the class's
// default. The length must stay below the buffer size to leave room for the terminator; a longer
// name is refused, not cut, and the old one stays.
bool entity_base_t::set_name(const char* name) {
  if (!name) name = "";
  if (std::strlen(name) >= sizeof name_) return false;
  std::strcpy(name_, name);
  return true;
}

const evalue_def_t* entity_base_t::edit_root() { return fields_ = get_evalue_root(); }

const evalue_def_t* entity_base_t::find_field(const char* name) const { return evalue_find(get_evalue_root(), name); }

bool entity_base_t::set_field(const char* name, const char* text, int index) {
  // Noted before the edit, since the edit may allocate storage that the destructor has to find
  // through fields_.
  fields_ = get_evalue_root();
  return evalue_set(fields_, this, name, text, index);
}

bool entity_base_t::get_field(const char* name, std::string& out, int index) const {
  return evalue_get(get_evalue_root(), this, name, out, index);
}

bool entity_base_t::insert_field(const char* name, int index) {
  fields_ = get_evalue_root();
  return evalue_insert(fields_, this, name, index);
}

bool entity_base_t::remove_field(const char* name, int index) {
  fields_ = get_evalue_root();
  return evalue_remove(fields_, this, name, index);
}

// Without a noted root it asks the class, which gives the full chain only while the derived object
// is still whole, so call it before destruction starts.
void entity_base_t::release_fields() { evalue_release(fields_ ? fields_ : get_evalue_root(), this); }

// ---- entity_t ----

entity_t::entity_t() = default;

entity_t::~entity_t() {
  // An entity ended outside its block leaves the tree it was in.
  if (parent_) {
    auto& c = parent_->children_;
    for (auto it = c.begin(); it != c.end(); ++it)
      if (*it == this) {
        // erase invalidates the iterator, so the loop has to stop here. link refuses a child that
        // already has a parent, so there is no second entry to look for.
        c.erase(it);
        break;
      }
  }
  // The children are not deleted with their parent. Without this reset their own destructors would
  // follow parent_ into freed memory.
  for (entity_t* c : children_) c->parent_ = nullptr;
}

const evalue_def_t* entity_t::get_evalue_root() const { return &evd_rid; }

int entity_t::init(int) { return 0; }
const level_list_t* entity_t::get_init_list() const { return &init_list; }
void entity_t::handler() {}
void entity_t::destroy(int) {}
void entity_t::precache() {}
void entity_t::pre_draw() {}
void entity_t::draw() {}
bool entity_t::use(entity_t*) { return false; }
bool entity_t::pin_io(const char* pin, const char* value) { return pin_gen_write(this, get_pin_root(), pin, value); }
bool entity_t::net_send(mbio_t*) { return false; }
bool entity_t::net_receive(mbio_t*) { return false; }

bool entity_t::store_state(evalue_stream_t* out) const { return out && evalue_store(get_evalue_root(), this, out); }

bool entity_t::restore_state(evalue_stream_t* in) {
  if (!in) return false;
  // Restoring changes fields, so it goes through edit_root to note the root; store_state only
  // reads and leaves fields_ alone.
  return evalue_restore(edit_root(), this, in);
}

void entity_t::mem_move(ptrdiff_t) {}
const level_list_t* entity_t::get_destroy_list() const { return &destroy_list; }

bool entity_t::copy_from(const entity_t* other) {
  // One field chain serves both objects in the copy, so their dynamic types must match exactly: a
  // base and a class derived from it are refused in either direction, and so is copying an entity
  // onto itself.
  if (!other || other == this || typeid(*other) != typeid(*this)) return false;
  return evalue_copy(edit_root(), this, other);
}

const pin_def_t* entity_t::get_pin_root() const { return nullptr; }
void entity_t::pre_destructor() {}

int entity_t::edit_draw(edit_draw_t*) { return 0; }
bool entity_t::edit_get_range(float[3], float[3]) const { return false; }
int entity_t::edit_set_initial(const evalue_def_t*) { return 1; }
bool entity_t::edit_evalue_valid(const evalue_def_t*) const { return true; }
bool entity_t::edit_val_changed(const char*, const char*) { return false; }
bool entity_t::edit_check_me(char*, size_t) const { return false; }

bool entity_t::is_group() const { return false; }
ui_view_t* entity_t::as_view() { return nullptr; }
bool entity_t::public_component(c_item_t*) { return true; }

entity_t* entity_t::child_at(int i) const {
  return i >= 0 && i < static_cast<int>(children_.size()) ? children_[static_cast<size_t>(i)] : nullptr;
}

namespace {

// Makes a va_list out of plain arguments, so that vlog can log a line with a format of its own.
void log_line(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vx_logv(level, fmt, ap);
  va_end(ap);
}

}  // namespace

void entity_t::vlog(int level, const char* fmt, va_list ap) const {
  char text[1024];
  v_vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  // A colour marker stays in front, where the log looks for it.
  const bool marker = text[0] == '\\' && text[1] >= 'a' && text[1] <= 'z';
  // For an entity named bob, the text \ahello is logged as \a[bob] hello: %.2s takes the two
  // marker characters and text + 2 skips them. The text is passed as an argument, so a percent
  // sign in it is not read as a format again.
  if (marker)
    log_line(level, "%.2s[%s] %s", text, get_name(), text + 2);
  else
    log_line(level, "[%s] %s", get_name(), text);
}

void entity_t::vmessage(const char* fmt, va_list ap) const { vlog(VX_LOG_MESSAGE, fmt, ap); }
void entity_t::vwarning(const char* fmt, va_list ap) const { vlog(VX_LOG_WARNING, fmt, ap); }
void entity_t::verror(const char* fmt, va_list ap) const { vlog(VX_LOG_ERROR, fmt, ap); }
void entity_t::vverbose(const char* fmt, va_list ap) const { vlog(VX_LOG_VERBOSE, fmt, ap); }

#define VX_ENT_CHANNEL(name, impl)                  \
  void entity_t::name(const char* fmt, ...) const { \
    va_list ap;                                     \
    va_start(ap, fmt);                              \
    impl(fmt, ap);                                  \
    va_end(ap);                                     \
  }
VX_ENT_CHANNEL(message, vmessage)
VX_ENT_CHANNEL(warning, vwarning)
VX_ENT_CHANNEL(error, verror)
VX_ENT_CHANNEL(verbose, vverbose)
#undef VX_ENT_CHANNEL

void entity_access::link(entity_t* parent, entity_t* child) {
  // A child keeps its first parent, and a second link is ignored. The items are linked in the same
  // step so that their tree follows the entities' tree.
  if (!parent || !child || child->parent_) return;
  child->parent_ = parent;
  parent->children_.push_back(child);
  ci_add_child(parent->item_, child->item_);
}

// ---- blocks ----

c_item_t* eblock_t::item() const { return root() ? root()->get_item() : nullptr; }

entity_t* eblock_t::entity(int record) const {
  return record >= 0 && record < count() ? entities_[static_cast<size_t>(record)] : nullptr;
}

// Entity 0 carries the id itself and the others point to it: with three entities and id 7, the
// first gets ebid 7 and the other two get owner_ebid 7.
void eblock_t::set_id(int16_t id) {
  id_ = id;
  for (size_t i = 0; i < entities_.size(); ++i) {
    if (i == 0)
      entities_[i]->ebid = id;
    else
      entities_[i]->owner_ebid = id;
  }
}

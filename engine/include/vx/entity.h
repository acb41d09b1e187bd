// Entities: the engine's objects that scripts create by type name and entity
// processes run. A class is known by its record (entity_reg_t), registered
// once; an entity publishes its fields through field records (vx/evalue.h),
// runs its init and destroy codes by phase, and is reached from elsewhere
// through its item (a c_item_t whose data is the entity while it lives).
//
// Entities made from a script form a block (eblock_t): the script's root
// object and its children, depth first. An entity process clones blocks from
// scripts, initialises them, runs their handlers each frame and destroys them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/api_types.h"
#include "vx/evalue.h"
#include "vx/mem.h"
#include "vx/process.h"

#pragma GCC visibility push(default)

class entity_t;
class ui_view_t;
class entity_proc_t;
class eblock_t;
struct entity_access;  // the engine's side of entities
struct mbio_t;         // a network message reader or writer
struct pin_def_t;      // a class's pin table

#define VX_ENT_PRINTF(a, b) __attribute__((format(printf, a, b)))

// Init or destroy codes of a class, chained to its base class's list. Every
// entity of a block gets every code of its whole chain, each code once.
struct level_list_t {
  const level_list_t* base;
  int count;
  const int* codes;
};

// ---- class records ----

// Constructs the class at memory (placed; the caller owns it) or, with null,
// in memory of its own (allocated). Null when it cannot.
using entity_create_fn = entity_t* (*)(void* memory);
// Destroys an object made by the record's create; placed: do not free.
using entity_destroy_fn = void (*)(entity_t* obj, bool placed);

// A class the engine creates by type name. The engine creates through the
// second triple; the first, filled by a few world classes, repeats it.
struct entity_reg_t {
  const char* type_name;
  uint32_t flags;  // ENT_REG_*
  size_t size1;
  entity_create_fn create1;
  entity_destroy_fn destroy1;
  size_t size2;
  entity_create_fn create2;
  entity_destroy_fn destroy2;
};

// Keeps the record (not a copy) for the life of the program or until
// unregistered. A second record of a known name is refused with a log line.
bool entity_register(const entity_reg_t* rec);
bool entity_unregister(const entity_reg_t* rec);
const entity_reg_t* entity_find_class(const char* type_name);
// The records in registration order.
int entity_class_count();
const entity_reg_t* entity_class_at(int index);

// An entity of a registered type: allocated when memory is null, otherwise
// placed at memory, which must hold the record's size. Its name is its
// default name and it has an item of its own. Null (logged) for an unknown
// type, too small a memory, or a failed create.
entity_t* entity_create(const char* type_name, void* memory = nullptr, size_t size = 0);
// Ends an entity made by entity_create (outside any block): its fields'
// storage, its item's data, then its class's destroy.
void entity_delete(entity_t* e);

// The entity an item shows, or null (not an entity's item, or it has ended).
// The caller pins the item around the use, as with any item.
entity_t* entity_of_item(c_item_t* item);

// ---- the editor's drawing of an entity ----

struct edit_prim_t {
  int kind;   // 1: count separate lines from 2 * count points; 2: a strip through count points
  int first;  // first point
  int count;
  uint32_t color;
};

struct edit_draw_t {
  float (*points)[3];
  int max_points;
  int point_count;
  edit_prim_t* prims;
  int max_prims;
  int prim_count;
};

// ---- the base classes ----

class entity_base_t {
 public:
  entity_base_t();
  entity_base_t(const entity_base_t&) = delete;
  entity_base_t& operator=(const entity_base_t&) = delete;

  // The class's last field record; the chain ends with evd_name.
  virtual const evalue_def_t* get_evalue_root() const;
  virtual ~entity_base_t();
  // The registered type name, "" for an entity made without a record.
  virtual const char* get_type() const;
  virtual const char* get_default_name() const;

  // The name, or the default name while none is set.
  const char* get_name() const;
  // False (name unchanged) for a name that does not fit.
  bool set_name(const char* name);
  const entity_reg_t* get_class() const { return class_rec_; }

  // Fields by name as text, through the class's field records.
  bool set_field(const char* name, const char* text, int index = -1);
  bool get_field(const char* name, std::string& out, int index = -1) const;
  bool insert_field(const char* name, int index = -1);
  bool remove_field(const char* name, int index);
  const evalue_def_t* find_field(const char* name) const;

  // Frees what the field editors allocated (array storage); the engine runs
  // it before an entity's destroy, and the destructor once more.
  void release_fields();

  // "name": string of 64 bytes.
  static const evalue_def_t evd_name;

 protected:
  // The class's root, remembered for release_fields; for edits outside set_field.
  const evalue_def_t* edit_root();
  char name_[64] = {};

 private:
  friend struct entity_access;
  const evalue_def_t* fields_ = nullptr;  // the root last used, for release_fields
  const entity_reg_t* class_rec_ = nullptr;
  bool placed_ = false;
};

class entity_t : public entity_base_t {
 public:
  entity_t();
  ~entity_t() override;

  const evalue_def_t* get_evalue_root() const override;

  // Runs once per code of the init-list chain, codes ascending. Non-zero:
  // the entity cannot start, the block's init stops there.
  virtual int init(int code);
  virtual const level_list_t* get_init_list() const;
  // Once per frame of its process while awake.
  virtual void handler();
  // Once per code of the destroy-list chain, ascending, before destruction.
  virtual void destroy(int code);
  virtual void precache();
  virtual void pre_draw();
  virtual void draw();
  virtual bool use(entity_t* user);
  // A write of the named pin of get_pin_root (vx/pin.h).
  virtual bool pin_io(const char* pin, const char* value);
  virtual bool net_send(mbio_t* out);
  virtual bool net_receive(mbio_t* in);
  // The published fields in chain order; restore is all or nothing.
  virtual bool store_state(evalue_stream_t* out) const;
  virtual bool restore_state(evalue_stream_t* in);
  // The engine moved the object by delta bytes (it never does: no-op).
  virtual void mem_move(ptrdiff_t delta);
  virtual const level_list_t* get_destroy_list() const;
  // The published fields of an entity of the same type.
  virtual bool copy_from(const entity_t* other);
  virtual const pin_def_t* get_pin_root() const;
  // Last call before the destroy function.
  virtual void pre_destructor();

  // The editor: wire drawing (returns the primitives added), the box the
  // entity covers, a field's value on placement (0: set), whether a field
  // may be edited now, a field edit (true: other fields changed too), and a
  // check of the values (true: a problem, described in text).
  virtual int edit_draw(edit_draw_t* out);
  virtual bool edit_get_range(float lower[3], float upper[3]) const;
  virtual int edit_set_initial(const evalue_def_t* field);
  virtual bool edit_evalue_valid(const evalue_def_t* field) const;
  virtual bool edit_val_changed(const char* field, const char* value);
  virtual bool edit_check_me(char* text, size_t size) const;

  // Views: a group answers true, and a search by element id walks into it;
  // it also decides which items found below it such a search may report.
  virtual bool is_group() const;
  virtual bool public_component(c_item_t* item);
  // The entity as a view, or null: the tree walks of every frame ask this
  // instead of a cast across the libraries' type records.
  virtual ui_view_t* as_view();

  // Log channels: lines begin with "[name] ".
  virtual void vmessage(const char* fmt, va_list ap) const;
  virtual void vwarning(const char* fmt, va_list ap) const;
  virtual void verror(const char* fmt, va_list ap) const;
  virtual void vverbose(const char* fmt, va_list ap) const;
  void message(const char* fmt, ...) const VX_ENT_PRINTF(2, 3);
  void warning(const char* fmt, ...) const VX_ENT_PRINTF(2, 3);
  void error(const char* fmt, ...) const VX_ENT_PRINTF(2, 3);
  void verbose(const char* fmt, ...) const VX_ENT_PRINTF(2, 3);

  c_item_t* get_item() const { return item_; }
  entity_proc_t* get_process() const { return proc_; }
  eblock_t* get_block() const { return block_; }
  entity_t* get_parent() const { return parent_; }
  int child_count() const { return static_cast<int>(children_.size()); }
  entity_t* child_at(int i) const;
  // The element id scripts give ("id").
  int get_rid() const { return rid_; }
  bool is_sleeping() const { return sleeping_; }

  // Engine words the game sets; their meaning is the engine's.
  uint32_t flags = 0;      // ENT_F_*
  uint8_t draw_flags = 0;  // ENT_DRAW, ENT_PRE_DRAW
  int32_t words[3] = {};
  // The block's id and, for the entities below its root, their owner's.
  int16_t ebid = -1;
  int16_t owner_ebid = -1;

  // "id": int, 0.
  static const evalue_def_t evd_rid;
  // No codes: a class names its own.
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  int32_t rid_ = 0;

 private:
  friend struct entity_access;
  void vlog(int level, const char* fmt, va_list ap) const;
  c_item_t* item_ = nullptr;
  entity_proc_t* proc_ = nullptr;
  eblock_t* block_ = nullptr;
  entity_t* parent_ = nullptr;
  std::vector<entity_t*> children_;
  bool sleeping_ = false;
  bool inserted_ = false;
};

// ---- blocks and processes ----

// The entities of one script: records in script order (depth first), the
// root first.
class eblock_t {
 public:
  entity_t* root() const { return entities_.empty() ? nullptr : entities_[0]; }
  // The root's item.
  c_item_t* item() const;
  int count() const { return static_cast<int>(entities_.size()); }
  entity_t* entity(int record) const;
  entity_proc_t* process() const { return proc_; }
  const char* script_name() const { return script_.c_str(); }
  // Every init code ran without a failure.
  bool is_initialised() const { return state_ == state_t::live; }
  int16_t get_id() const { return id_; }
  // Stores the id in the root's ebid and the others' owner_ebid.
  void set_id(int16_t id);

 private:
  friend class entity_proc_t;
  friend struct entity_access;
  enum class state_t : uint8_t { cloned, failed, live, dying };
  entity_proc_t* proc_ = nullptr;
  std::string script_;
  std::vector<entity_t*> entities_;
  int16_t id_ = -1;
  state_t state_ = state_t::cloned;
  bool init_ran_ = false;  // some entity got an init call
};

class entity_proc_t : public vprocess_t {
 public:
  explicit entity_proc_t(int order = 0);
  // Destroys the blocks still held (destroy codes run in the base class's
  // context: derived processes end theirs first with destroy_all_eblocks).
  ~entity_proc_t() override;

  // Every inserted, awake entity's handler, in insertion order.
  void handler() override;

  // The engine's list of running entities, by item.
  virtual void entity_insert(c_item_t* item);
  virtual void entity_remove(c_item_t* item);
  virtual void entity_sleep(c_item_t* item);
  virtual void entity_wakeup(c_item_t* item);
  // Ends the block that holds the entity.
  virtual void entity_destroy(c_item_t* item);

  // A new block from a script item (".esc"), not yet initialised; null
  // (logged with the script and the entity) when the script is unreadable,
  // names an unknown type or field, gives a value of the wrong type, or
  // includes itself. flags: none defined, pass 0.
  eblock_t* clone_eblock(c_item_t* script, int flags);
  // Runs the init codes (Algorithms in engine/ent/esc_format.md), then
  // inserts every entity. False when an init failed: the block stays, not
  // running, until destroy_eblock or the end of the process.
  bool init_eblock(eblock_t* block);
  // Removes, runs the destroy codes, destroys. Inside this process's handler
  // the work waits for the end of the handler loop.
  void destroy_eblock(eblock_t* block);
  void destroy_all_eblocks();

  int eblock_count() const { return static_cast<int>(blocks_.size()); }
  eblock_t* eblock_at(int i) const;
  int running_count() const;
  // Nodes of three pointers for the lists of derived processes.
  bmem_manager_t* get_node_allocator() { return &nodes_; }
  // Seconds of the process's last frame.
  float get_frame_time() const { return timer.delta; }

 private:
  void finish_destroy(eblock_t* block);
  void run_destroy(eblock_t* block);
  std::vector<eblock_t*> blocks_;
  std::vector<entity_t*> running_;
  std::vector<eblock_t*> pending_;
  bmem_manager_t nodes_;
  int handler_depth_ = 0;
};

// Tests: forgets every registered class.
extern "C" void vx_entity_classes_reset(void);
// Live entities that have an item (made by entity_create or in a block).
extern "C" int vx_entity_live_count(void);

#pragma GCC visibility pop

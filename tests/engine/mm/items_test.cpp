// Items and the resource manager.
#include <cstring>
#include <string>

#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"
#include "vx/item.h"
#include "vx/mem.h"

namespace {

// A type that counts its calls and loads a fixed text.
struct counted_t {
  int loads = 0, frees = 0, destroys = 0, hw_frees = 0;
  // Makes counted_load fail before it allocates; the attempt is still counted in loads.
  bool fail = false;
};
// The counters are global because the ops table holds plain function pointers; SetUp sets them
// back, so a test sees only its own calls.
counted_t calls;

void* counted_load(c_item_t* item) {
  ++calls.loads;
  if (calls.fail) return nullptr;
  // Eight bytes hold the seven letters and the ending zero, so tests can read the data as a
  // string.
  auto* p = static_cast<char*>(ci_alloc_mem_fix(item, 8));
  if (!p) return nullptr;
  std::memcpy(p, "counted", 8);
  item->flags |= CI_F_LOADED;
  // ci_alloc_mem_fix leaves the item pinned, and the loader gives that pin back here. Without this
  // the count would stay one too high after the caller's own unpin, and the data could not be
  // evicted.
  vx_ci_unpin(item);
  return p;
}
void counted_free(c_item_t* item) {
  ++calls.frees;
  citem_gen_mem_free(item);
}
void counted_destroy(c_item_t*) { ++calls.destroys; }
void counted_hw_free(c_item_t* item) {
  ++calls.hw_frees;
  citem_gen_hw_free(item);
}

c_item_ops counted_ops = {
    counted_load, nullptr, counted_free, nullptr, counted_hw_free, nullptr, counted_destroy, CI_NO_HWTYPE, 7, 0, false};
// Tests use this type and the next only to tell item types apart, by comparing ops pointers or
// sweeping by type; no test pins an item of either.
c_item_ops zba_ops = {counted_load, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CI_NO_HWTYPE, 10, 0, false};
c_item_ops tst_ops = {counted_load, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CI_NO_HWTYPE, 11, 0, false};

// A loader as the module registers them: exactly ".zba", case-sensitive.
c_item_t* zba_create(void*, mm_manager_t* manager, const char* name) {
  // The last dot decides, so ".zbax" does not match. Returning null declines the name, and the
  // item then gets the type its name otherwise leads to.
  const char* dot = std::strrchr(name, '.');
  if (!dot || std::strcmp(dot, ".zba") != 0) return nullptr;
  c_item_t* item = mm_sys_get_new_item(&zba_ops);
  item->flags |= CI_F_NO_MLRU;
  item->manager = manager;
  ci_set_name(item, name);
  return item;
}

// The context pointer is stored untouched, which lets a test check that mm_map_fld hands it
// through.
c_item_t* counted_create(void* context, mm_manager_t*, const char* name) {
  c_item_t* item = mm_sys_get_new_item(&counted_ops);
  item->context = context;
  ci_set_name(item, name);
  return item;
}

class mm_test : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = counted_t{};
    tree.mount();
  }
  void TearDown() override {
    // The check comes before the reset, which would otherwise clear away the links that a test may
    // have damaged.
    EXPECT_TRUE(mm_integrity());
    vx_mm_reset();
    // Two tests lower the budget; putting back 256 MB keeps the next test from running short of
    // memory.
    vx_mm_set_budget(size_t(256) << 20);
    temp_tree_t::unmount();
  }
  temp_tree_t tree;
};

TEST_F(mm_test, a_loader_is_chosen_by_the_name) {
  ASSERT_NE(mm_register_loader(0, zba_create, nullptr), nullptr);
  ASSERT_TRUE(vx_mm_register_type(".tst", &tst_ops));
  c_item_ops* def_ops = vx_mm_type_for_name("/x.def");
  // The loader wants its suffix in exact case, so .ZBA falls to the raw type, while the .def type
  // takes capitals too. In /maps/usa.d/noext the dot belongs to a folder and selects no type.
  struct {
    const char* name;
    c_item_ops* ops;
  } cases[] = {
      {"/ai/driver.zba", &zba_ops},
      {"/ai/driver.ZBA", vx_mm_raw_ops()},
      {"/ai/driver.zbax", vx_mm_raw_ops()},
      {"/defs/economy.def", def_ops},
      {"/defs/ECONOMY.DEF", def_ops},
      {"/x/a.tst", &tst_ops},
      {"/maps/usa/mesh.dat", vx_mm_raw_ops()},
      {"/maps/usa.d/noext", vx_mm_raw_ops()},
  };
  EXPECT_NE(def_ops, vx_mm_raw_ops());
  for (auto& c : cases) {
    c_item_t* item = mm_precache(c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->ops, c.ops) << c.name;
    EXPECT_STREQ(ci_get_name(item), c.name);
    EXPECT_EQ(item->refs, 1);
    // The second precache runs inside this expectation and adds a reference, which is why the
    // count below is 2 and two decrements follow.
    EXPECT_EQ(item->manager, mm_precache(c.name)->manager);
    EXPECT_EQ(item->refs, 2) << "a second precache finds the same item";
    ci_dec_refs(item);
    ci_dec_refs(item);
  }
  EXPECT_EQ(vx_mm_item_count(), 0);
}

TEST_F(mm_test, lookups_references_and_anonymous_items) {
  c_item_t* anon = mm_sys_get_new_anitem(&counted_ops);
  ci_set_name(anon, "/procedural/pixels");
  // An anonymous item keeps its name for display, but a lookup by that name does not find it.
  EXPECT_EQ(mm_get_resource("/procedural/pixels"), nullptr);
  EXPECT_STREQ(ci_get_name(anon), "/procedural/pixels");
  c_item_t* named = mm_sys_get_new_item(nullptr);
  EXPECT_EQ(named->ops, vx_mm_raw_ops());
  ci_set_name(named, "/procedural/reflection.tobj");
  EXPECT_EQ(mm_get_resource("/procedural/reflection.tobj"), named);
  // mm_get_resource adds no reference: the 1 comes from creation. mm_precache does add one, so the
  // same item then has 2.
  EXPECT_EQ(named->refs, 1);
  EXPECT_EQ(mm_precache("/procedural/reflection.tobj"), named);
  EXPECT_EQ(named->refs, 2);
  // This takes the item out of the lookup only; it lives on with both its references, which are
  // dropped below.
  ci_precache_remove(named);
  EXPECT_EQ(mm_get_resource("/procedural/reflection.tobj"), nullptr);
  EXPECT_EQ(mm_precache(""), nullptr);
  EXPECT_EQ(mm_precache(nullptr), nullptr);
  ci_dec_refs(named);
  ci_dec_refs(named);
  ci_dec_refs(anon);
  log_capture_t log;
  c_item_t* once = mm_sys_get_new_item(nullptr);
  ci_dec_refs(once);
  EXPECT_EQ(vx_mm_item_count(), 0);
  // A "get" with a create callback hands out no reference; a sweep takes the item.
  int destroyed = calls.destroys;
  c_item_t* kept = mm_get_resource_fld("/maps/usa/vtree.bsp", counted_create, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->refs, 0);
  EXPECT_EQ(mm_get_resource_fld("/maps/usa/vtree.bsp", counted_create, nullptr), kept);
  mm_remove_unreferenced();
  EXPECT_EQ(vx_mm_item_count(), 0);
  EXPECT_EQ(calls.destroys, destroyed + 1);
}

TEST_F(mm_test, the_last_reference_releases_through_the_ops) {
  c_item_t* item = mm_precache_fld("/a.cnt", counted_create, nullptr);
  // With a second reference, the decrement after the unpin is not the last one, and neither free
  // nor destroy may run.
  ci_inc_refs(item);
  ASSERT_NE(vx_ci_pin(item), nullptr);
  vx_ci_unpin(item);
  ci_dec_refs(item);
  EXPECT_EQ(calls.frees + calls.destroys, 0);
  // Pinned at its last reference: the release waits for the last unpin.
  ASSERT_NE(vx_ci_pin(item), nullptr);
  ci_dec_refs(item);
  EXPECT_EQ(calls.destroys, 0);
  EXPECT_EQ(vx_mm_item_count(), 1);
  vx_ci_unpin(item);
  EXPECT_EQ(calls.frees, 1);
  EXPECT_EQ(calls.destroys, 1);
  EXPECT_EQ(vx_mm_item_count(), 0);
  EXPECT_EQ(vx_mm_used_bytes(), 0u);
  log_capture_t log;
  c_item_t* other = mm_precache_fld("/b.cnt", counted_create, nullptr);
  ci_dec_refs(other);
  // This item was never loaded, yet its last reference still has to run destroy, and without a log
  // line.
  EXPECT_EQ(calls.destroys, 2);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(mm_test, pins_nest_and_a_failed_load_changes_no_count) {
  int users = 0;
  c_item_t* item = mm_precache_fld("/a.cnt", counted_create, nullptr);
  // The item reports its pins to a counter owned by the caller; two pins raise it to 2, and each
  // unpin lowers it.
  item->users = &users;
  void* a = vx_ci_pin(item);
  void* b = vx_ci_pin(item);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(calls.loads, 1);
  EXPECT_EQ(item->locks, 2);
  EXPECT_EQ(users, 2);
  vx_ci_unpin(item);
  EXPECT_EQ(item->locks, 1);
  // Still pinned: a sweep leaves the data alone.
  mm_mem_free_unreferenced();
  EXPECT_STREQ(static_cast<const char*>(item->data), "counted");
  vx_ci_unpin(item);
  EXPECT_EQ(item->locks, 0);
  EXPECT_EQ(users, 0);
  // The last unpin puts the data in the memory list, from which a sweep or a shortage may take it.
  EXPECT_EQ(item->lru, CI_LRU_MEM);
  // Unpinned data goes; the next pin loads it again.
  mm_mem_free_unreferenced();
  EXPECT_FALSE(item->flags & CI_F_RESIDENT);
  EXPECT_EQ(item->lru, CI_LRU_NONE);
  // A failed pin must leave locks and the user counter as they were, so a caller that gets null
  // has nothing to unpin.
  calls.fail = true;
  EXPECT_EQ(vx_ci_pin(item), nullptr);
  EXPECT_EQ(item->locks, 0);
  EXPECT_EQ(users, 0);
  calls.fail = false;
  EXPECT_NE(vx_ci_pin(item), nullptr);
  // The three loads are the first pin, the failed attempt and this one, since counted_load counts
  // before it fails.
  EXPECT_EQ(calls.loads, 3);
  vx_ci_unpin(item);
  log_capture_t log;
  // An unpin too many is logged and the count stays at 0; a negative count would spoil the next
  // pin.
  vx_ci_unpin(item);
  EXPECT_TRUE(log.contains("[mm] '/a.cnt': unpinned without a pin"));
  EXPECT_EQ(item->locks, 0);
  ci_dec_refs(item);
}

TEST_F(mm_test, a_kept_lru_item_moves_to_the_front_once_per_stamp) {
  c_item_t* a = mm_precache_fld("/a.cnt", counted_create, nullptr);
  c_item_t* b = mm_precache_fld("/b.cnt", counted_create, nullptr);
  // The flag is set before the first pin, because it changes how pins and unpins treat the list.
  a->flags |= CI_F_LRU_KEPT;
  ASSERT_NE(vx_ci_pin(a), nullptr);
  ASSERT_NE(vx_ci_pin(b), nullptr);
  vx_ci_unpin(b);
  vx_ci_unpin(a);
  // A kept item joins the list through its pins, not its unpins.
  EXPECT_EQ(vx_mm_mlru_count(), 1);
  // A new stamp on the types leaves the item's own stamp behind; the next pin copies it and puts
  // the item in the list, raising the count from 1 to 2.
  vx_mm_next_stamp();
  EXPECT_NE(a->stamp, a->ops->stamp);
  ASSERT_NE(vx_ci_pin(a), nullptr);
  EXPECT_EQ(a->stamp, a->ops->stamp);
  EXPECT_EQ(vx_mm_mlru_count(), 2);
  ASSERT_NE(vx_ci_pin(b), nullptr);
  vx_ci_unpin(b);
  EXPECT_EQ(vx_mm_mlru_count(), 2) << "an unkept item stays where it is";
  // Evicting with a budget for one block: the cold one goes, the pinned one stays.
  vx_mm_set_budget(vx_mm_used_bytes());
  void* block = mm_alloc_mem(8);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(b->flags & CI_F_RESIDENT);
  EXPECT_TRUE(a->flags & CI_F_RESIDENT);
  // Only a is left in memory, and it is pinned, so nothing can be evicted to make room for 64
  // bytes.
  EXPECT_EQ(mm_alloc_mem(64), nullptr);
  mm_free_mem(block);
  vx_ci_unpin(a);
  ci_dec_refs(a);
  ci_dec_refs(b);
}

// A peek stands for a pin and its unpin: the same data and the same memory
// order afterwards; an item out of memory is not loaded by it.
TEST_F(mm_test, a_peek_leaves_an_item_as_a_pin_and_its_unpin_do) {
  struct case_t {
    const char* name;
    // kept is set before the first pin and unkept clears it afterwards, which leaves an item
    // without the flag that is in no list yet. held adds a pin that lasts through the comparison.
    bool kept, new_stamp, resident, held, unkept;
  } cases[] = {
      {"in the list", false, false, true, false, false},
      {"held by another pin", false, true, true, true, false},
      {"kept, a new stamp", true, true, true, false, false},
      {"kept, same stamp", true, false, true, false, false},
      {"kept and held, a new stamp", true, true, true, true, false},
      {"kept no longer, in no list", true, false, true, false, true},
      {"not in memory", false, false, false, false, false},
  };
  int n = 0;
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // p and q are twins: p gets the pin and unpin, q the peek. The counter goes up only in the
    // second name, so both carry the same number and each case has fresh names.
    const std::string pn = "/p" + std::to_string(n) + ".cnt", qn = "/q" + std::to_string(n++) + ".cnt";
    c_item_t* p = mm_precache_fld(pn.c_str(), counted_create, nullptr);
    c_item_t* q = mm_precache_fld(qn.c_str(), counted_create, nullptr);
    for (c_item_t* it : {p, q}) {
      if (c.kept) it->flags |= CI_F_LRU_KEPT;
      ASSERT_NE(vx_ci_pin(it), nullptr);
      vx_ci_unpin(it);
      // The type's own free is called directly, which takes the data away while the item and its
      // reference remain.
      if (!c.resident) it->ops->mem_free(it);
      if (c.unkept) it->flags &= ~CI_F_LRU_KEPT;
      if (c.held) {
        ASSERT_NE(vx_ci_pin(it), nullptr);
      }
    }
    // The stamp moves on after the setup, so both twins lag behind it by the same step.
    if (c.new_stamp) vx_mm_next_stamp();
    const int loads = calls.loads;
    const int listed = vx_mm_mlru_count();
    void* peeked = vx_ci_peek(q);
    const int after_peek = vx_mm_mlru_count();
    if (!c.resident) {
      EXPECT_EQ(peeked, nullptr);
      EXPECT_EQ(calls.loads, loads) << "a peek loads nothing";
      EXPECT_EQ(after_peek, listed);
    } else {
      void* pinned = vx_ci_pin(p);
      vx_ci_unpin(p);
      // The left side is what the pin and unpin of p added to the list, the right side what the
      // peek of q added. For a kept item with a new stamp both are 1.
      EXPECT_EQ(vx_mm_mlru_count() - after_peek, after_peek - listed) << "both join the list, or neither";
      EXPECT_STREQ(static_cast<const char*>(peeked), static_cast<const char*>(pinned));
      EXPECT_EQ(q->stamp, p->stamp);
      EXPECT_EQ(q->lru, p->lru);
      EXPECT_EQ(q->locks, p->locks);
    }
    // The setup's extra pins go first, so that the last references below release the items at
    // once.
    if (c.held)
      for (c_item_t* it : {p, q}) vx_ci_unpin(it);
    ci_dec_refs(p);
    ci_dec_refs(q);
  }
}

TEST_F(mm_test, an_alias_shows_its_targets_data) {
  temp_tree_t::put(tree.base(), "materials/reflections/generic.tobj", "generic");
  temp_tree_t::put(tree.base(), "materials/reflections/city.tobj", "city");
  c_item_t* generic = mm_precache("/materials/reflections/generic.tobj");
  c_item_t* city = mm_precache("/materials/reflections/city.tobj");
  c_item_t* refl = mm_sys_get_new_item(nullptr);
  refl->flags |= 0x2212;
  ci_set_name(refl, "/procedural/reflection.tobj");
  ci_set_alias(refl, generic);
  // An alias takes a reference on its target; pinning the alias then pins the target as well.
  EXPECT_EQ(generic->refs, 2);
  EXPECT_STREQ(static_cast<const char*>(vx_ci_pin(refl)), "generic");
  EXPECT_EQ(generic->locks, 1);
  // Re-aliased while pinned: the pin goes on with the new target at once.
  ci_set_alias(refl, city);
  EXPECT_STREQ(static_cast<const char*>(refl->data), "city");
  // The old target loses both the pin and the reference that the alias held, so neither is leaked
  // by the change.
  EXPECT_EQ(generic->locks, 0);
  EXPECT_EQ(generic->refs, 1);
  vx_ci_unpin(refl);
  EXPECT_EQ(city->locks, 1) << "the alias keeps its target pinned while it shows it";
  // An alias to itself, and one from city back to the item that already shows it, would each close
  // a loop, and both are refused.
  ci_set_alias(refl, refl);
  ci_set_alias(city, refl);
  EXPECT_EQ(city->alias, nullptr) << "no alias cycles";
  // Setting a null alias gives back the pin and the reference on city and returns the item to its
  // own type.
  ci_set_alias(refl, nullptr);
  EXPECT_EQ(city->locks, 0);
  EXPECT_EQ(city->refs, 1);
  EXPECT_FALSE(refl->flags & CI_F_ALIAS);
  EXPECT_EQ(refl->ops, vx_mm_raw_ops());
  // The alias's reference keeps its target alive.
  ci_set_alias(refl, city);
  ci_dec_refs(city);
  EXPECT_STREQ(static_cast<const char*>(vx_ci_pin(refl)), "city");
  vx_ci_unpin(refl);
  // The test's reference to city is gone, so the end of the alias also ends city, and the count
  // below can reach 0.
  ci_dec_refs(refl);
  ci_dec_refs(generic);
  EXPECT_EQ(vx_mm_item_count(), 0);
}

TEST_F(mm_test, mapping_needs_the_file) {
  temp_tree_t::put(tree.base(), "hw_caps.def", "def rec { filter_linear_1:\"1\" }");
  temp_tree_t::put(tree.base(), "broken.def", "def rec {");
  temp_tree_t::put(tree.base(), "maps/usa/mesh0001.gdt", "gdt");
  log_capture_t log;
  EXPECT_EQ(mm_map("/none.def", MM_MAP_LOAD), nullptr);
  EXPECT_EQ(mm_map_fld("/maps/usa/vtree.bsp", counted_create, nullptr), nullptr);
  // This file exists but its brace is not closed, so loading fails; the next check shows that no
  // item is left behind.
  EXPECT_EQ(mm_map("/broken.def", MM_MAP_LOAD), nullptr);
  EXPECT_EQ(vx_mm_item_count(), 0);
  c_item_t* caps = mm_map("/hw_caps.def", MM_MAP_LOAD);
  ASSERT_NE(caps, nullptr);
  EXPECT_TRUE(caps->flags & CI_F_RESIDENT);
  // Mapping again returns the same item with the new flags added and one more reference, hence the
  // two releases at the end.
  c_item_t* prog = mm_map("/hw_caps.def", MM_MAP_KEEP | MM_MAP_HW);
  EXPECT_EQ(prog, caps);
  EXPECT_EQ(caps->flags & (CI_F_KEEP | CI_F_HW), CI_F_KEEP | CI_F_HW);
  // Kept data survives the unreferenced sweep, not the "all" sweep.
  mm_mem_free_unreferenced();
  EXPECT_TRUE(caps->flags & CI_F_RESIDENT);
  mm_mem_free_all();
  EXPECT_FALSE(caps->flags & CI_F_RESIDENT);
  // Only the address of owner matters: it travels as the context and is compared below.
  int owner = 0;
  c_item_t* mesh = mm_map_fld("/maps/usa/mesh0001.gdt", counted_create, &owner);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->context, &owner);
  mm_release_item(mesh);
  mm_release_item(caps);
  mm_release_item(caps);
  EXPECT_EQ(vx_mm_item_count(), 0);
}

TEST_F(mm_test, sweeps_by_type_spare_what_cannot_load_again) {
  c_item_t* loaded = mm_precache_fld("/a.cnt", counted_create, nullptr);
  ASSERT_NE(vx_ci_pin(loaded), nullptr);
  vx_ci_unpin(loaded);
  c_item_t* made = mm_sys_get_new_anitem(&counted_ops);
  // The allocation leaves the item pinned, as in counted_load, so the unpin below is what makes it
  // a candidate for the sweep.
  ASSERT_NE(ci_alloc_mem_fix(made, 48), nullptr);
  made->flags |= 0x12;
  vx_ci_unpin(made);
  // A precache needs no file, unlike mm_map: nothing is written for this name, and the item is
  // never loaded.
  c_item_t* other = mm_precache("/b.raw");
  // A sweep for another type comes first, to show that the ops pointer limits what is dropped.
  mm_mem_free_unreferenced_ops(&tst_ops);
  EXPECT_TRUE(loaded->flags & CI_F_RESIDENT);
  mm_mem_free_unreferenced_ops(&counted_ops);
  EXPECT_FALSE(loaded->flags & CI_F_RESIDENT);
  EXPECT_TRUE(made->flags & CI_F_RESIDENT) << "data made in memory has no file to come back from";
  // The second argument holds the flags to set and the third those to clear; the request to clear
  // CI_F_ANON is ignored.
  mm_modify_flags_ops(&counted_ops, CI_F_CHANGED, CI_F_ANON);
  EXPECT_TRUE(made->flags & CI_F_ANON) << "the engine's own marks stay";
  EXPECT_TRUE(made->flags & CI_F_CHANGED);
  EXPECT_FALSE(other->flags & CI_F_CHANGED);
  ci_dec_refs(made);
  ci_dec_refs(loaded);
  ci_dec_refs(other);
  // The two are made and loaded; other is of the raw type and does not count here.
  EXPECT_EQ(calls.destroys, 2);
}

TEST_F(mm_test, parents_and_children) {
  c_item_t* group = mm_precache_fld("/lmap.grp", counted_create, nullptr);
  c_item_t* c1 = mm_sys_get_new_item(&counted_ops);
  c_item_t* c2 = mm_sys_get_new_item(&tst_ops);
  ci_add_child(group, c1);
  ci_add_child(group, c2);
  // group is already the parent of c1, so making it a child of c1 would close a loop, and the call
  // changes nothing.
  ci_add_child(c1, group);
  EXPECT_EQ(group->parent, nullptr) << "no cycles";
  EXPECT_EQ(ci_get_parent(c1), group);
  EXPECT_EQ(group->first_child, c1);
  EXPECT_EQ(c1->next_sibling, c2);
  // Only children of the given type are detached: c1 goes, and c2, of another type, moves up to
  // first child.
  mm_child_remove_ops(group, &counted_ops);
  EXPECT_EQ(ci_get_parent(c1), nullptr);
  EXPECT_EQ(group->first_child, c2);
  // A parent that goes leaves its children without one.
  ci_dec_refs(group);
  EXPECT_EQ(ci_get_parent(c2), nullptr);
  EXPECT_TRUE(mm_integrity());
  ci_dec_refs(c1);
  ci_dec_refs(c2);
}

TEST_F(mm_test, hardware_devices_types_and_their_lru) {
  int dev_a = 0, dev_b = 0;
  // The addresses of two ints stand for devices, since this test needs them only to be distinct.
  auto* da = reinterpret_cast<hw_device_t*>(&dev_a);
  auto* db = reinterpret_cast<hw_device_t*>(&dev_b);
  int sa = mm_register_hwdevice(da);
  int sb = mm_register_hwdevice(db);
  EXPECT_EQ(sa, 0);
  EXPECT_EQ(sb, 1);
  // Registering a device again returns the slot it already has, and hw_data is indexed by that
  // slot.
  EXPECT_EQ(mm_register_hwdevice(da), 0);
  EXPECT_EQ(mm_get_hwdevice(1), db);
  int tex = mm_register_hwtype("texture");
  EXPECT_EQ(mm_register_hwtype("texture"), tex);
  EXPECT_EQ(mm_get_hwtype("texture"), tex);
  EXPECT_EQ(mm_get_hwtype("program"), -1);

  c_item_t* t1 = mm_sys_get_new_item(&counted_ops);
  c_item_t* t2 = mm_sys_get_new_item(&counted_ops);
  int copy = 0;
  t1->hw_data[sa] = &copy;
  t2->hw_data[sb] = &copy;
  // t1 joins first and is therefore the coldest, so it is the first to lose its copy.
  ci_hwlru_add(t1);
  ci_hwlru_add(t2);
  EXPECT_EQ(mm_get_hwdevice_data(t1, sa), &copy);
  t2->locks = 1;
  // Only t2 has a copy on this device, and it is pinned, so there is nothing to free.
  EXPECT_FALSE(mm_hwlru_free_last(sb)) << "a pinned item keeps its copy";
  t2->locks = 0;
  // -1 stands for any device, so the order of the list alone decides; the third such call finds it
  // empty.
  EXPECT_TRUE(mm_hwlru_free_last(-1));
  EXPECT_EQ(calls.hw_frees, 1);
  EXPECT_EQ(t1->hw_data[sa], nullptr) << "the coldest copy went first";
  EXPECT_TRUE(mm_hwlru_free_last(-1));
  EXPECT_FALSE(mm_hwlru_free_last(-1));
  // The copy is put back by hand so that unregistering the device has a pointer to clear.
  t1->hw_data[sa] = &copy;
  mm_unregister_hwdevice(da);
  EXPECT_EQ(t1->hw_data[sa], nullptr);
  EXPECT_EQ(mm_get_hwdevice(sa), nullptr);
  mm_unregister_hwdevice(db);
  mm_unregister_hwtype(tex);
  EXPECT_EQ(mm_get_hwtype("texture"), -1);
  ci_dec_refs(t1);
  ci_dec_refs(t2);
}

TEST_F(mm_test, memory_pools_raise_the_budget) {
  vx_mm_set_budget(0);
  log_capture_t log;
  EXPECT_EQ(mm_alloc_mem(16), nullptr);
  static char pool[4096];
  // The pool adds its 4096 bytes to a budget of 0, so 1000 bytes fit; adding the same pool twice
  // is refused.
  ASSERT_TRUE(mm_add_mem_pool(pool, sizeof pool));
  EXPECT_FALSE(mm_add_mem_pool(pool, sizeof pool));
  void* p = mm_alloc_mem(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(vx_mm_used_bytes(), 1000u);
  // The block goes back before its pool is removed, after which the budget is 0 again and an
  // allocation fails.
  mm_free_mem(p);
  mm_remove_mem_pool(pool);
  EXPECT_EQ(mm_alloc_mem(16), nullptr);
  EXPECT_TRUE(log.contains("no item memory for 16 bytes"));
}

TEST_F(mm_test, generic_slots_fill_what_a_type_left_empty) {
  static c_item_ops ops = {};
  ci_makeup_ops(&ops);
  EXPECT_EQ(ops.mem_load, &citem_gen_mem_load);
  EXPECT_EQ(ops.mem_free, &citem_gen_mem_free);
  EXPECT_EQ(ops.mem_move, &citem_gen_mem_move);
  EXPECT_EQ(ops.hw_load, &citem_gen_hw_load);
  EXPECT_EQ(ops.hw_free, &citem_gen_hw_free);
  EXPECT_EQ(ops.destroy, &citem_gen_destroy);
  EXPECT_NE(ops.hw_update, nullptr);
  // The length is given because the data has a zero byte in the middle, where a plain C string
  // would end.
  temp_tree_t::put(tree.base(), "maps/usa/aabb.dat", std::string("\x01\x00\x02", 3));
  c_item_t* raw = mm_precache("/maps/usa/aabb.dat");
  auto* data = static_cast<const char*>(vx_ci_pin(raw));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(raw->size, 3u);
  EXPECT_EQ(data[2], '\x02');
  // A zero follows the data without counting in size, so text can be read as a string; the copy
  // below takes 4 bytes to include it.
  EXPECT_EQ(data[3], '\0');
  char moved[4];
  std::memcpy(moved, data, 4);
  void* block = raw->data;
  citem_gen_mem_move(raw, moved);
  EXPECT_EQ(raw->data, moved);
  // The first block goes back into the item before the unpin; otherwise the release would try to
  // free an array on the stack.
  raw->data = block;
  vx_ci_unpin(raw);
  ci_dec_refs(raw);
  // Removing a pool that was never added, and mm_free_mem of a foreign block, are harmless.
  mm_remove_mem_pool(nullptr);
  mm_free_mem(nullptr);
}

}  // namespace

/*
 * Spawns blocks of entities from small scripts and checks their fields and parents, the order of
 * their init, handler and destroy calls, and the messages for scripts that are refused. A script
 * is written to the test tree, clone() turns it into a block of the process, and init_eblock()
 * must succeed before its handlers run in a frame. The entities record their calls in a shared
 * trace that the tests compare with a list. After a block is destroyed or refused,
 * expect_nothing_left() checks for remains.
 */
#include <algorithm>

#include "ent_fixture.h"
#include "vx/api.h"
#include "vx/def.h"
#include "vx/esc.h"

namespace {

// A chain of three: the root, its child "arm" and a grandchild without a name. The key marks
// stands twice and fills two elements of one array field.
const char* const three = R"(def test.probe {
 name:"root"
 speed:2.5
 marks:4
 marks:5
 def test.leaf {
  name:"arm"
  id:100
  armed:true
  def test.probe { id:110 }
 }
}
)";

// Gives -1 for a line that never came, so comparing with an expected position fails then too.
int index_of(const std::vector<std::string>& t, const std::string& s) {
  auto it = std::find(t.begin(), t.end(), s);
  return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

class eblock_test : public ent_test {
 protected:
  void SetUp() override {
    ent_test::SetUp();
    proc = new entity_proc_t(0);
    proc->set_name("world");
    ASSERT_TRUE(process_add(proc, 0));
  }
  void TearDown() override {
    // Some tests leave their block alive, so the processes go first and take their blocks along
    // before the base fixture tears down.
    vx_processes_shutdown();
    ent_test::TearDown();
  }
  // A block from a script file; the script's item is dropped again at once.
  eblock_t* clone(const char* path) {
    c_item_t* item = mm_precache(path);
    eblock_t* b = proc->clone_eblock(item, 0);
    ci_dec_refs(item);
    return b;
  }
  entity_proc_t* proc = nullptr;
};

TEST_F(eblock_test, a_script_of_three_entities_spawns_with_fields_and_children) {
  script("scripts/three.esc", three);
  eblock_t* b = clone("/scripts/three.esc");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count(), 3);
  auto* root = static_cast<probe_t*>(b->root());
  entity_t* arm = b->entity(1);
  // Entities are numbered with a parent before its child: root 0, arm 1, and the grandchild 2.
  entity_t* tip = b->entity(2);
  EXPECT_STREQ(root->get_type(), "test.probe");
  EXPECT_STREQ(arm->get_type(), "test.leaf");
  EXPECT_STREQ(tip->get_name(), "probe");  // no name given: the default
  EXPECT_EQ(arm->get_parent(), root);
  EXPECT_EQ(tip->get_parent(), arm);
  EXPECT_EQ(root->child_count(), 1);
  // The resource items form the same tree as the entities, and the block's own item is that of its
  // root.
  EXPECT_EQ(b->item(), root->get_item());
  EXPECT_EQ(ci_get_parent(tip->get_item()), arm->get_item());
  struct read_t {
    entity_t* e;
    const char* field;
    int index;
    const char* value;
  } reads[] = {{root, "speed", -1, "2.5"}, {root, "marks", 0, "4"}, {root, "marks", 1, "5"}, {arm, "armed", -1, "true"},
               {arm, "id", -1, "100"},     {tip, "id", -1, "110"},  {tip, "speed", -1, "0"}};
  // Index -1 reads a plain field and 0 upwards the elements of an array. The grandchild's script
  // sets no speed, so it reads as 0.
  for (const read_t& r : reads) {
    std::string v;
    ASSERT_TRUE(r.e->get_field(r.field, v, r.index)) << r.field;
    EXPECT_EQ(v, r.value) << r.e->get_name() << "." << r.field;
  }
  EXPECT_EQ(proc->running_count(), 0);  // nothing runs before init
  proc->destroy_eblock(b);
  expect_nothing_left();
}

TEST_F(eblock_test, init_codes_run_phase_by_phase_and_every_minus_ten_comes_first) {
  script("scripts/three.esc", three);
  eblock_t* b = clone("/scripts/three.esc");
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(proc->init_eblock(b));
  // A phase is finished for the whole block before the next begins, and within it a parent comes
  // before its child. Only the leaf has a phase 10.
  const std::vector<std::string> want = {
      "init -10 root", "init -10 arm", "init -10 probe",  // every entity's first phase
      "init 0 root",   "init 0 arm",   "init 0 probe",    // the leaf's 0 comes once though two lists name it
      "init 10 arm",
  };
  EXPECT_EQ(trace(), want);
  EXPECT_TRUE(b->is_initialised());
  EXPECT_EQ(proc->running_count(), 3);
  proc->destroy_eblock(b);
}

TEST_F(eblock_test, handlers_run_while_awake_and_a_sleeping_process_runs_none) {
  script("scripts/three.esc", three);
  eblock_t* b = clone("/scripts/three.esc");
  ASSERT_TRUE(b && proc->init_eblock(b));
  trace().clear();
  ASSERT_TRUE(sys_frame());
  EXPECT_EQ(trace(), (std::vector<std::string>{"handler root", "handler arm", "handler probe"}));

  trace().clear();
  process_sleep(proc);
  sys_frame();
  EXPECT_TRUE(trace().empty());

  process_wakeup(proc);
  // Sleep of an entity does not pass to its children: arm is left out of the next frame while its
  // child still runs.
  proc->entity_sleep(b->entity(1)->get_item());
  sys_frame();
  EXPECT_EQ(trace(), (std::vector<std::string>{"handler root", "handler probe"}));
  proc->entity_wakeup(b->entity(1)->get_item());
}

TEST_F(eblock_test, destroy_runs_the_destroy_codes_children_first_and_leaves_nothing) {
  script("scripts/three.esc", three);
  eblock_t* b = clone("/scripts/three.esc");
  ASSERT_TRUE(b && proc->init_eblock(b));
  trace().clear();
  proc->destroy_eblock(b);
  // Phases go in rising order here as well, but within each one the child comes before its parent,
  // the reverse of init.
  const std::vector<std::string> want = {"destroy -1 probe", "destroy -1 arm", "destroy -1 root",
                                         "destroy 0 probe",  "destroy 0 arm",  "destroy 0 root"};
  EXPECT_EQ(trace(), want);
  EXPECT_EQ(proc->eblock_count(), 0);
  EXPECT_EQ(proc->running_count(), 0);
  expect_nothing_left();
}

TEST_F(eblock_test, an_entity_ending_its_own_block_in_its_handler_lives_to_the_end_of_the_loop) {
  script("scripts/one.esc", "def test.probe { name:\"short\" }\n");
  eblock_t* b = clone("/scripts/one.esc");
  ASSERT_TRUE(b && proc->init_eblock(b));
  // The root's handler ends the block it belongs to. No destroy call follows in the test, so the
  // block must be gone when the frame returns, and the entity must outlive its own handler call.
  static_cast<probe_t*>(b->root())->end_block_in_handler = true;
  trace().clear();
  sys_frame();
  EXPECT_EQ(trace(), (std::vector<std::string>{"handler short", "destroy -1 short", "destroy 0 short"}));
  EXPECT_EQ(proc->eblock_count(), 0);
  expect_nothing_left();
}

TEST_F(eblock_test, a_failed_init_stops_the_block_which_still_destroys_cleanly) {
  script("scripts/fail.esc", "def test.probe { name:\"a\" def test.probe { name:\"b\" fail_at:0 } }\n");
  eblock_t* b = clone("/scripts/fail.esc");
  ASSERT_NE(b, nullptr);
  log_capture_t log;
  EXPECT_FALSE(proc->init_eblock(b));
  EXPECT_TRUE(log.contains("/scripts/fail.esc: entity 'b' (test.probe) failed init 0 (1)"));
  // Three calls come before it: phase -10 of a and of b, then phase 0 of a. The failing call is
  // itself in the trace.
  EXPECT_EQ(index_of(trace(), "init 0 b"), 3);
  EXPECT_EQ(proc->running_count(), 0);
  // A block whose init failed cannot be tried again, but it still exists and must be destroyed by
  // the caller.
  EXPECT_FALSE(proc->init_eblock(b));
  proc->destroy_eblock(b);
  expect_nothing_left();
}

TEST_F(eblock_test, an_included_script_becomes_a_child) {
  script("scripts/inner.esc", "def test.leaf { name:\"inner\" }\n");
  script("scripts/outer.esc", "def test.probe { def include { file:\"/scripts/inner.esc\" } }\n");
  eblock_t* b = clone("/scripts/outer.esc");
  ASSERT_NE(b, nullptr);
  // The include object makes no entity of its own; the root of the included script takes its
  // place.
  ASSERT_EQ(b->count(), 2);
  EXPECT_STREQ(b->entity(1)->get_name(), "inner");
  EXPECT_EQ(b->entity(1)->get_parent(), b->root());
  proc->destroy_eblock(b);
  expect_nothing_left();
}

TEST_F(eblock_test, a_bad_script_is_refused_naming_the_script_and_the_entity) {
  struct case_t {
    const char* file;
    const char* text;
    const char* line;
  } cases[] = {
      {"scripts/type.esc", "def test.probe { name:\"a\" def test.nothing { name:\"ghost\" } }",
       "/scripts/type.esc: entity 'ghost' (test.nothing): unknown type 'test.nothing'"},
      {"scripts/field.esc", "def test.probe { def test.leaf { name:\"arm\" colour:1 } }",
       "/scripts/field.esc: entity 'arm' (test.leaf) has no field 'colour'"},
      {"scripts/value.esc", "def test.probe { name:\"a\" def test.probe { name:\"b\" speed:fast } }",
       "/scripts/value.esc: entity 'b' (test.probe): \"fast\" is not a value of field 'speed'"},
      {"scripts/array.esc", "def test.probe { name:\"a\" marks:1 marks:x }",
       "/scripts/array.esc: entity 'a' (test.probe): \"x\" is not a value of field 'marks'"},
      {"scripts/loop.esc", "def test.probe { name:\"a\" def include { file:\"/scripts/loop2.esc\" } }",
       "/scripts/loop2.esc: entity 'b' includes '/scripts/loop.esc' inside itself: a child loop"},
      {"scripts/roots.esc", "def test.probe { } def test.probe { }",
       "/scripts/roots.esc: a script holds one root object, not 2"},
      {"scripts/broken.esc", "def test.probe { name:\"a\" ", "/scripts/broken.esc"},
  };
  // Includes loop.esc, which includes this one, and so closes the circle. The message names this
  // script because the include that closes it stands here.
  script("scripts/loop2.esc", "def test.probe { name:\"b\" def include { file:\"/scripts/loop.esc\" } }");
  for (const case_t& c : cases) {
    script(c.file, c.text);
    log_capture_t log;
    EXPECT_EQ(clone((std::string("/") + c.file).c_str()), nullptr) << c.file;
    EXPECT_TRUE(log.contains(c.line)) << c.file << ": " << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_EQ(proc->eblock_count(), 0);
    // The entities made before the faulty one, such as "a" in the first case, must be gone as
    // well.
    expect_nothing_left();
  }
  EXPECT_EQ(proc->clone_eblock(nullptr, 0), nullptr);
}

TEST_F(eblock_test, spawns_that_fan_out_stop_at_their_caps) {
  // Twelve scripts, each including the next four times: 4^11 includes unless capped.
  for (int i = 0; i < 12; ++i) {
    std::string text = "def test.probe { ";
    // The last script, number 11, includes nothing and so ends the chain.
    for (int k = 0; i < 11 && k < 4; ++k) text += "def include { file:\"/scripts/fan" + std::to_string(i + 1) + ".esc\" } ";
    script("scripts/fan" + std::to_string(i) + ".esc", text + "}");
  }
  // Few includes, many entities each: 200 x 600 children.
  std::string wide = "def test.probe { ";
  for (int k = 0; k < 600; ++k) wide += "def test.leaf { } ";
  script("scripts/wide.esc", wide + "}");
  std::string many = "def test.probe { ";
  // Each include brings 601 entities, the root and its 600 leaves. With the outer root, 109 of
  // them make 65510, so the cap of 65536 falls among the leaves of the 110th, long before 1024
  // includes.
  for (int k = 0; k < 200; ++k) many += "def include { file:\"/scripts/wide.esc\" } ";
  script("scripts/many.esc", many + "}");
  // The first message is matched only up to "fan", so the test does not fix which of the twelve
  // scripts meets the cap.
  struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"/scripts/fan0.esc", "one spawn may include at most 1024 scripts: '/scripts/fan"},
      {"/scripts/many.esc", "/scripts/wide.esc: one spawn may create at most 65536 entities: a test.leaf refused"},
  };
  for (auto& c : cases) {
    log_capture_t log;
    EXPECT_EQ(clone(c.file), nullptr) << c.file;
    EXPECT_TRUE(log.contains(c.line)) << c.file << ": " << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_EQ(proc->eblock_count(), 0);
    expect_nothing_left();
  }
}

TEST_F(eblock_test, a_nested_object_named_like_a_compound_is_one_element_of_it) {
  // The form the UI's window scripts read: an object already parsed.
  const char text[] = "def test.probe { def rows { marks:1 tags:\"one\" } def rows { tags:\"two\" } }";
  def_pool_t pool;
  ASSERT_TRUE(pool.read_from(text, sizeof text - 1, "inline"));
  // Spawned without a process or block to own the entities, so the test has to release them itself
  // with esc_unspawn().
  esc_spawn_t s;
  ASSERT_TRUE(esc_spawn_object(pool.object_at(0), "inline", &s));
  ASSERT_EQ(s.entities.size(), 1u);
  // A parent of -1 marks the root.
  EXPECT_EQ(s.parents[0], -1);
  auto* p = static_cast<probe_t*>(s.entities[0]);
  // Each "rows" object adds one element to every member array, set or not. The second gives no
  // marks, so the count is still 2 and marks[1] is 0.
  ASSERT_EQ(p->mark_count, 2);
  ASSERT_EQ(p->tag_count, 2);
  EXPECT_EQ(p->marks[0], 1);
  EXPECT_EQ(p->marks[1], 0);
  EXPECT_EQ(p->tags[1], "two");
  esc_unspawn(&s);

  // The probe does have a field speed, but it is not a member of "rows", so it is refused inside
  // that object.
  const char bad[] = "def test.probe { name:\"p\" def rows { speed:1 } }";
  def_pool_t bad_pool;
  ASSERT_TRUE(bad_pool.read_from(bad, sizeof bad - 1, "inline"));
  log_capture_t log;
  // A failed spawn releases what it had made: no esc_unspawn() follows, yet nothing may be left.
  EXPECT_FALSE(esc_spawn_object(bad_pool.object_at(0), "inline", &s));
  EXPECT_TRUE(log.contains("inline: entity 'p' (test.probe): 'speed' is not a member of field 'rows'"));
  expect_nothing_left();
}

}  // namespace

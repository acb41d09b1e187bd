// The read of a collision space against ODE's own answer: after each change
// to the space or to the geom asked about, a fresh read calls back the same
// pairs in the same order as dSpaceCollide2, in both argument orders.
#include "game/space_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "base/ode_runtime.h"

namespace {

using pairs_t = std::vector<std::pair<dGeomID, dGeomID>>;

// Keeps the calls in the order made and each pair in the order given, so comparing two lists
// checks both orders at once.
void record(void* data, dGeomID a, dGeomID b) { static_cast<pairs_t*>(data)->push_back({a, b}); }

class space_index_test : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(hold.held());
    world = dWorldCreate();
    space = dHashSpaceCreate(nullptr);
    // With cleanup off the space does not own its geoms: TearDown destroys them from the list,
    // which also reaches one that a case took out.
    dSpaceSetCleanup(space, 0);
    // A flat trimesh, boxes in a row along x and a sphere, as a road space holds them.
    const float v[] = {-1000, 0, -1000, 1000, 0, -1000, -1000, 0, 1000, 1000, 0, 1000};
    const dTriIndex t[] = {0, 2, 1, 1, 2, 3};
    // ODE's trimesh data keeps pointers to these arrays rather than copies, so the values go into
    // members that outlive the geom.
    std::copy(v, v + 12, vertices);
    std::copy(t, t + 6, indices);
    data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, vertices, 3 * sizeof(float), 4, indices, 6, 3 * sizeof(dTriIndex));
    add(dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr));
    for (int i = 0; i < 6; ++i) {
      dGeomID b = dCreateBox(nullptr, 100, 100, 100);
      // Centres run from -300 to 300 in steps of 120. The probe spans x from -200 to 200, so the
      // two end boxes, with near faces at -250 and 250, start outside it.
      dGeomSetPosition(b, -300 + 120 * i, 50, 0);
      dGeomSetCategoryBits(b, 0x80);
      add(b);
    }
    dGeomID s = dCreateSphere(nullptr, 60);
    dGeomSetPosition(s, 0, 50, 150);
    add(s);
    probe = dCreateBox(nullptr, 400, 200, 400);
    dGeomSetPosition(probe, 0, 50, 0);
  }
  void TearDown() override {
    while (dSpaceGetNumGeoms(space) > 0) dSpaceRemove(space, dSpaceGetGeom(space, 0));
    for (dGeomID g : geoms) dGeomDestroy(g);
    dGeomDestroy(probe);
    dGeomTriMeshDataDestroy(data);
    dSpaceDestroy(space);
    dWorldDestroy(world);
  }
  void add(dGeomID g) {
    geoms.push_back(g);
    dSpaceAdd(space, g);
  }
  // The read's pairs and ODE's, with the space first and second.
  void expect_same(const char* what) {
    space_index_t index;
    ASSERT_TRUE(index.read(space)) << what;
    for (bool space_first : {true, false}) {
      pairs_t ours, odes;
      index.collide(&ours, probe, space_first, record);
      if (space_first)
        dSpaceCollide2(reinterpret_cast<dGeomID>(space), probe, &odes, record);
      else
        dSpaceCollide2(probe, reinterpret_cast<dGeomID>(space), &odes, record);
      EXPECT_EQ(ours, odes) << what << (space_first ? ", space first" : ", space second");
      // Two empty lists would compare equal and prove nothing.
      EXPECT_FALSE(odes.empty()) << what << ": the case meets something";
    }
  }
  ode_hold_t hold;
  dWorldID world = nullptr;
  dSpaceID space = nullptr;
  dTriMeshDataID data = nullptr;
  float vertices[12];
  dTriIndex indices[6];
  // Index 0 is the trimesh, 1 to 6 the boxes by rising x and 7 the sphere; the cases pick geoms by
  // these places.
  std::vector<dGeomID> geoms;
  dGeomID probe = nullptr;
};

// The changes pile up on one fixture, so their order matters: the box put back is the one the case
// before took out, and a box moved stays moved for the cases after.
TEST_F(space_index_test, a_fresh_read_answers_as_the_space_after_every_change) {
  const struct {
    const char* what;
    std::function<void(space_index_test&)> change;
  } cases[] = {
      {"as built", [](space_index_test&) {}},
      {"a box just off each side of the asked geom",
       [](space_index_test& t) {
         // Each box clears the probe by 10: along x the half sizes add to 200 + 50 = 250 against a
         // centre distance of 260, along y to 150 against 160. The trimesh and the sphere are left
         // to meet.
         const dReal at[6][3] = {{260, 50, 0}, {-260, 50, 0}, {0, 210, 0}, {0, -110, 0}, {0, 50, 260}, {0, 50, -260}};
         for (int i = 0; i < 6; ++i) dGeomSetPosition(t.geoms[1 + i], at[i][0], at[i][1], at[i][2]);
       }},
      {"a box moved away", [](space_index_test& t) { dGeomSetPosition(t.geoms[2], 5000, 0, 0); }},
      {"a box moved in again, to the front of the list",
       [](space_index_test& t) { dGeomSetPosition(t.geoms[2], -60, 50, 0); }},
      {"a box disabled", [](space_index_test& t) { dGeomDisable(t.geoms[3]); }},
      {"a box taken out", [](space_index_test& t) { dSpaceRemove(t.space, t.geoms[4]); }},
      {"a box put back, first", [](space_index_test& t) { dSpaceAdd(t.space, t.geoms[4]); }},
      {"categories the asked geom does not collide with",
       [](space_index_test& t) {
         // ODE passes a pair when either geom's category is in the other's collide bits. The
         // boxes' 0x80 is masked out of the probe's bits, but their own default bits still take
         // 0x800, so only geoms[2], narrowed to 0x1, drops out.
         dGeomSetCategoryBits(t.probe, 0x800);
         dGeomSetCollideBits(t.probe, ~0x80ul);
         dGeomSetCollideBits(t.geoms[2], 0x1);
       }},
      {"one box collides with the asked geom's category again", [](space_index_test& t) {
         dGeomSetCollideBits(t.geoms[2], ~0ul);
       }},
      {"the asked geom on the body of a box",
       [](space_index_test& t) {
         // ODE passes over two geoms on one body. Attaching a geom moves it to the body's pose, so
         // the probe is placed again afterwards, which carries the body and the box along.
         dBodyID b = dBodyCreate(t.world);
         dGeomSetBody(t.geoms[5], b);
         dGeomSetBody(t.probe, b);
         dGeomSetPosition(t.probe, 0, 50, 0);
       }},
      {"the asked geom moved along the row", [](space_index_test& t) { dGeomSetPosition(t.probe, 250, 50, 0); }},
      {"the asked geom grown", [](space_index_test& t) { dGeomBoxSetLengths(t.probe, 900, 200, 900); }},
  };
  for (const auto& c : cases) {
    c.change(*this);
    expect_same(c.what);
  }
}

TEST_F(space_index_test, what_the_read_cannot_test_as_ode_does_is_refused) {
  space_index_t index;
  ASSERT_TRUE(index.read(space));
  EXPECT_EQ(index.space(), space);
  EXPECT_EQ(index.size(), static_cast<int>(geoms.size()));
  index.drop();
  EXPECT_EQ(index.space(), nullptr);

  // A box of no size is left out by ODE through a flag the read cannot see.
  dGeomID flat = dCreateBox(nullptr, 100, 0, 100);
  add(flat);
  EXPECT_FALSE(index.read(space));
  EXPECT_EQ(index.space(), nullptr);
  // Disabled, it takes no part whatever it is.
  dGeomDisable(flat);
  EXPECT_TRUE(index.read(space));
  EXPECT_EQ(index.size(), static_cast<int>(geoms.size()) - 1);

  dGeomID cylinder = dCreateCylinder(nullptr, 50, 100);
  add(cylinder);
  EXPECT_FALSE(index.read(space));
  // Taken out so that the nested space below is the only cause left for a refusal.
  dSpaceRemove(space, cylinder);

  dSpaceID nested = dSimpleSpaceCreate(space);
  EXPECT_FALSE(index.read(space));
  // Destroying the nested space also takes it out of its parent, so the next read succeeds.
  dSpaceDestroy(nested);
  EXPECT_TRUE(index.read(space));
  EXPECT_FALSE(index.read(nullptr));
}

}  // namespace

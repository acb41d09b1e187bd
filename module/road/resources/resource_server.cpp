/*
 * Loads the definitions of one map into a single memory block and releases them again. In load(),
 * the loaders first count their records, carve_tables() turns those counts into table pointers,
 * and the loaders then run again to fill the records. The counts are shared by every step: they
 * size the tables, bound the loops over them and tell unload() how many references to drop, so a
 * table and its count must stay in step from carving to unloading. Live instances refer to the
 * definitions, so they are released before the tables.
 */
#include "road/resources/resource_server.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "road/engine_services.h"
#include "road/resources/block_carver.h"
#include "road/resources/def_loading.h"
#include "vx/item.h"

namespace {

constexpr uint32_t board_insert_word = 0x80;  // UI_WIN_3D

}  // namespace

uint32_t pack_rgb(float red, float green, float blue) {
  auto byte = [](float c) -> uint32_t {
    const float v = std::nearbyint(c * 255.0f);
    // Negative components are black, not full: clamp before the conversion.
    if (!(v > 0.0f)) return 0;
    // The upper clamp comes before the cast as well, because converting a float too large for
    // uint32_t is undefined. A NaN never gets here: it fails the test above and reads as black.
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
  };
  return byte(red) | byte(green) << 8 | byte(blue) << 16;
}

int32_t memory_report_kb(int64_t bytes) { return static_cast<int32_t>(bytes / 1024); }

resource_server_t::resource_server_t() = default;

resource_server_t::~resource_server_t() {
  // A server that was loaded (or carved) and never unloaded still owns its references.
  unload();
  // unload() returns at once when nothing was loaded or carved, so instances made on such a server
  // are released here. After a full unload() the sprite lists and model pools are already empty.
  drop_instances();
}

// Runs the steps in the one order that works: the counts must exist before the carving, and the
// tables before the loading pass. A second call loads nothing and returns the block size alone,
// without the bytes held outside the block.
int32_t resource_server_t::load() {
  if (loaded_) return static_cast<int32_t>(block_size_);
  // Set before any work is done, so that unload() also cleans up after a load whose carving
  // failed: the board windows and the materials held outside the block exist even then.
  loaded_ = true;
  road_message("Loading resource server data ....");
  // Both report memories start empty, so a bad index that was logged for the last load is logged
  // once more for this one.
  reported_sign_defs_.clear();
  reported_keys_.clear();
  build_board_stacks();

  int32_t mover_words = 0;
  counting_pass(&mover_words);
  // Without the full tables no mover material area was carved, so the loader must be told that it
  // has zero words to hand out.
  if (!carve_tables(mover_words)) mover_words = 0;
  const int64_t outside = loading_pass(mover_area_, mover_words);
  fill_random_table();
  check_fixed_indices();

  // The block size is widened to 64 bits before the sum; only the returned figure is narrowed to
  // 32 bits.
  const int64_t total = static_cast<int64_t>(block_size_) + outside;
  road_message("\\yresource server memory usage : %d kB", memory_report_kb(total));
  return static_cast<int32_t>(total);
}

// Fills the three stacks that signs take their boards from. A script that fails ends only its own
// stack: if the right boards stop at 30 of 80, those 30 stay usable and the left boards are still
// tried.
void resource_server_t::build_board_stacks() {
  struct stack_t {
    const char* script;
    int count;
    vptrlist_t<c_item_t>* list;
  };
  const stack_t stacks[] = {{"/ui/sign_text.esc", sign_text_board_count, &sign_text_boards},
                            {"/ui/boardr.esc", right_board_count, &right_boards},
                            {"/ui/boardl.esc", left_board_count, &left_boards}};
  const registry_ui_calls_t* ui = registry_ui_calls();
  for (const stack_t& s : stacks)
    for (int i = 0; i < s.count; ++i) {
      c_item_t* w = ui->winsert("3d", "", board_insert_word, s.script, 1);
      if (!w) {
        // A script that fails, fails for every window: say it once.
        rs_error(s.script, "no sign boards from this script (%d of %d made)", i, s.count);
        break;
      }
      // The stack owns one reference of its own for each window, which drop_board_stack() gives
      // back.
      vxapi::ci_inc_refs(w);
      s.list->append(w);
    }
}

void resource_server_t::drop_board_stack(vptrlist_t<c_item_t>& stack) {
  const registry_ui_calls_t* ui = registry_ui_calls();
  while (auto pos = stack.first()) {
    // The item is read before its entry is removed, because pos is no longer valid afterwards.
    // Taking the first entry each time empties the list without having to step over removed ones.
    c_item_t* w = *pos;
    stack.remove_pos(pos);
    // Our reference keeps the item alive while the UI lets go of it: the UI
    // may already hold none (at shutdown), and then our drop frees it.
    ui->wremove(w);
    vxapi::ci_dec_refs(w);
  }
}

// Runs each loader in counting mode, which fills only the counts. The movers also need a number of
// material words that has no entry in counts, so that number travels back through mover_words.
void resource_server_t::counting_pass(int32_t* mover_words) {
  road_message("Loading road data bounds ....");
  load_roads(true);
  road_message("Loading terrain data bounds ....");
  load_terrains(true);
  road_message("Loading railing data bounds ....");
  load_railings(true);
  road_message("Loading building data bounds ....");
  load_buildings(true);
  road_message("Loading model data bounds ....");
  load_models(true);
  road_message("Loading prefab data bounds ....");
  load_prefabs(true);
  road_message("Loading sing data bounds ....");
  load_signs(true);
  road_message("Loading city data bounds ....");
  load_city_props(true);
  road_message("Loading company data bounds ....");
  load_company_props(true);
  road_message("Loading vegetation data bounds ....");
  load_vegetation(true);
  road_message("Loading particles data bounds ....");
  load_particles(true);
  road_message("Loading hinges data bounds ....");
  load_hinges(true);
  road_message("Loading stamp data bounds ....");
  // Mode 0 counts stamps and cells; the names, sizes and cell values are read by two later calls,
  // during the carving and in the loading pass.
  load_stamps(0);
  road_message("Loading movers data bounds ....");
  *mover_words = load_movers(true);
}

// The same walk runs twice: first on an empty carver, whose final offset is the block size, then
// on the real block, where each take yields a table. Both walks must take the same tables in the
// same order with the same counts, or the second would run past what the first measured. A new
// table therefore belongs in the walk, outside any test of carving.
bool resource_server_t::carve_tables(int32_t mover_words) {
  auto walk = [&](block_carver_t& c, bool carving) {
    road_materials = c.take_materials(counts[RS_ROAD_MATERIALS]);
    sidewalk_materials = c.take_materials(counts[RS_SIDEWALK_MATERIALS]);
    road_looks = c.take<road_look_t>(counts[RS_ROAD_LOOKS]);
    road_props = c.take<road_prop_t>(counts[RS_ROAD_PROPS]);
    road_models = c.take<road_model_t>(counts[RS_ROAD_MODELS]);
    decals = c.take<road_decal_t>(counts[RS_DECALS]);
    flare_materials = c.take<c_item_t*>(counts[RS_FLARES]);
    traffic_light_models = c.take<traffic_light_model_t>(counts[RS_TRAFFIC_LIGHT_MODELS]);
    terrain_materials = c.take_materials(counts[RS_TERRAIN_MATERIALS]);
    terrain_profiles = c.take<terrain_profile_t>(counts[RS_TERRAIN_PROFILES]);
    stamps = c.take<stamp_def_t>(counts[RS_STAMPS]);
    // The names and sizes decide how the cells are cut; mode 1 never sizes
    // more cells than the counting pass did.
    if (carving) load_stamps(1);
    // One array holds the cells of all stamps, and each stamp gets the stretch after its
    // predecessor's. A 4 x 3 stamp followed by a 2 x 2 one start at cells 0 and 12 and use 16 in
    // all.
    int32_t* cells = c.take<int32_t>(counts[RS_STAMP_CELLS]);
    if (carving)
      for (int32_t i = 0; i < counts[RS_STAMPS]; ++i) {
        stamps[i].cells = cells;
        cells += stamps[i].width * stamps[i].height;
      }
    railing_looks = c.take<railing_look_t>(counts[RS_RAILING_LOOKS]);
    railing_models = c.take<railing_model_t>(counts[RS_RAILING_MODELS]);
    building_models = c.take<building_model_t>(counts[RS_BUILDING_MODELS]);
    building_materials = c.take_materials(counts[RS_BUILDING_MATERIALS]);
    building_looks = c.take<building_look_t>(counts[RS_BUILDING_LOOKS]);
    building_schemes = c.take<building_scheme_t>(counts[RS_BUILDING_SCHEMES]);
    models = c.take<model_def_t>(counts[RS_MODELS]);
    model_materials = c.take_materials(counts[RS_MODEL_MATERIALS]);
    model_looks = c.take<model_look_t>(counts[RS_MODEL_LOOKS]);
    model_flares = c.take<model_flare_t>(counts[RS_MODEL_FLARES]);
    prefabs = c.take<prefab_def_t>(counts[RS_PREFABS]);
    prefab_materials = c.take_materials(counts[RS_PREFAB_MATERIALS]);
    prefab_looks = c.take<prefab_look_t>(counts[RS_PREFAB_LOOKS]);
    sign_models = c.take<sign_model_t>(counts[RS_SIGN_MODELS]);
    signs = c.take<sign_def_t>(counts[RS_SIGNS]);
    cities = c.take<city_def_t>(counts[RS_CITIES]);
    companies = c.take<company_def_t>(counts[RS_COMPANIES]);
    vegetation_looks = c.take<vegetation_look_t>(counts[RS_VEGETATION_LOOKS]);
    particle_looks = c.take<particle_look_t>(counts[RS_PARTICLE_LOOKS]);
    hinges = c.take<hinge_def_t>(counts[RS_HINGES]);
    mover_models = c.take<c_item_t*>(counts[RS_MOVER_MODELS]);
    mover_looks = c.take<mover_look_t>(counts[RS_MOVER_LOOKS]);
    // Room for the material pointers of all mover looks together; loading_pass() hands it to
    // load_movers(), which shares it out.
    mover_area_ = c.take<c_item_t*>(static_cast<size_t>(mover_words));
  };

  // Sizes the tables, then carves them from one zeroed block; a measuring
  // walk leaves every table pointer null.
  auto carve = [&](size_t* size) {
    block_carver_t measure;
    walk(measure, false);
    *size = measure.offset;
    // At least one byte is requested, so a null result means that memory ran out and not that
    // there was nothing to store.
    void* block = vxapi::mem_sys_alloc(*size ? *size : 1);
    if (!block) return false;
    std::memset(block, 0, *size);
    // Recorded before the tables are carved. unload() looks at block_ as well as loaded_, so a
    // block from a direct call of carve_tables() is freed too.
    block_ = block;
    block_size_ = *size;
    block_carver_t c{static_cast<char*>(block)};
    walk(c, true);
    // Has to follow the carving walk, as it writes into the look tables. The zeroed memory alone
    // would not do, since index 0 names a real record.
    clear_looks();
    size_instance_pools();
    return true;
  };
  size_t size = 0;
  if (carve(&size)) return true;
  // Logged before the counts are cleared, so the size shown is the one that could not be had.
  road_error("[resource server] no memory for the definition tables (%zu bytes): no definitions loaded", size);
  // Empty tables still keep their not-found entries.
  for (int32_t& n : counts) n = 0;
  // The walk captures this parameter by reference, so the second attempt measures and carves with
  // zero words.
  mover_words = 0;
  if (!carve(&size)) road_error("[resource server] no memory for the empty tables either");
  // False even if the empty tables were carved, which tells load() that there is no mover area to
  // fill.
  return false;
}

// Fills the carved tables and adds up the bytes that the loaders report outside the block. Stamps,
// targets and headquarters do not enter the sum. The material tables are tested for null because
// even the empty tables may have failed to get memory.
int64_t resource_server_t::loading_pass(c_item_t** mover_area, int32_t mover_words) {
  // Entry -1 of every material table, whether or not its file loads.
  for (c_item_t** table : {road_materials, sidewalk_materials, terrain_materials, building_materials,
                           model_materials, prefab_materials})
    if (table) table[-1] = vxapi::mm_precache(notfound_material_path);

  struct stage_t {
    const char* log;
    const char* screen;
  };
  // Each stage is announced twice, in the log and on the loading screen, before its loader starts.
  auto stage = [](const stage_t& s) {
    road_message("%s", s.log);
    loading_message(s.screen);
  };
  int64_t outside = 0;
  stage({"Loading movers ....", "@@ui_loading_movers@@"});
  outside += load_movers(false, mover_area, mover_words);
  stage({"Loading roads ....", "@@ui_loading_roads@@"});
  outside += load_roads(false);
  stage({"Loading terrains ....", "@@ui_loading_terrains@@"});
  outside += load_terrains(false);
  stage({"Loading railings ....", "@@ui_loading_railings@@"});
  outside += load_railings(false);
  stage({"Loading buildings ....", "@@ui_loading_buildings@@"});
  outside += load_buildings(false);
  stage({"Loading models ....", "@@ui_loading_models@@"});
  outside += load_models(false);
  stage({"Loading prefabs ....", "@@ui_loading_prefabs@@"});
  outside += load_prefabs(false);
  stage({"Loading signs ....", "@@ui_loading_signs@@"});
  outside += load_signs(false);
  stage({"Loading city props ....", "@@ui_loading_cities@@"});
  outside += load_city_props(false);
  stage({"Loading company props ....", "@@ui_loading_companies@@"});
  outside += load_company_props(false);
  stage({"Loading vegetation ....", "@@ui_loading_vegetation@@"});
  outside += load_vegetation(false);
  stage({"Loading particles ....", "@@ui_loading_particles@@"});
  outside += load_particles(false);
  stage({"Loading hinges ....", "@@ui_loading_hinges@@"});
  outside += load_hinges(false);
  stage({"Loading stamps ....", "@@ui_loading_stamps@@"});
  // Mode 2 reads the cell values. It relies on carve_tables() having read the sizes and set each
  // stamp's cells pointer.
  load_stamps(2);
  stage({"Loading target models ....", "@@ui_loading_targets@@"});
  load_targets();
  stage({"Loading headquarters models ....", "@@ui_loading_headquarters@@"});
  load_headquarters();
  return outside;
}

void resource_server_t::clear_looks() {
  // Until a loader fills it, every index of a look reads -1 (not found) and
  // its texts are empty; points stay zero.
  for (int32_t i = 0; i < counts[RS_BUILDING_LOOKS]; ++i) {
    building_look_t& l = building_looks[i];
    l.model = -1;
    // In a material table -1 is still a valid subscript, that of the not-found material. A model
    // index of -1 has no such entry and must be tested before use.
    for (int32_t& m : l.materials) m = -1;
  }
  for (int32_t i = 0; i < counts[RS_MODEL_LOOKS]; ++i) {
    model_look_t& l = model_looks[i];
    l.model = l.flare = -1;
    for (int32_t& m : l.materials) m = -1;
  }
  for (int32_t i = 0; i < counts[RS_PREFAB_LOOKS]; ++i) {
    prefab_look_t& l = prefab_looks[i];
    l.prefab = -1;
    for (int32_t& m : l.materials) m = -1;
  }
}

// Only reports; the load goes on whatever is missing. An index is missing when it is not below the
// count: with 40 signs, 36, 37 and 38 exist while 45, 47, 48 and 49 are each logged. After a
// failed carving all counts are 0, so every entry is logged.
void resource_server_t::check_fixed_indices() const {
  struct fixed_t {
    resource_count_t kind;
    int32_t index;
    const char* what;
    const char* use;
  };
  static const fixed_t fixed[] = {
      {RS_SIGNS, 36, "sign", "the speed limit of roads with one lane"},
      {RS_SIGNS, 25, "sign", "the speed limit of roads with two lanes or more"},
      {RS_SIGNS, 37, "sign", "the city speed limit"},
      {RS_SIGNS, 38, "sign", "the city welcome board and the closed weigh station"},
      {RS_SIGNS, 45, "sign", "the open weigh station"},
      {RS_SIGNS, 48, "sign", "the metric speed limit of roads with one lane"},
      {RS_SIGNS, 49, "sign", "the metric speed limit of roads with two lanes or more"},
      {RS_SIGNS, 47, "sign", "the metric city speed limit"},
      {RS_PREFABS, 30, "prefab", "the junction that gets no turn arrows"},
      {RS_PREFABS, 35, "prefab", "the weigh station"},
      {RS_ROAD_MATERIALS, 0, "road material", "road material transitions"},
      {RS_ROAD_MATERIALS, 9, "road material", "road material transitions"},
      {RS_ROAD_MATERIALS, 12, "road material", "road material transitions"},
  };
  for (const fixed_t& f : fixed)
    if (f.index >= counts[f.kind])
      road_error("[resource server] %s %d is missing (%d loaded): %s goes without it", f.what, f.index, counts[f.kind],
                 f.use);
}

// The generator is built anew from a constant seed at each load, so the values do not depend on
// earlier draws or loads.
void resource_server_t::fill_random_table() {
  randomizer_t r(random_table_seed);
  for (float& v : random_table) v = r.rand();
}

// Gives everything back in dependency order: instances first, then the references held by the
// records, and the block last. The loops test their table for null because a count can be set
// while its table was never carved.
void resource_server_t::unload() {
  if (!loaded_ && !block_) return;
  loaded_ = false;
  drop_instances();
  // The material tables start from -1, so that the not-found entry is dropped too, even when the
  // count is 0. A table of 3 materials drops entries -1, 0, 1 and 2. Tables without that entry
  // pass 0.
  auto drop_materials = [](c_item_t** table, int32_t n, int32_t from) {
    if (!table) return;
    for (int32_t i = from; i < n; ++i) drop_item(table[i]);
  };
  drop_materials(road_materials, counts[RS_ROAD_MATERIALS], -1);
  drop_materials(sidewalk_materials, counts[RS_SIDEWALK_MATERIALS], -1);
  for (int32_t i = 0; road_models && i < counts[RS_ROAD_MODELS]; ++i) free_model(road_models[i].model);
  for (int32_t i = 0; decals && i < counts[RS_DECALS]; ++i) drop_item(decals[i].material);
  drop_materials(flare_materials, counts[RS_FLARES], 0);
  // Compared before the accessory materials are dropped, and cleared only if it is this server's
  // own, so an arrow material published by another server stays.
  if (published_arrow_material == acc_materials[4]) published_arrow_material = nullptr;
  for (c_item_t*& m : acc_materials) drop_item(m);
  for (c_item_t*& t : transition_textures) drop_item(t);
  for (int32_t i = 0; traffic_light_models && i < counts[RS_TRAFFIC_LIGHT_MODELS]; ++i)
    free_model(traffic_light_models[i].model);
  drop_materials(terrain_materials, counts[RS_TERRAIN_MATERIALS], -1);
  for (int32_t i = 0; railing_models && i < counts[RS_RAILING_MODELS]; ++i) free_model_geometry(railing_models[i]);
  for (int32_t i = 0; railing_looks && i < counts[RS_RAILING_LOOKS]; ++i) drop_item(railing_looks[i].material);
  for (int32_t i = 0; building_models && i < counts[RS_BUILDING_MODELS]; ++i) free_model_geometry(building_models[i]);
  for (int32_t i = 0; models && i < counts[RS_MODELS]; ++i) free_model_geometry(models[i]);
  for (int32_t i = 0; model_flares && i < counts[RS_MODEL_FLARES]; ++i) drop_item(model_flares[i].material);
  for (int32_t i = 0; prefabs && i < counts[RS_PREFABS]; ++i) free_prefab(prefabs[i]);
  drop_materials(building_materials, counts[RS_BUILDING_MATERIALS], -1);
  drop_materials(model_materials, counts[RS_MODEL_MATERIALS], -1);
  drop_materials(prefab_materials, counts[RS_PREFAB_MATERIALS], -1);
  for (int32_t i = 0; sign_models && i < counts[RS_SIGN_MODELS]; ++i) free_model(sign_models[i].model);
  for (int32_t i = 0; signs && i < counts[RS_SIGNS]; ++i)
    for (c_item_t*& m : signs[i].materials) drop_item(m);
  for (int32_t i = 0; hinges && i < counts[RS_HINGES]; ++i) free_model(hinges[i].model);
  drop_board_stack(sign_text_boards);
  drop_board_stack(right_boards);
  drop_board_stack(left_boards);
  // The players give their descriptors back before the instances go.
  drop_behaviours();
  for (int32_t i = 0; mover_models && i < counts[RS_MOVER_MODELS]; ++i) free_model(mover_models[i]);
  // Only the references are dropped here; the arrays that hold them lie in the mover area and go
  // with the block.
  for (int32_t i = 0; mover_looks && i < counts[RS_MOVER_LOOKS]; ++i)
    drop_materials(mover_looks[i].materials, mover_looks[i].material_count, 0);
  for (int32_t i = 0; cities && i < counts[RS_CITIES]; ++i) drop_item(cities[i].shadow);
  for (int32_t i = 0; companies && i < counts[RS_COMPANIES]; ++i) drop_item(companies[i].label);
  for (int32_t i = 0; vegetation_looks && i < counts[RS_VEGETATION_LOOKS]; ++i)
    drop_item(vegetation_looks[i].material);
  // The target, headquarters and light colour arrays are members of the server and not part of the
  // block, so they need no null test.
  for (c_item_t*& m : target_models) free_model(m);
  for (headquarters_level_t& h : headquarters) free_model(h.model);
  for (c_item_t*& m : light_colors) drop_item(m);
  // Must stay behind all the loops above, since they read their records from this block.
  if (block_) vxapi::mem_sys_free(block_);
  block_ = nullptr;
  block_size_ = 0;
  // These pointers led into the freed block. Null is what the loops above take for a table that is
  // not there.
  road_materials = sidewalk_materials = terrain_materials = nullptr;
  building_materials = model_materials = prefab_materials = nullptr;
  road_looks = nullptr;
  road_props = nullptr;
  road_models = nullptr;
  decals = nullptr;
  flare_materials = nullptr;
  traffic_light_models = nullptr;
  terrain_profiles = nullptr;
  stamps = nullptr;
  railing_looks = nullptr;
  railing_models = nullptr;
  building_models = nullptr;
  building_looks = nullptr;
  building_schemes = nullptr;
  models = nullptr;
  model_looks = nullptr;
  model_flares = nullptr;
  prefabs = nullptr;
  prefab_looks = nullptr;
  sign_models = nullptr;
  signs = nullptr;
  hinges = nullptr;
  mover_models = nullptr;
  mover_looks = nullptr;
  particle_looks = nullptr;
  cities = nullptr;
  companies = nullptr;
  vegetation_looks = nullptr;
  // The list names model instances by pointer; entries left in it would be carried over into the
  // next load.
  animated_models.remove_all();
}

void resource_server_t::drop_instances() {
  // First, while the sign definitions still say which stack a board comes
  // from: a leftover sign's boards go back before the stacks are dropped.
  clear_instances();
  // What segments left behind goes with the tables it belongs to.
  for (auto& pool : road_model_pools) pool.remove_all();
  for (auto& pool : traffic_light_pools) pool.remove_all();
  // There is one pool per model, so the vectors are emptied along with the pools: the next map may
  // have another number of models.
  road_model_pools.clear();
  traffic_light_pools.clear();
  // The loop asks for the first entry again each time and relies on release_sprite() to take the
  // sprite off its list; without that it would not end.
  for (auto pos = active_sprites.first(); pos; pos = active_sprites.first()) release_sprite(*pos);
  for (auto pos = inactive_sprites.first(); pos; pos = inactive_sprites.first()) release_sprite(*pos);
  // The sprite buffers keep protos and their materials from one frame to the next, so they must
  // let go of them before the materials' owner goes.
  for (sprite_frame_buffer_t& buf : sprite_buffers_) drop_sprite_protos(buf);
}

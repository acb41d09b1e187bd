/*
 * Builds road signs and writes what their boards show. compose_sign_board runs the whole path:
 * spawn_sign takes an instance from the pool and borrows boards from the resource server's stacks,
 * the setters fill the boards by element id, and the physics comes last. The setters all end in
 * set_element, which pins the window and its element for the write. release_sign gives boards and
 * flares back before the instance leaves the pool. The model's row count picks the stack both when
 * borrowing and when returning, so a sign's definition must stay the same in between.
 */
#include "road/resources/sign_boards.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/item_lock.h"
#include "base/view_lookup.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/map/map_records.h"
#include "road/resources/resource_server.h"
#include "vx/entity.h"

namespace {

// Indexed by the compass selector, so the order is part of the sign data; 0 is a blank, not an
// empty text.
const char* const compass_words[] = {" ", "@@ui3d_north@@", "@@ui3d_east@@", "@@ui3d_south@@", "@@ui3d_west@@"};
// Indexed by arrow number. Entry 0 only fills the place of none, and set_board_arrows does not
// read it.
const char* const arrow_materials[] = {nullptr, "/materials/signs/leftarrow.mat", "/materials/signs/rightarrow.mat",
                                       "/materials/signs/uparrow.mat"};

// Writes one field of element id of a board window; both are pinned while touched.
void set_element(c_item_t* board, int id, const char* field, const char* text) {
  // The tests below are nested instead of returning early, so that every path past this acquire
  // reaches the release at the end.
  if (!board || !citem_acquire(board)) return;
  if (entity_t* window = entity_of_item(board)) {
    if (c_item_t* element = find_child_by_id(window, id, false)) {
      if (citem_acquire(element)) {
        if (entity_t* e = entity_of_item(element)) e->set_field(field, text);
        citem_release(element);
      }
    }
  }
  citem_release(board);
}

// Asks text_of for a row's text just before writing that row, and only for boards that exist. A
// caller can therefore use one buffer for all three rows, each row overwriting the last.
template <class F>
void each_board(c_item_t* const boards[3], int id, const char* field, F text_of) {
  for (int k = 0; k < 3; ++k)
    if (boards[k]) set_element(boards[k], id, field, text_of(k));
}

void set_cities(c_item_t* const boards[3], const uint32_t cities[3], const resource_server_t& rs, int id) {
  char text[64];
  each_board(boards, id, "value", [&](int k) -> const char* {
    // Reference 0 writes a blank, while a reference past the city table writes the empty name from
    // board_city_name.
    if (cities[k] == 0) return " ";
    // City names longer than 63 characters are cut to fit.
    std::snprintf(text, sizeof text, "%s", board_city_name(rs, cities[k]));
    return text;
  });
}

}  // namespace

const char* board_compass_word(int direction) {
  // The editor offers 0 to 4; a larger selector shows the blank of none.
  return direction >= 0 && direction <= 4 ? compass_words[direction] : " ";
}

// References count from 1, so reference 1 is prop 0 and 0 falls out through the lower bound. The
// name returned is the table's own and lasts only as long as the table.
const char* board_road_name(const resource_server_t& rs, uint32_t ref) {
  const int32_t i = sign_reference_index(ref);
  return rs.road_props && i >= 0 && i < rs.count(RS_ROAD_PROPS) ? rs.road_props[i].name : "";
}

const char* board_city_name(const resource_server_t& rs, uint32_t ref) {
  const int32_t i = sign_reference_index(ref);
  return rs.cities && i >= 0 && i < rs.count(RS_CITIES) ? rs.cities[i].name : "";
}

void set_board_text(c_item_t* board, const char* text) { set_element(board, BOARD_ELEMENT_VALUE, "value", text); }

// An empty text is written for no arrow instead of skipping the row: boards go back to their
// stacks uncleared, so one may still show the arrow of the sign that had it before.
void set_board_arrows(c_item_t* const boards[3], const int arrows[3]) {
  char text[256];
  each_board(boards, BOARD_ELEMENT_ARROW, "text", [&](int k) -> const char* {
    // Keeps the index within the material table: 2 picks rightarrow.mat, and anything outside 1 to
    // 3 clears the element.
    if (arrows[k] <= 0 || arrows[k] > 3) return "";
    std::snprintf(text, sizeof text, "<img src=%s xscale=stretch yscale=stretch>", arrow_materials[arrows[k]]);
    return text;
  });
}

void set_board_directions(c_item_t* const boards[3], const int directions[3]) {
  each_board(boards, BOARD_ELEMENT_VALUE, "value", [&](int k) { return board_compass_word(directions[k]); });
}

void set_board_shields(c_item_t* const boards[3], const uint32_t roads[3], const resource_server_t& rs) {
  char text[256];
  each_board(boards, BOARD_ELEMENT_SHIELD, "value", [&](int k) -> const char* {
    // A missing road has an empty name, which format_shield turns into its blank form, so the old
    // shield is overwritten as well.
    format_shield(board_road_name(rs, roads[k]), text, sizeof text);
    return text;
  });
}

void set_board_cities(c_item_t* const boards[3], const uint32_t cities[3], const resource_server_t& rs) {
  set_cities(boards, cities, rs, BOARD_ELEMENT_CITY);
}

void set_board_cities_row3(c_item_t* const boards[3], const uint32_t cities[3], const resource_server_t& rs) {
  set_cities(boards, cities, rs, BOARD_ELEMENT_CITY_ROW3);
}

// The first matching prefix picks the image, colour and scales, and the rest of the name is the
// number. "CI5" gives board_can_i.mat with ff008000, number 5 and scales 1 and 1; "I90" gives
// board_i.mat with ffffffff, number 90 and scales 1.15 and 1.25. Output longer than size is cut.
void format_shield(const char* name, char* out, size_t size) {
  if (!out || size == 0) return;
  // No name gives blanks in place of the image and the number, and no scales.
  if (!name || !name[0]) {
    std::snprintf(out, size, " |%x|  ", 0xff000000u);
    return;
  }
  struct shield_t {
    const char* prefix;
    const char* image;
    uint32_t colour;
    float x_scale, y_scale;
  };
  // Longer prefixes first: "CI" before "C", "MI" before "M".
  static const shield_t shields[] = {
      {"CI", "<img src=/materials/signs/board_can_i.mat>", 0xff008000u, 1.0f, 1.0f},
      {"C", "<img src=/materials/signs/board_can.mat>", 0xff000000u, 1.0f, 1.0f},
      {"I", "<img src=/materials/signs/board_i.mat>", 0xffffffffu, 1.15f, 1.25f},
      {"MI", "<img src=/materials/signs/board_mex_i.mat>", 0xff000000u, 1.15f, 1.25f},
      {"M", "<img src=/materials/signs/board_mex.mat>", 0xff000000u, 1.15f, 1.25f},
      {"", "<img src=/materials/signs/board_us.mat>", 0xff000000u, 1.15f, 1.25f},
  };
  // The last row's empty prefix matches any name, so the loop always writes something. It must
  // stay last, or the rows after it would never be reached.
  for (const shield_t& s : shields) {
    const size_t n = std::strlen(s.prefix);
    if (std::strncmp(name, s.prefix, n) != 0) continue;
    std::snprintf(out, size, "%s|%x|%s|%g|%g", s.image, s.colour, name + n, static_cast<double>(s.x_scale),
                  static_cast<double>(s.y_scale));
    return;
  }
}

// ---- borrowing boards ----

bool resource_server_t::reported_sign_def(int32_t index) {
  // Answers true for an index already reported and notes a new one, the opposite sense of
  // first_report below.
  if (std::find(reported_sign_defs_.begin(), reported_sign_defs_.end(), index) != reported_sign_defs_.end())
    return true;
  reported_sign_defs_.push_back(index);
  return false;
}

// True once per key, for the life of the list.
bool resource_server_t::first_report(const std::string& key) {
  if (std::find(reported_keys_.begin(), reported_keys_.end(), key) != reported_keys_.end()) return false;
  reported_keys_.push_back(key);
  return true;
}

// Unlinks the first board of the stack and hands it to the caller, who must append it to the same
// stack later. With a null message an empty stack goes unreported; the sign then simply lacks that
// board.
c_item_t* resource_server_t::take_board(vptrlist_t<c_item_t>& stack, const char* exhausted) {
  auto pos = stack.first();
  if (!pos) {
    if (exhausted) road_error("%s", exhausted);
    return nullptr;
  }
  c_item_t* w = *pos;
  stack.remove_pos(pos);
  return w;
}

sign_instance_t* resource_server_t::spawn_sign(int32_t d, const float p[3], const orvex::quat_t& q) {
  const bool known = signs && d >= 0 && d < counts[RS_SIGNS];
  const int32_t model_index = known ? signs[d].model : -1;
  if (!known || !sign_models || model_index < 0 || model_index >= counts[RS_SIGN_MODELS]) {
    // Map, prefab and fixed roadside signs may name definitions a small data
    // set lacks: the sign is not placed.
    if (!reported_sign_def(d)) road_error("sign definition %d does not exist", d);
    return nullptr;
  }
  const sign_model_t& m = sign_models[model_index];
  sign_instance_t* inst = sign_pool.append();
  // Kept so that return_sign_parts can find the model again and with it the right stack.
  inst->sign_def = d;
  inst->flags = INSTANCE_VISIBLE;
  orvex::quat_t o = q;
  float at[3] = {p[0], p[1], p[2]};
  // A flat sign gets a quarter turn about x and is raised by half its box's z size, which the turn
  // makes the height of a level sign: a z size of 2 raises it by 1.
  if (m.kind == SIGN_KIND_FLAT) {
    orvex::quat_t turn;
    const float x_axis[3] = {1, 0, 0};
    turn.set(x_axis, 90.0f);
    o = o * turn;
    at[1] += m.box_sizes[0][2] * 0.5f;
  }
  // Set after the turn above, so the physics starts from the same orientation as the drawn sign.
  inst->physics_orientation[0] = inst->physics_orientation[1] = o;
  inst->model_type = m.kind;
  for (int k = 0; k < 3; ++k) inst->model_offset[k] = m.box_centres[0][k];
  inst->place(at, o);

  // A row count of -1 marks a model with a single text board from a stack of its own, whose
  // shortage is not reported. Otherwise row 0 borrows from the left stack and rows 1 and 2 from
  // the right one, three at most.
  if (m.board_rows == -1) {
    inst->boards[0] = take_board(sign_text_boards, nullptr);
  } else {
    for (int k = 0; k < m.board_rows && k < 3; ++k)
      inst->boards[k] = k == 0 ? take_board(left_boards, "Left board stack exhausted.")
                               : take_board(right_boards, "Right board stack exhausted.");
  }
  // Flares are spawned with the instance's matrix, so this has to follow the placing; -1 stands
  // for no flare.
  if (m.flare != -1) {
    inst->flares[0] = spawn_flare(m.flare, m.flare_points[0], inst->matrix.m);
    if (m.flare_count == 2) inst->flares[1] = spawn_flare(m.flare, m.flare_points[1], inst->matrix.m);
  }
  return inst;
}

// The reverse of the borrowing in spawn_sign: the same row count and row number lead each board
// back to its stack.
void resource_server_t::return_sign_parts(sign_instance_t& sign) {
  const sign_model_t* m = nullptr;
  if (signs && sign.sign_def >= 0 && sign.sign_def < counts[RS_SIGNS]) {
    const int32_t mi = signs[sign.sign_def].model;
    if (sign_models && mi >= 0 && mi < counts[RS_SIGN_MODELS]) m = &sign_models[mi];
  }
  if (m && m->board_rows == -1) {
    if (sign.boards[0]) sign_text_boards.append(sign.boards[0]);
  } else {
    for (int k = 0; k < 3; ++k)
      if (sign.boards[k]) (k == 0 ? left_boards : right_boards).append(sign.boards[k]);
  }
  // Cleared so that a second call on this sign cannot put the same board on a stack twice.
  for (c_item_t*& b : sign.boards) b = nullptr;
  for (placed_instance_t*& f : sign.flares) {
    release_flare(f);
    f = nullptr;
  }
}

void resource_server_t::release_sign(sign_instance_t* inst) {
  if (!inst) return;
  // Must come before the removal, since the instance holds the pointers to what it borrowed.
  return_sign_parts(*inst);
  sign_pool.remove(inst);
}

// ---- composition ----

sign_instance_t* base_ctrl_t::compose_sign_board(const float p[3], const orvex::quat_t& q, const sign_t& s) {
  if (!resource_server) return nullptr;
  sign_instance_t* inst = resource_server->spawn_sign(s.sign_def, p, q);
  if (!inst) return nullptr;
  // The setters below write different elements, so their order among themselves is free, but they
  // need the boards that spawn_sign has attached.
  const int arrows[3] = {sign_row_arrow(s.selector, 0), sign_row_arrow(s.selector, 1), sign_row_arrow(s.selector, 2)};
  set_board_arrows(inst->boards, arrows);
  const int directions[3] = {sign_row_compass(s.selector, 0), sign_row_compass(s.selector, 1),
                             sign_row_compass(s.selector, 2)};
  set_board_directions(inst->boards, directions);
  // Each board word of the record carries both a road and a city reference; the cities are taken
  // from the same words below.
  const uint32_t roads[3] = {sign_board_road(s.boards[0]), sign_board_road(s.boards[1]), sign_board_road(s.boards[2])};
  set_board_shields(inst->boards, roads, *resource_server);
  const uint32_t cities[3] = {sign_board_city(s.boards[0]), sign_board_city(s.boards[1]), sign_board_city(s.boards[2])};
  set_board_cities(inst->boards, cities, *resource_server);
  const uint32_t row3[3] = {static_cast<uint32_t>(s.second_cities[0]), static_cast<uint32_t>(s.second_cities[1]),
                            static_cast<uint32_t>(s.second_cities[2])};
  set_board_cities_row3(inst->boards, row3, *resource_server);
  // The record's index, when it lies in the map's sign array.
  const sign_t* first = map.sign_array.data();
  // A sign outside the map's array, or a map without signs, leaves -1 as the record.
  const ptrdiff_t index = first ? &s - first : -1;
  inst->sign_record = index >= 0 && index < map.sign_array.count() ? static_cast<int32_t>(index) : -1;
  // Done last, when the instance has its pose, model type and record index.
  create_sign_physics(inst);
  return inst;
}

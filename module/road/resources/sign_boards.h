// Road sign boards: the contents of the board windows a sign borrows from
// the resource server's stacks. Every setter fills one element of each of
// the three boards that exists, and skips a board without that element.
#pragma once

#include <cstddef>
#include <cstdint>

struct c_item_t;
class resource_server_t;

enum : int {
  BOARD_ELEMENT_VALUE = 100,  // compass word or free text
  BOARD_ELEMENT_SHIELD = 110,
  BOARD_ELEMENT_CITY = 120,
  BOARD_ELEMENT_CITY_ROW3 = 130,
  BOARD_ELEMENT_ARROW = 140,
};

// Element 100 of one board; a null board is skipped.
void set_board_text(c_item_t* board, const char* text);
// 0 none, 1 left, 2 right, 3 up.
void set_board_arrows(c_item_t* const boards[3], const int arrows[3]);
// 0 none, 1 north, 2 east, 3 south, 4 west; anything else shows " ".
void set_board_directions(c_item_t* const boards[3], const int directions[3]);
// Road references (0 none, else road prop r - 1).
void set_board_shields(c_item_t* const boards[3], const uint32_t roads[3], const resource_server_t& rs);
// City references (0 none, else city r - 1), into element 120 or 130.
void set_board_cities(c_item_t* const boards[3], const uint32_t cities[3], const resource_server_t& rs);
void set_board_cities_row3(c_item_t* const boards[3], const uint32_t cities[3], const resource_server_t& rs);

// The shield markup of a road name: "image|colour|number|xscale|yscale".
void format_shield(const char* name, char* out, size_t size);

// The compass word of a selector.
const char* board_compass_word(int direction);
// The road prop's and the city's name of a reference; "" for 0 or one past its table.
const char* board_road_name(const resource_server_t& rs, uint32_t ref);
const char* board_city_name(const resource_server_t& rs, uint32_t ref);

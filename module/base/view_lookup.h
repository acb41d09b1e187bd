// The search for a view of a group by its element id.
#pragma once

struct c_item_t;
class entity_t;

// The item of the group itself when its element id is id, else of the first
// child (depth first through child groups) with that id. With confirm, the
// group decides whether the result may be reported (public_component).
c_item_t* find_child_by_id(entity_t* group, int id, bool confirm);

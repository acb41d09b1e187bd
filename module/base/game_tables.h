// Small tables: keys the binding prompt refuses, the rendering path ids and
// the quarters of a four-frame image strip.
#pragma once

// The key codes the key-binding prompt refuses: 1, 59 and 69.
bool is_unbindable_key(int code);
// The rendering paths the client takes from r_path: 1, 2, 3, 4, 6, 7 and 13.
bool is_render_path_id(int id);
// The span of one quarter of a four-frame strip ("left=0.25 right=0.5"); value 0..99.
const char* quarter_image_span(int value);

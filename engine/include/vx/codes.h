// Every number the module passes to the engine, with the meaning we chose.
// The engine interprets exactly these.
#pragma once

#include <cstdint>

// _vfs_open flags.
enum : uint32_t {
  VFS_O_READ = 0x000,
  VFS_O_WRITE = 0x001,
  VFS_O_RDWR = 0x002,  // read and write
  VFS_O_APPEND = 0x008,
  VFS_O_CREATE = 0x100,
  VFS_O_TRUNC = 0x200,
  VFS_O_EXCL = 0x400,
  VFS_O_LISTING = 0x1000,  // a folder opens read-only as its listing; without it only regular files open
  // The combinations the game passes.
  VFS_O_REPLACE = VFS_O_WRITE | VFS_O_CREATE | VFS_O_TRUNC,  // 0x301
  VFS_O_CREATE_NEW = VFS_O_REPLACE | VFS_O_EXCL,             // 0x701
};

// vfs_seek origins.
enum : int { VFS_SEEK_SET = 0, VFS_SEEK_CUR = 1, VFS_SEEK_END = 2 };

// vfs_stat_t::mode: the file type bits.
enum : uint32_t { VFS_S_IFMT = 0xF000, VFS_S_IFDIR = 0x4000, VFS_S_IFREG = 0x8000 };

// _vfs_mount_device kinds.
enum : int {
  VFS_DEV_READ_ONLY = 1,  // files are read from it only
  VFS_DEV_WRITABLE = 2,   // may also take writes when no fallback device is set
};

// ---- items and the resource manager ----

// c_item_t::flags. The low bits are the ones the module sets and tests.
enum : uint32_t {
  CI_F_LRU_KEPT = 0x0001,       // stays on the memory LRU while pinned; a pin refreshes its place once per stamp
  CI_F_NO_MLRU = 0x0002,        // never handed to the memory LRU
  CI_F_RESIDENT = 0x0004,       // the data is in memory
  CI_F_CHANGED = 0x0008,        // the data changed: device copies are stale
  CI_F_LOADED = 0x0010,         // the data was read by the type's loader
  CI_F_KEEP = 0x0200,           // the unreferenced sweeps keep its data (the "all" sweeps do not)
  CI_F_HW = 0x0800,             // the item has copies on hardware devices
  CI_F_PARENT_OFFSET = 0x1000,  // data is an offset into the parent's data
  CI_F_NO_FILE = 0x2000,        // data made in memory: no sweep frees it, nothing reloads it
  // Set by the engine only.
  CI_F_ANON = 0x10000,   // never found by name
  CI_F_ALIAS = 0x20000,  // shows another item's data
};

// mm_map flags.
enum : uint32_t {
  MM_MAP_LOAD = 0x010,  // load at once: null when the file does not load
  MM_MAP_KEEP = 0x200,  // the item gets CI_F_KEEP
  MM_MAP_HW = 0x800,    // the item gets CI_F_HW
};

// c_item_ops numbers: hwtype and type id when the type has none.
enum : int { CI_NO_HWTYPE = -1, CI_NO_TYPE_ID = -1 };

// c_item_t::lru while the item is on the memory LRU.
enum : uint32_t { CI_LRU_NONE = 0, CI_LRU_MEM = 1 };

// ---- graphics ----

// Rendering paths (gfx_path_t). A path names the program kinds a device runs;
// the directory of a path's programs under "/shaders/" is its short name.
enum gfx_path_t : int {
  GFX_PATH_NONE = 0,       // no path chosen yet
  GFX_PATH_GL1X = 1,       // fixed vertex stage, ".fgl" combiners
  GFX_PATH_NULL = 2,       // registration and dispatch only: nothing draws
  GFX_PATH_ARB = 3,        // fixed vertex stage, ".fgl" with unit-count variants
  GFX_PATH_ARB2_FVP = 4,   // fixed vertex stage, ".fp"
  GFX_PATH_ARB2 = 5,       // ".vp" + ".fp"
  GFX_PATH_NV1X = 6,       // fixed vertex stage, ".nvrc"
  GFX_PATH_NV2X_FVP = 7,   // fixed vertex stage, ".nvrc"
  GFX_PATH_NV2X = 8,       // ".vp" + ".nvrc"
  GFX_PATH_NV3X_FVP = 9,   // fixed vertex stage, ".nvfp"
  GFX_PATH_NV3X = 10,      // ".vp" + ".nvfp"
  GFX_PATH_NV4X_FVP = 11,  // fixed vertex stage, ".nvfp"
  GFX_PATH_NV4X = 12,      // ".vp" + ".nvfp"
  GFX_PATH_R2XX_FVP = 13,  // fixed vertex stage, ".atifs"
  GFX_PATH_R2XX = 14,      // ".vp" + ".atifs"
  GFX_PATH_LAST = 14,      // the highest path a device can offer
};

// gfx_query codes and what each writes to out.
enum : int {
  GFX_Q_TEXTURE_UNITS = 0,         // uint32_t: texture units of the pixel stage
  GFX_Q_CUBE_MAPS = 1,             // uint8_t: cube textures and cube drawables work
  GFX_Q_NPOT_TEXTURES = 2,         // uint8_t: texture sizes need not be powers of two
  GFX_Q_BLEND_COLOR = 3,           // uint8_t: the constant blend colour works
  GFX_Q_VERTEX_PROGRAMS = 4,       // uint8_t: vertex programs run
  GFX_Q_SINGLE_OVERLAY = 5,        // uint8_t: an overlay fits in one gl1x program
  GFX_Q_CROSSBAR = 6,              // uint8_t: a unit may read any other unit's texture
  GFX_Q_MAX_ANISOTROPY = 7,        // uint32_t
  GFX_Q_TEXTURE_MEMORY = 8,        // uint32_t: device texture memory in megabytes
  GFX_Q_COMBINE4 = 9,              // uint8_t: four-operand combiners
  GFX_Q_REFLECTION_MATRIX = 0x13,  // 16 floats: the camera's inverse rotation, for reflection texgen
  GFX_Q_VIEW = 20,                 // gfx_view_t: the context's current view
  GFX_Q_TRIANGLES = 21,            // uint32_t: triangles drawn since gfx_reset_stats
  GFX_Q_CONFIGURABLE_LAST = 9,     // codes 0..this answer what the device was configured with
};

// gfx_blend_func factors.
enum : int {
  GFX_BLEND_ZERO = 0,
  GFX_BLEND_ONE = 1,
  GFX_BLEND_SRC_COLOR = 2,
  GFX_BLEND_DST_COLOR = 3,
  GFX_BLEND_SRC_ALPHA = 4,
  GFX_BLEND_DST_ALPHA = 5,
  GFX_BLEND_ONE_MINUS_SRC_ALPHA = 6,
  GFX_BLEND_ONE_MINUS_SRC_COLOR = 7,
  GFX_BLEND_ONE_MINUS_DST_COLOR = 8,
  GFX_BLEND_ONE_MINUS_DST_ALPHA = 9,
  GFX_BLEND_ONE_MINUS_CONSTANT_COLOR = 0xA,
  GFX_BLEND_CONSTANT_COLOR = 0xB,
  GFX_BLEND_LAST = 0xB,
};

// Comparison functions of gfx_depth_func and gfx_alpha_func: the test passes when
// the incoming value compares so with the stored one (depth) or the reference (alpha).
enum : int {
  GFX_CMP_ALWAYS = 0,
  GFX_CMP_LEQUAL = 1,
  GFX_CMP_LESS = 2,
  GFX_CMP_EQUAL = 3,
  GFX_CMP_NOTEQUAL = 4,
  GFX_CMP_GEQUAL = 5,
  GFX_CMP_GREATER = 6,
  GFX_CMP_NEVER = 7,
  GFX_CMP_LAST = 7,
};

// gfx_cull_mode, gfx_front_face, gfx_polygon_mode.
enum : int { GFX_CULL_NONE = 0, GFX_CULL_BACK = 1, GFX_CULL_FRONT = 2 };
enum : int { GFX_FRONT_CCW = 0, GFX_FRONT_CW = 1 };
enum : int { GFX_POLY_FILL = 0, GFX_POLY_LINE = 1, GFX_POLY_POINT = 2 };

// gfx_enable / gfx_disable capabilities (0..31).
enum : int {
  GFX_CAP_BLEND = 1,       // on while a blend other than (one, zero) is set
  GFX_CAP_ALPHA_TEST = 2,  // on while an alpha function is set
  GFX_CAP_CULL = 3,        // on while a cull mode is set
  GFX_CAP_DEPTH_TEST = 4,  // on by default
  GFX_CAP_FOG = 5,         // follows gfx_fog
  GFX_CAP_LIGHTING = 6,    // on while a material is set
  GFX_CAP_SCISSOR = 7,
  GFX_CAP_POLYGON_OFFSET = 8,       // follows gfx_depth_offset
  GFX_CAP_SEPARATE_SPECULAR = 0xF,  // the material's specular colour is added after texturing
};

// gfx_texgen modes; a unit's coordinate generation is off until set in a state change.
enum : int {
  GFX_TEXGEN_OBJECT_LINEAR = 0,  // from the object plane of gfx_texgen_plane
  GFX_TEXGEN_EYE_LINEAR = 1,     // from the eye plane
  GFX_TEXGEN_SPHERE_MAP = 2,
  GFX_TEXGEN_NORMAL_MAP = 3,      // the eye-space normal
  GFX_TEXGEN_REFLECTION_MAP = 4,  // the eye-space reflection vector
  GFX_TEXGEN_LAST = 4,
};
// gfx_texgen_plane kinds.
enum : int { GFX_PLANE_EYE = 0, GFX_PLANE_OBJECT = 1 };
// Texture coordinates of gfx_texgen (s, t, r, q).
enum : int { GFX_COORD_S = 0, GFX_COORD_T = 1, GFX_COORD_R = 2, GFX_COORD_Q = 3 };

// gfx_matrix_load / gfx_matrix_identity modes.
enum : int {
  GFX_MATRIX_CAMERA = 0,      // world to eye
  GFX_MATRIX_MODEL = 1,       // model to world
  GFX_MATRIX_PROJECTION = 2,  // eye to clip; gfx_viewport sets it from the view
  GFX_MATRIX_TEXTURE0 = 4,    // 4 + u: the texture matrix of unit u
};

// gfx_light_model_color and gfx_color_material modes.
enum : int { GFX_LIGHT_MODEL_SINGLE = 0, GFX_LIGHT_MODEL_SEPARATE_SPECULAR = 1 };
enum : int { GFX_COLOR_MATERIAL_OFF = 0, GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE = 1 };

// fog_params_t::mode.
enum : uint32_t { GFX_FOG_LINEAR = 0, GFX_FOG_EXP = 1, GFX_FOG_EXP2 = 2 };

// Limits of a device.
enum : int {
  GFX_MAX_TEXTURE_UNITS = 8,
  GFX_MAX_LIGHTS = 8,
  GFX_MAX_VERTEX_CONSTS = 96,
  GFX_MAX_TEXTURE_CONSTS = 32,
  GFX_MAX_FIBRES = 16,
};

// Vertex fibres: the places of a packet description and the slots of a vertex
// stream. Fibre masks have bit f set for fibre f.
enum : int {
  GFX_FIBRE_POSITION = 0,
  GFX_FIBRE_NORMAL = 2,
  GFX_FIBRE_COLOR = 3,
  GFX_FIBRE_ATTRIBUTE = 4,
  GFX_FIBRE_TEXCOORD0 = 8,  // 8 + n: texture coordinate set n (0..7)
};

// Fibre format words: element type in the low byte, element count in the
// second, flags in the top byte.
enum : uint32_t {
  GFX_ELEM_U8 = 0x01,
  GFX_ELEM_U16 = 0x03,
  GFX_ELEM_U32 = 0x05,
  GFX_ELEM_F32 = 0x06,
  GFX_FMT_PER_VERTEX = 0x01000000,  // one element per vertex (also assumed with no flag)
  GFX_FMT_NORMALIZED = 0x10000000,  // bytes read as 0..1
  GFX_FMT_CONSTANT = 0x20000000,    // one element for every vertex of the draw
  GFX_FMT_FLOAT2 = 0x01000206,
  GFX_FMT_FLOAT3 = 0x01000306,
  GFX_FMT_FLOAT4 = 0x01000406,
  GFX_FMT_UBYTE4 = 0x01000401,
  GFX_FMT_UBYTE4_NORM = 0x11000401,
  GFX_FMT_INDEX16 = 0x01000103,
  GFX_FMT_CONST_FLOAT3 = 0x20000306,
  GFX_FMT_CONST_FLOAT4 = 0x20000406,
  GFX_FMT_CONST_UBYTE4 = 0x20000401,
};

// r_proto_t::flags.
enum : uint32_t {
  GFX_PROTO_EYE_SPACE = 0x1,  // positions are in eye space already: drawn with an identity camera
  GFX_PROTO_CLOCKWISE = 0x2,  // its front faces wind clockwise: drawn with the pass's front face turned
};

// r_proto_t::draw, handed to gfx_draw: how the bound vertices make triangles
// (through the index stream when it holds indices, else in vertex order).
enum : uint32_t { GFX_DRAW_TRIANGLES = 0, GFX_DRAW_TRIANGLE_STRIP = 1, GFX_DRAW_LINES = 2 };

// gfx_cache_desc_t::type: the arrays a cache description carries.
enum : uint32_t {
  GFX_CACHE_POSITIONS = 0x001,
  GFX_CACHE_NORMALS = 0x002,
  GFX_CACHE_INDICES = 0x004,    // 16-bit indices
  GFX_CACHE_COLORS = 0x008,     // 32-bit colour words
  GFX_CACHE_TRIANGLES = 0x020,  // a triangle list (without it: a strip)
  GFX_CACHE_UVS = 0x100,        // 2 floats per vertex
  GFX_CACHE_DECAL = 0x12D,      // positions, indices, colours, uvs, triangle list
};

// gfx_queue_register's word: kept with the queue; 0 is a plain queue, rendered in its order.
enum : uint32_t { GFX_QUEUE_PLAIN = 0 };

// gfx_drawable_create kinds and the faces of gfx_drawable_begin_update.
enum : int { GFX_DRAWABLE_TEXTURE = 1 };
enum : int {
  GFX_FACE_PLANE = 0,  // a plain texture target
  GFX_FACE_POS_X = 2,  // cube faces, in order +x, -x, +y, -y, +z, -z
  GFX_FACE_NEG_X = 3,
  GFX_FACE_POS_Y = 4,
  GFX_FACE_NEG_Y = 5,
  GFX_FACE_POS_Z = 6,
  GFX_FACE_NEG_Z = 7,
};

// gfx_pixelformat_t::flags: the bits of the request word the game passes.
enum : uint32_t {
  GFX_PF_DRAW_TO_WINDOW = 0x00000001,
  GFX_PF_HARDWARE = 0x00000002,
  GFX_PF_DOUBLE_BUFFER = 0x00000100,
  GFX_PF_DEPTH = 0x00000400,
  GFX_PF_RGBA = 0x00000800,
  GFX_PF_SWAP_EXCHANGE = 0x00400000,
  GFX_PF_STENCIL_OPTIONAL = 0x02000000,
  GFX_PF_GAME_REQUEST = 0x02400D03,  // what the video start-up asks for
};

// texobj_t fields.
enum : uint32_t { TEXOBJ_KIND_2D = 0, TEXOBJ_KIND_CUBE = 1 };
enum : uint32_t { TEXOBJ_WRAP_REPEAT = 0, TEXOBJ_WRAP_MIRROR = 1, TEXOBJ_WRAP_CLAMP = 2 };
enum : uint32_t {
  TEXOBJ_FILTER_NEAREST = 0,
  TEXOBJ_FILTER_LINEAR = 2,
  TEXOBJ_FILTER_LINEAR_MIPMAP_NEAREST = 4,
  TEXOBJ_FILTER_LINEAR_MIPMAP_LINEAR = 5,
};
enum : uint32_t { TEXOBJ_FORMAT_RGBA8 = 1 };
enum : uint32_t { TEXOBJ_QUALITY_REDUCIBLE = 0, TEXOBJ_QUALITY_FULL = 1 };
enum : uint32_t { TEXOBJ_TEXELS = 0, TEXOBJ_TARGET = 2 };  // texobj_t::usage

// hbmp_t (pixel blocks and texture records).
enum : uint32_t { HBMP_FORMAT_RGBA8 = 2 };
enum : uint16_t { HBMP_KIND_PLAIN = 0, HBMP_KIND_LIGHTMAP = 5 };

// png_conv_struct_t::format: the pixels handed to png_compress.
enum : uint32_t { PNG_CONV_RGB = 0, PNG_CONV_RGBA = 1 };  // RGBA pixels are written without their alpha

// ---- sound ----

// _snd_new flags.
enum : uint32_t {
  SND_F_POSITIONAL = 0x01,  // placed in the world: its position, distances and the listener apply
  SND_F_MUSIC = 0x02,       // on the music channel (s_music_volume, s_music_enabled)
  SND_F_LOOP = 0x04,
  SND_F_STREAM = 0x08,     // read while it plays
  SND_F_AUTO_FREE = 0x20,  // the engine frees the handle once it has stopped
};

// Sound tags: the tag argument of _snd_new, or any other tag number.
enum : int {
  SND_TAG_CURRENT = -1,  // the tag made current by snd_set_current_tag
  SND_TAG_WORLD = 10,
  SND_TAG_MENU = 20,
  SND_TAG_LAST = 0xFFFF,  // a larger tag_or_owner word is the owning process
};

// _snd_enable_tag values.
enum : int {
  SND_ENABLE_RESUME = 0,  // the tag's sounds go on where they stood
  SND_ENABLE_STOP = 1,    // the tag's sounds that were held are stopped
};

// ---- input ----

// Trigger codes. Keys are DirectInput scan codes (1 Escape ... 211 Delete).
enum : int {
  INP_KEY_LAST = 255,
  INP_MOUSE_BUTTON = 262,  // + button 0..7; 0 is the primary button
  INP_MOUSE_AXIS = 280,    // + axis: 0 left, 1 right, 2 up, 3 down, 4 wheel up, 5 wheel down
  INP_JOY_FLAG = 293,      // + 0..3: the four flags of a joystick event
  INP_JOYSTICK = 323,      // + joystick number: the device record with its axes
  INP_JOYSTICK_COUNT = 4,
  INP_JOY_AXES = 16,
};

// _inp_bind_command flags.
enum : int {
  INP_CMD_PRIVILEGED = 1,  // runs while input is inactive too; the program's own, never stored as the player's
};

// inp_force_create kinds: character codes.
enum : int { INP_FF_RUMBLE = 'A', INP_FF_CRASH = 'C', INP_FF_SPEED = 'F', INP_FF_STEADY = 'I' };

// inp_event_t::type.
enum : int {
  INP_EV_DOWN = 1,      // code: the trigger
  INP_EV_UP = 2,        // code: the trigger
  INP_EV_MOVE = 3,      // code: a mouse axis trigger; value: movement this frame
  INP_EV_CURSOR = 4,    // x, y: the cursor's screen position
  INP_EV_JOY_AXIS = 5,  // code: a joystick device; axis; value: position -1..1
};

// ---- windows and hardware ----

// oswindow_create styles.
enum : int {
  OSWIN_STYLE_FRAMED = 2,       // the game window with a caption and a frame
  OSWIN_STYLE_POPUP = 3,        // a borderless window (fullscreen)
  OSWIN_STYLE_PLACEHOLDER = 5,  // hidden, never the main window: holds the application while it is inactive
};
// oswindow_get_window.
enum : int { OSWIN_MAIN = 0, OSWIN_LAST_CREATED = 1 };

// ---- entities and field reflection ----

// evalue_def_t::type: the type family of a published field.
enum : int {
  EV_BOOL = 2,       // bool, 1 byte: "true" / "false"
  EV_INT = 3,        // int32
  EV_UNSIGNED = 4,   // uint32, decimal text only
  EV_U32 = 6,        // uint32, any whole-number text (hex "0x", octal "0")
  EV_HEX = 7,        // uint32 shown as "0x..."; hex digits with or without "0x"
  EV_REAL = 8,       // float
  EV_POINT = 10,     // 3 floats: "x y z"
  EV_DSTRING = 14,   // std::string
  EV_RECT = 16,      // 4 floats in memory order (ui_rect_t)
  EV_ENUM = 19,      // int32 named by an evalue_enum_t table
  EV_STRING = 23,    // char[size], zero-terminated
  EV_TENUM = 27,     // int32 named by the table a function of the object returns, or any number
  EV_COMPOUND = 30,  // no storage: names array fields that grow and shrink together
};

// evalue_def_t::flags.
enum : uint32_t {
  EVF_REDECLARE = 0x001,  // a base class's field again, with a new default
  EVF_ARRAY = 0x002,      // an element pointer at offset, an int count at count
  EVF_COMPOUND = 0x100,   // members: the names of the array fields it groups
};

// The bit an edit through the field system sets in the field's change byte.
enum : uint8_t { EV_CHANGED = 0x04 };

// entity_t::flags bits the game sets.
enum : uint32_t {
  ENT_F_GAME = 0x0001,    // a game entity
  ENT_F_CACHED = 0x0004,  // a view drawn only through its window's layer cache (frames)
  ENT_F_HELPER = 0x0008,  // an editor marker
  ENT_F_WORLD = 0x0100,   // a world entity (map, sky, terrain)
  ENT_F_SOUND = 0x0800,
  ENT_F_DECAL = 0x4000,
};

// entity_t::draw_flags: the lists of its process an entity joins.
enum : uint8_t {
  ENT_DRAW = 0x02,      // drawn each frame
  ENT_PRE_DRAW = 0x04,  // pre-drawn each frame
};

// entity_reg_t::flags.
enum : uint32_t { ENT_REG_WORLD = 0x1 };

// c_item_ops::type_id of the items of entities.
enum : int { CI_KIND_ENTITY = 2 };

// ---- models ----

// _zsm_alloc, _zsm_alloc_inst and _zsx_alloc* flags.
enum : uint32_t {
  ZSM_ALLOC_LOAD = 0x10,  // made at once: null when the model cannot be read (every instance is)
};

// zsm_inst_t::part_flags.
enum : uint8_t {
  ZSM_PART_VISIBLE = 0x01,
  ZSM_PART_STATIC = 0x02,  // never follows the pose (_zsm_set_static)
  ZSM_PART_UPDATE = 0x40,  // the pose moved it: zsm_update_gdata before it is drawn
};

// _zsm_adesc_create and zsm_adesc_*_flags flags.
enum : uint32_t {
  ZSM_ADESC_LOOP = 0x01,         // wraps at the end (as zsm_adesc_loop_forever)
  ZSM_ADESC_AUTO_REMOVE = 0x02,  // removed once stopped and faded out
};

// ---- user interface ----

// ui_winsert insert words (bits). Windows stack in bands, background lowest,
// then plain windows, dialogs and system windows; within a band the window
// shown last is on top.
enum : uint32_t {
  UI_WIN_DIALOG = 0x01,      // the dialog band; keys and pointer events stop at it
  UI_WIN_GAME = 0x04,        // a game window (a note for the game; no effect)
  UI_WIN_SYSTEM = 0x08,      // the system band, above dialogs (the console); stops events like a dialog
  UI_WIN_BACKGROUND = 0x10,  // the background band
  UI_WIN_PASSIVE = 0x20,     // takes no input: events go to the windows below
  UI_WIN_3D = 0x80,          // drawn into the world by ui_wdraw3d only; no input, not drawn by ui_process
};
// ui_wshow flags.
enum : uint32_t { UI_SHOW_FOCUS = 0x20000000 };  // the window also becomes the focused window
// ui_pshow: no pointer.
enum : int { UI_POINTER_NONE = -1 };

// ui_view_t::view_flags.
enum : uint32_t {
  UI_VF_BUTTON = 0x02,
  UI_VF_TEXT = 0x08,
  UI_VF_SLIDER = 0x10,
  UI_VF_LOGVIEW = 0x20,
  UI_VF_LIST = 0x100,
  UI_VF_DROPDOWN = 0x200,
  UI_VF_WINDOW = 0x400,
  UI_VF_HISTORYLINE = 0x800,
  UI_VF_INPUTLINE = 0x1000,
  UI_VF_GROUP = 0x80000000u,
};
// ui_view_t::input: what a view takes.
enum : uint8_t {
  UI_IN_POINTER = 0x02,  // the pointer hovers and clicks it
  UI_IN_KEYS = 0x04,     // keys reach it while it has the window's focus
  UI_IN_KEEP = 0x08,     // it keeps the focus when the pointer moves off it onto nothing
};
// ui_view_t::drawing.
enum : uint8_t {
  UI_DRAW_CACHED = 0x01,  // hands markup to its window's layer cache (zml_precache)
  UI_DRAW_LIVE = 0x02,    // draws every frame (draw)
};
// ui_view_t::size_flags: sizes a template did not give.
enum : uint8_t { UI_SIZE_NO_WIDTH = 0x01, UI_SIZE_NO_HEIGHT = 0x02 };
// ui_view_t::changed bits.
enum : uint32_t {
  UI_CHANGED_RECT = 0x01,
  UI_CHANGED_AREA = 0x02,
  UI_CHANGED_CONTENT = 0x04,
  UI_CHANGED_CHILDREN = 0x10,
  UI_CHANGED_LAYER = 0x20,
};
// ui_view_t::notify bits.
enum : uint32_t {
  UI_NOTIFY_TRACK_END = 0x04,       // a slider's track press ended
  UI_NOTIFY_RELEASED = 0x08,        // the view's event capture was given back
  UI_NOTIFY_REBUILD = 0x80000000u,  // markup must be laid out again (window size, fonts)
};
// ui_view_t::offset modes.
enum : uint32_t {
  UI_OFFSET_AREA = 0x01,    // the area moves with the rectangle (when it follows it)
  UI_OFFSET_MARKUP = 0x02,  // rendered markup moves without a rebuild
};

// Action codes (ui_view_t::action, ui_handler_t::handle) and what their
// ui_act_param_t carries.
enum : int {
  UI_ACT_FOCUS = 0,          // the view gained the focus (the pointer is on it)
  UI_ACT_UNFOCUS = 1,        // it lost it
  UI_ACT_PRESS = 2,          // pressed, or its value changed; word: the check state (data: a byte of it)
  UI_ACT_TEXT_CHANGING = 3,  // data: the proposed text; clear allow and answer true to refuse it
  UI_ACT_TEXT_CHANGED = 4,   // data: the new text
  UI_ACT_DRAG_START = 5,
  UI_ACT_DRAG_END = 6,
  UI_ACT_KEY_DOWN = 7,       // word: the scan code; modifiers
  UI_ACT_KEY_UP = 8,         // word: the scan code; modifiers
  UI_ACT_MOUSE_AXIS = 10,    // word: the axis bits
  UI_ACT_JOYSTICK = 11,      // word: the four flag bytes
  UI_ACT_POINTER_DOWN = 12,  // word: the button bits; modifiers; x, y
  UI_ACT_POINTER_UP = 13,    // word: the button bits; modifiers; x, y
  UI_ACT_DOUBLE_CLICK = 14,  // a second press on the view within 0.4 s; word: the button bits
  UI_ACT_POINTER_MOVE = 15,  // x, y (a value view: value in x)
  UI_ACT_CANCEL = 17,        // pending presses end: the window hides or its capture moved
  UI_ACT_SCROLL_UP = 18,
  UI_ACT_SCROLL_DOWN = 19,
  UI_ACT_ROW_FOCUS = 20,  // row: the list row
  UI_ACT_ROW_UNFOCUS = 21,
  UI_ACT_ROW_SELECT = 22,  // data: the row record
  UI_ACT_ROW_DESELECT = 23,
  UI_ACT_ROW_ACTIVATE = 24,
};
// ui_get_ctrlcallback bits.
enum : uint32_t {
  UI_CTRL_PRESS = 0x001,    // the first button or Enter goes down
  UI_CTRL_RELEASE = 0x002,  // the first button or Enter comes up (confirm)
  UI_CTRL_LEFT = 0x004,
  UI_CTRL_RIGHT = 0x008,
  UI_CTRL_UP = 0x010,
  UI_CTRL_DOWN = 0x020,
  UI_CTRL_DISMISS = 0x100,  // Escape goes down
};
// ui_event_t::type.
enum : int { UI_EV_NONE = 0, UI_EV_MOUSE = 1, UI_EV_KEY = 2, UI_EV_MOVE = 3, UI_EV_WHEEL = 4 };
// ui_event_t::buttons.
enum : uint32_t { UI_BUTTON_1 = 0x01, UI_BUTTON_2 = 0x02, UI_BUTTON_3 = 0x04 };
// ui_event_t::modifiers (and ui_act_param_t::modifiers).
enum : uint8_t {
  UI_MOD_LSHIFT = 0x01,
  UI_MOD_RSHIFT = 0x02,
  UI_MOD_SHIFT = 0x03,
  UI_MOD_LALT = 0x04,
  UI_MOD_RALT = 0x08,
  UI_MOD_ALT = 0x0C,
  UI_MOD_LCTRL = 0x10,
  UI_MOD_RCTRL = 0x20,
  UI_MOD_CTRL = 0x30,
};
// Key codes of key events: DirectInput scan codes.
enum : uint16_t {
  UI_KEY_ESCAPE = 0x01,
  UI_KEY_BACKSPACE = 0x0E,
  UI_KEY_TAB = 0x0F,
  UI_KEY_ENTER = 0x1C,
  UI_KEY_LCTRL = 0x1D,
  UI_KEY_LSHIFT = 0x2A,
  UI_KEY_C = 0x2E,
  UI_KEY_V = 0x2F,
  UI_KEY_RSHIFT = 0x36,
  UI_KEY_LALT = 0x38,
  UI_KEY_SPACE = 0x39,
  UI_KEY_PAD_DELETE = 0x53,
  UI_KEY_PAD_ENTER = 0x9C,
  UI_KEY_RCTRL = 0x9D,
  UI_KEY_RALT = 0xB8,
  UI_KEY_HOME = 0xC7,
  UI_KEY_UP = 0xC8,
  UI_KEY_PGUP = 0xC9,
  UI_KEY_LEFT = 0xCB,
  UI_KEY_RIGHT = 0xCD,
  UI_KEY_END = 0xCF,
  UI_KEY_DOWN = 0xD0,
  UI_KEY_PGDN = 0xD1,
  UI_KEY_INSERT = 0xD2,
  UI_KEY_DELETE = 0xD3,
};

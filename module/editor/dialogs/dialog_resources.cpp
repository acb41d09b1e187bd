// The dialog resources 100 to 113, font "MS Sans Serif" 8, as tables with
// their controls' places. Every control that is not a radio button of a
// running group starts a group, so each radio group runs from its first
// button to the next other control.
#include <iterator>

#include "editor/dialogs/editor_dialog.h"

namespace {

// The plain style of a control. RADIO is the one macro that leaves this bit out, which is how its
// button joins the group opened before it.
constexpr uint32_t G = W32_CTL_GROUP;
// Read-only fields keep the group bit, so they too end a radio group that stands before them.
constexpr uint32_t RO = W32_CTL_READONLY | W32_CTL_GROUP;
// For controls that start out disabled. No macro takes this style, so such rows are written out in
// full: the model of prefab_edge, and the part boxes and the All button of sky_switch.
constexpr uint32_t OFF = W32_CTL_DISABLED | W32_CTL_GROUP;

// Places in dialog units: x, y, width (a field's with its caption strip of
// l units at the left); one-line controls take the usual heights.
#define EDIT(id, text, x, y, w, l) {id, W32_EDIT, text, G, x, y, w, 12, l}
// Differs from EDIT in its style alone. The width includes the caption: the Origin field of
// prefab_edge is 140 units wide with l 40, which leaves 100 for the value.
#define EDIT_RO(id, text, x, y, w, l) {id, W32_EDIT, text, RO, x, y, w, 12, l}
// The height of 12 matches EDIT, so both can share a row; rows 15 units apart leave a gap of 3. An
// l of 0 gives the whole width to the box, for a caption that is drawn by a separate label or
// frame.
#define COMBO(id, text, x, y, w, l) {id, W32_COMBOBOX, text, G, x, y, w, 12, l}
// The height is the caller's, and there is no caption strip, so a visible heading needs a LABEL of
// its own, as in select_stamp.
#define LIST(id, text, x, y, w, h) {id, W32_LISTBOX, text, G, x, y, w, h, 0}
#define CHECK(id, text, x, y, w) {id, W32_CHECKBOX, text, G, x, y, w, 10, 0}
// Fourteen units tall, two more than a field, which matters when a row under the buttons is moved.
#define BUTTON(id, text, x, y, w) {id, W32_PUSHBUTTON, text, G, x, y, w, 14, 0}
// An id of -1 is repeated within a table and so cannot single out one control. A label that has to
// be told apart gets an id of its own, such as 900 to 908.
#define LABEL(id, text, x, y, w) {id, W32_STATIC, text, G, x, y, w, 12, 0}
// The frame does not own what it surrounds: the controls inside are ordinary rows, placed from the
// dialog's corner and not from the frame's. Moving a frame means moving each of them as well.
#define FRAME(id, text, x, y, w, h) {id, W32_GROUPBOX, text, G, x, y, w, h, 0}
// The group bit also separates two radio groups that follow each other directly. In signs, button
// 1099 comes right after 1098, and only this bit keeps the direction letters from joining the
// choices before them.
#define FIRST_RADIO(id, text, x, y, w) {id, W32_RADIOBUTTON, text, G, x, y, w, 10, 0}
// Has to follow its FIRST_RADIO, or another RADIO of the same group, directly in the table. Any
// other row placed between them carries the group bit and would cut the group in two.
#define RADIO(id, text, x, y, w) {id, W32_RADIOBUTTON, text, 0, x, y, w, 10, 0}
// Dialogs whose accepting button reads "Close" or "Find" write the row out with IDOK instead, so
// the id stays the same whatever the text says.
#define OK_BUTTON(x, y, w) BUTTON(IDOK, "OK", x, y, w)
// Absent from signs, used_stamps, select_stamp and settings, where IDOK is the sole closing
// button.
#define CANCEL_BUTTON(x, y, w) BUTTON(IDCANCEL, "Cancel", x, y, w)
// Used by the road, prefab, model, misc item and buildings tables, placed between OK and Cancel in
// each.
#define DEFAULTS_BUTTON(x, y, w) BUTTON(ID_USE_AS_DEFAULTS, "Use as defaults", x, y, w)

// The road's own fields on top, its two sides side by side (left, then
// right), the edge's flags and the buttons under them.
const w32_control_template_t road_edge[] = {
    COMBO(1020, "Road type", 6, 6, 190, 56), COMBO(1021, "Road shader", 202, 6, 184, 56),
    COMBO(1032, "Center shader", 6, 21, 190, 56),
    FIRST_RADIO(1102, "Road", 206, 22, 40), RADIO(1103, "City road", 250, 22, 56), RADIO(1104, "Terrain", 310, 22, 50),
    FRAME(-1, "Left side", 6, 38, 186, 240),
    EDIT(1000, "Quad count", 12, 50, 120, 66), EDIT(1001, "Profile coef.", 12, 64, 120, 66),
    EDIT(1004, "Height offset", 12, 78, 120, 66), EDIT(1006, "Railing offset", 12, 92, 120, 66),
    EDIT(1008, "Model offset", 12, 106, 120, 66), EDIT(1011, "Model distance", 12, 120, 120, 66),
    COMBO(1022, "Railing", 12, 134, 174, 66), COMBO(1023, "Model", 12, 148, 174, 66),
    COMBO(1024, "Terrain shader", 12, 162, 174, 66), COMBO(1028, "Terrain profile", 12, 176, 174, 66),
    COMBO(1030, "Vegetation", 12, 190, 174, 66), COMBO(1033, "Sidewalk", 12, 204, 174, 66),
    FRAME(-1, "Right side", 200, 38, 186, 240),
    EDIT(1002, "Quad count", 206, 50, 120, 66), EDIT(1003, "Profile coef.", 206, 64, 120, 66),
    EDIT(1005, "Height offset", 206, 78, 120, 66), EDIT(1007, "Railing offset", 206, 92, 120, 66),
    EDIT(1009, "Model offset", 206, 106, 120, 66), EDIT(1010, "Model distance", 206, 120, 120, 66),
    COMBO(1026, "Railing", 206, 134, 174, 66), COMBO(1027, "Model", 206, 148, 174, 66),
    COMBO(1025, "Terrain shader", 206, 162, 174, 66), COMBO(1029, "Terrain profile", 206, 176, 174, 66),
    COMBO(1031, "Vegetation", 206, 190, 174, 66), COMBO(1034, "Sidewalk", 206, 204, 174, 66),
    LABEL(-1, "Noise power", 12, 218, 66), FIRST_RADIO(1090, "0%", 78, 219, 32), RADIO(1091, "50%", 112, 219, 34),
    RADIO(1092, "100%", 148, 219, 38),
    LABEL(-1, "Noise power", 206, 218, 66), FIRST_RADIO(1093, "0%", 272, 219, 32), RADIO(1094, "50%", 306, 219, 34),
    RADIO(1095, "100%", 342, 219, 38),
    LABEL(-1, "Transition", 12, 232, 66), FIRST_RADIO(1096, "4", 78, 233, 32), RADIO(1097, "8", 112, 233, 34),
    RADIO(1098, "16", 148, 233, 38),
    LABEL(-1, "Transition", 206, 232, 66), FIRST_RADIO(1099, "4", 272, 233, 32), RADIO(1100, "8", 306, 233, 34),
    RADIO(1101, "16", 342, 233, 38),
    LABEL(-1, "Sidewalk size", 12, 246, 66), FIRST_RADIO(1105, "2 m", 78, 247, 32), RADIO(1106, "4 m", 112, 247, 34),
    RADIO(1107, "8 m", 148, 247, 38),
    LABEL(900, "Sidewalk size", 206, 246, 66), FIRST_RADIO(1108, "2m", 272, 247, 32), RADIO(1109, "4m", 306, 247, 34),
    RADIO(1110, "8m", 342, 247, 38),
    CHECK(1130, "Invert railing", 12, 262, 80), CHECK(1131, "Invert railing", 206, 262, 80),
    CHECK(1132, "Shift models", 98, 262, 80), CHECK(1133, "Shift models", 292, 262, 80),
    CHECK(1134, "No Traffic", 6, 284, 62), CHECK(1135, "Half road step", 72, 284, 76),
    CHECK(1136, "Show in ui map", 152, 284, 78), CHECK(1137, "No speed signs", 234, 284, 78),
    CHECK(1138, "No Boundary", 316, 284, 70),
    BUTTON(1050, "Edit Signs", 6, 300, 60), BUTTON(1051, "Edit Stamps", 70, 300, 64),
    OK_BUTTON(210, 300, 50), DEFAULTS_BUTTON(264, 300, 70), CANCEL_BUTTON(338, 300, 48),
};

// Control ids have a meaning only within their dialog: 1020 is the road type in road_edge but the
// prefab model here. The columns start at 6 and 154, each 140 wide with 8 between them. The
// Company caption is a label with its own id, so its box has an l of 0 and starts at 62, where the
// label ends.
const w32_control_template_t prefab_edge[] = {
    {1020, W32_COMBOBOX, "Prefab model", OFF, 6, 6, 288, 12, 62},
    EDIT(1002, "Y rotation", 6, 21, 140, 62), EDIT(1003, "Z rotation", 154, 21, 140, 62),
    CHECK(1131, "No Boundary", 6, 37, 90), CHECK(1132, "Show in ui map", 100, 37, 90),
    CHECK(1133, "State Border", 194, 37, 90),
    COMBO(1021, "Node #", 6, 52, 140, 62), EDIT_RO(1004, "Origin", 154, 52, 140, 40),
    COMBO(1022, "Terrain shader", 6, 67, 288, 62),
    EDIT(1000, "Quad Count", 6, 82, 140, 62), EDIT(1001, "Profile coef.", 154, 82, 140, 62),
    COMBO(1023, "Terrain profile", 6, 97, 140, 62), COMBO(1024, "Vegetation", 154, 97, 140, 44),
    CHECK(1130, "Use traffic light", 6, 114, 120),
    COMBO(1025, "Node 0", 6, 128, 140, 40), COMBO(1026, "Node 1", 154, 128, 140, 40),
    COMBO(1027, "Node 2", 6, 143, 140, 40), COMBO(1028, "Node 3", 154, 143, 140, 40),
    LABEL(900, "Company", 6, 158, 56), COMBO(1029, "Company", 62, 158, 232, 0),
    OK_BUTTON(118, 178, 50), DEFAULTS_BUTTON(172, 178, 70), CANCEL_BUTTON(246, 178, 48),
};

// Ids 1000 to 1005 are the position's X, Y, Z and then the direction's. The edge fields are
// read-only, so they display but take no typing. The untitled frame comes after the controls it
// encloses and ends at y 172, which leaves the buttons at 178 outside it.
const w32_control_template_t node[] = {
    LABEL(-1, "Position", 10, 14, 44), EDIT(1000, "X", 56, 14, 66, 10), EDIT(1001, "Y", 126, 14, 66, 10),
    EDIT(1002, "Z", 196, 14, 66, 10),
    LABEL(-1, "Direction", 10, 29, 44), EDIT(1003, "X", 56, 29, 66, 10), EDIT(1004, "Y", 126, 29, 66, 10),
    EDIT(1005, "Z", 196, 29, 66, 10),
    FRAME(-1, "Forward Edge", 10, 46, 124, 42), EDIT_RO(1006, "Type", 16, 58, 112, 30),
    EDIT_RO(1007, "Index", 16, 72, 112, 30),
    FRAME(-1, "Backward Edge", 140, 46, 124, 42), EDIT_RO(1008, "Type", 146, 58, 112, 30),
    EDIT_RO(1009, "Index", 146, 72, 112, 30),
    COMBO(1020, "Road name", 10, 96, 254, 50), CHECK(1130, "Show road name in UI map", 60, 111, 150),
    COMBO(1021, "Direction", 10, 126, 126, 50),
    COMBO(1022, "City 1", 10, 141, 126, 50), COMBO(1023, "City 2", 140, 141, 124, 30),
    CHECK(1131, "Disable city arrow", 60, 157, 120),
    FRAME(900, "", 4, 2, 266, 170),
    OK_BUTTON(164, 178, 50), CANCEL_BUTTON(220, 178, 50),
};

// Shares its caption with dialog 101, so the two can be told apart by resource id but not by
// title. The rotation ids differ as well: Z is 1000 and Y is 1001 here, while prefab_edge has Y at
// 1002 and Z at 1003.
const w32_control_template_t prefab_template[] = {
    COMBO(1020, "Prefab model", 6, 6, 208, 56), COMBO(1022, "Origin", 6, 21, 208, 56),
    EDIT(1000, "Rotation Z", 6, 36, 120, 56), EDIT(1001, "Rotation Y", 6, 51, 120, 56),
    OK_BUTTON(108, 70, 50), CANCEL_BUTTON(164, 70, 50),
};

// The signs listed on the left; the sign picked, its side and its board on the right.
const w32_control_template_t signs[] = {
    LIST(1070, "Signs", 10, 14, 100, 110), {1120, W32_TRACKBAR, "Position", G, 118, 14, 202, 12, 40},
    COMBO(1020, "Model", 118, 29, 202, 40),
    BUTTON(1050, "Add", 10, 128, 48), BUTTON(1051, "Remove", 62, 128, 48),
    FRAME(-1, "Road side", 118, 44, 202, 44), FIRST_RADIO(1090, "Left", 124, 56, 44), RADIO(1091, "Right", 170, 56, 44),
    EDIT(1000, "Offset", 124, 70, 92, 30), EDIT(1001, "Height", 222, 70, 92, 30),
    FRAME(-1, "Board", 118, 92, 202, 100), FIRST_RADIO(1092, "#1", 124, 104, 32), RADIO(1093, "#2", 158, 104, 32),
    RADIO(1094, "#3", 192, 104, 32),
    COMBO(1021, "Text #1", 124, 118, 190, 40), COMBO(1022, "Text #2", 124, 133, 190, 40),
    COMBO(1023, "Road", 124, 148, 190, 40),
    FIRST_RADIO(1095, "None", 124, 164, 36), RADIO(1096, "Left", 162, 164, 36), RADIO(1097, "Right", 200, 164, 38),
    RADIO(1098, "Straight", 240, 164, 50),
    FIRST_RADIO(1099, "None", 124, 178, 36), RADIO(1100, "N", 162, 178, 26), RADIO(1101, "E", 190, 178, 26),
    RADIO(1102, "S", 218, 178, 26), RADIO(1103, "W", 246, 178, 26),
    FRAME(900, "", 4, 2, 322, 196),
    {IDOK, W32_PUSHBUTTON, "Close", G, 274, 204, 52, 14, 0},
};

// The nine number fields are numbered by row and axis, as 1000 + 3 * row + axis: the Y scale is
// 1000 + 3 * 2 + 1 = 1007. The Z column is 62 wide instead of 66 so that it ends at 254, level
// with the right edge of the Model box.
const w32_control_template_t model_item[] = {
    LABEL(-1, "Position", 6, 6, 44), EDIT(1000, "X", 52, 6, 66, 10), EDIT(1001, "Y", 122, 6, 66, 10),
    EDIT(1002, "Z", 192, 6, 62, 10),
    LABEL(-1, "Rotation", 6, 21, 44), EDIT(1003, "X", 52, 21, 66, 10), EDIT(1004, "Y", 122, 21, 66, 10),
    EDIT(1005, "Z", 192, 21, 62, 10),
    LABEL(-1, "Scale", 6, 36, 44), EDIT(1006, "X", 52, 36, 66, 10), EDIT(1007, "Y", 122, 36, 66, 10),
    EDIT(1008, "Z", 192, 36, 62, 10),
    COMBO(1020, "Model", 6, 52, 248, 46),
    OK_BUTTON(82, 72, 50), DEFAULTS_BUTTON(136, 72, 70), CANCEL_BUTTON(210, 72, 44),
};

// X and Y are read-only: the dialog shows these values but does not let them be typed in.
const w32_control_template_t used_stamps[] = {
    LIST(1070, "Stamps", 6, 6, 100, 96), BUTTON(1050, "Clear All", 6, 106, 100),
    COMBO(1020, "Stamp template", 112, 6, 142, 56), COMBO(1021, "Stamp shader", 112, 21, 142, 56),
    EDIT_RO(1000, "X", 168, 36, 40, 10), EDIT_RO(1001, "Y", 212, 36, 42, 10),
    {IDOK, W32_PUSHBUTTON, "Close", G, 204, 106, 50, 14, 0},
};

// Each label is 12 units tall and starts at 4, so it ends at 16, exactly where its list begins.
// Both lists have the text of their label, though LIST reserves no strip for it.
const w32_control_template_t select_stamp[] = {
    LABEL(-1, "Stamp template", 6, 4, 110), LIST(1070, "Stamp template", 6, 16, 110, 100),
    LABEL(-1, "Stamp shader", 124, 4, 110), LIST(1071, "Stamp shader", 124, 16, 110, 100),
    OK_BUTTON(184, 122, 50),
};

// The accepting button reads "Find" but has the id IDOK, so code that handles the result checks
// for the same id as in the other dialogs.
const w32_control_template_t find[] = {
    EDIT(1000, "Edge index", 6, 6, 110, 50), COMBO(1020, "City", 6, 21, 188, 50),
    {IDOK, W32_PUSHBUTTON, "Find", G, 88, 40, 50, 14, 0}, CANCEL_BUTTON(144, 40, 50),
};

// A type shows some of the rows: labels that never show together share a place.
const w32_control_template_t misc_item[] = {
    COMBO(1020, "Misc item type", 6, 6, 228, 70),
    LABEL(900, "Skybox", 6, 21, 68), LABEL(901, "Point count", 6, 36, 68), LABEL(902, "Model", 6, 21, 68),
    LABEL(904, "Speed", 6, 51, 68), LABEL(905, "Delay at end", 6, 66, 68), LABEL(906, "Width", 6, 51, 68),
    LABEL(907, "Height", 6, 66, 68), LABEL(908, "Start rotation", 6, 81, 68),
    COMBO(1021, "", 76, 21, 158, 0),
    FIRST_RADIO(1090, "2", 76, 37, 26), RADIO(1091, "3", 104, 37, 26), RADIO(1092, "4", 132, 37, 26),
    FIRST_RADIO(1093, "Horizontal", 76, 97, 60), RADIO(1094, "Vertical", 140, 97, 60),
    EDIT(1000, "", 76, 51, 70, 0), EDIT(1001, "", 76, 66, 70, 0), EDIT(1002, "", 76, 81, 70, 0),
    CHECK(1130, "Follow dir", 6, 112, 70), CHECK(1131, "Bounce at end", 80, 112, 72),
    CHECK(1132, "Use curve", 156, 112, 70),
    CHECK(1133, "Active at night", 6, 126, 72), CHECK(1134, "Active at day", 80, 126, 72),
    BUTTON(1050, "Set Skybox", 156, 80, 78),
    OK_BUTTON(66, 144, 50), DEFAULTS_BUTTON(120, 144, 70), CANCEL_BUTTON(194, 144, 40),
};

// The frame titles serve as captions for the boxes inside, hence the l of 0. A frame reaches from
// 4 to 36 and its box from 17 to 29, which leaves room for the title above. Label 902 starts
// without text.
const w32_control_template_t buildings_edge[] = {
    FRAME(-1, "Buildings scheme", 6, 4, 228, 32), COMBO(1020, "Buildings scheme", 12, 17, 216, 0),
    FRAME(-1, "First Building look", 6, 40, 228, 32), COMBO(1021, "First Building look", 12, 53, 216, 0),
    LABEL(902, "", 6, 76, 228),
    OK_BUTTON(66, 92, 50), DEFAULTS_BUTTON(120, 92, 70), CANCEL_BUTTON(194, 92, 40),
};

// The labels end at 88 and the controls start at 90, so the far plane field needs no strip of its
// own and has an l of 0, although its text repeats the label.
const w32_control_template_t settings[] = {
    BUTTON(1050, "Background Color", 6, 6, 100), LABEL(-1, "Light environment:", 6, 25, 82),
    COMBO(1020, "Hour", 90, 25, 62, 22), COMBO(1021, "Min", 156, 25, 58, 18),
    LABEL(-1, "Far plane distance :", 6, 40, 82), EDIT(1000, "Far plane distance :", 90, 40, 62, 0),
    {IDOK, W32_PUSHBUTTON, "Close", G, 164, 60, 50, 14, 0},
};

// One set of fields serves whichever node the index box selects. The ids follow the same order as
// in node, 1000 to 1002 for the position and 1003 to 1005 for the direction, so a change to one
// table's numbering makes the two differ.
const w32_control_template_t misc_node[] = {
    COMBO(1020, "Node index", 6, 6, 120, 50),
    LABEL(-1, "Position", 6, 21, 44), EDIT(1000, "X", 52, 21, 60, 10), EDIT(1001, "Y", 114, 21, 60, 10),
    EDIT(1002, "Z", 176, 21, 58, 10),
    LABEL(-1, "Direction", 6, 36, 44), EDIT(1003, "X", 52, 36, 60, 10), EDIT(1004, "Y", 114, 36, 60, 10),
    EDIT(1005, "Z", 176, 36, 58, 10),
    OK_BUTTON(130, 56, 50), CANCEL_BUTTON(184, 56, 50),
};

// The box of part n has the id 1133 + n: part 5 is 1138 and opens the second row. The boxes stand
// 32 units apart, four to a row. They and the All button start disabled, while the four layer
// boxes above start enabled.
const w32_control_template_t sky_switch[] = {
    CHECK(1130, "Desert layer", 6, 6, 90), CHECK(1131, "Hills layer", 100, 6, 90),
    CHECK(1132, "Mountains layer", 6, 20, 90), CHECK(1133, "Sea layer", 100, 20, 90),
    FRAME(-1, "Visible parts", 6, 36, 188, 46),
    {1134, W32_CHECKBOX, "1", OFF, 12, 48, 28, 10, 0}, {1135, W32_CHECKBOX, "2", OFF, 44, 48, 28, 10, 0},
    {1136, W32_CHECKBOX, "3", OFF, 76, 48, 28, 10, 0}, {1137, W32_CHECKBOX, "4", OFF, 108, 48, 28, 10, 0},
    {1138, W32_CHECKBOX, "5", OFF, 12, 64, 28, 10, 0}, {1139, W32_CHECKBOX, "6", OFF, 44, 64, 28, 10, 0},
    {1140, W32_CHECKBOX, "7", OFF, 76, 64, 28, 10, 0}, {1141, W32_CHECKBOX, "8", OFF, 108, 64, 28, 10, 0},
    {1050, W32_PUSHBUTTON, "All", OFF, 148, 54, 40, 14, 0},
    OK_BUTTON(90, 88, 50), CANCEL_BUTTON(144, 88, 50),
};

// The count comes from the array's own type, so rows can be added to a table without touching this
// list. It has to be given the array itself; std::size does not accept a pointer.
#define DIALOG(id, caption, controls, cx, cy) \
  {id, caption, controls, static_cast<int>(std::size(controls)), cx, cy}

// The order of entries does not matter, but each resource id has to be unique, since the lookup
// below stops at the first match. A dialog's size has to be kept in step with its controls by
// hand: in road_edge, Cancel ends at 386 by 314, which leaves a margin of 6 inside 392 by 320.
const w32_dialog_template_t dialogs[] = {
    DIALOG(100, "Road Edge Properties", road_edge, 392, 320),
    DIALOG(101, "Prefab Edge Properties", prefab_edge, 300, 198),
    DIALOG(102, "Node Properties", node, 274, 198),
    DIALOG(103, "Prefab Edge Properties", prefab_template, 220, 90),
    DIALOG(104, "Signs Properties", signs, 330, 224),
    DIALOG(105, "Model Item Properties", model_item, 260, 92),
    DIALOG(106, "Used Stamps", used_stamps, 260, 126),
    DIALOG(107, "Select Stamp", select_stamp, 240, 142),
    DIALOG(108, "Find", find, 200, 60),
    DIALOG(109, "Misc Item Properties", misc_item, 240, 164),
    DIALOG(110, "Buildings Edge Properties", buildings_edge, 240, 112),
    DIALOG(111, "Editor Settings", settings, 220, 80),
    DIALOG(112, "Misc Node Properties", misc_node, 240, 76),
    DIALOG(113, "Sky Switch Properties", sky_switch, 200, 108),
};

// Its address is the handle: unique in the process, never dereferenced.
char instance_mark;

}  // namespace

// Returns the same non-null value on each call, and the dialogs are registered under it.
HINSTANCE editor_module_instance() { return reinterpret_cast<HINSTANCE>(&instance_mark); }

// The loop variable has to stay a reference: the address passed on is then that of the table
// entry, which lives as long as the process, and not that of a local copy gone after each step.
void register_editor_dialogs() {
  // Registering again replaces the same tables; cheap, and it survives a
  // stand-in that was reset in between.
  for (const w32_dialog_template_t& d : dialogs) w32_register_dialog(editor_module_instance(), &d);
}

// Reads the table directly, so it works whether or not the dialogs have been registered. The
// result points into static data and must not be freed; an id outside the table, such as 114,
// gives null.
const w32_dialog_template_t* editor_dialog_template(int resource_id) {
  for (const w32_dialog_template_t& d : dialogs)
    if (d.resource_id == resource_id) return &d;
  return nullptr;
}

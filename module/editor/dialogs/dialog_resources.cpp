// The dialog resources 100 to 113, font "MS Sans Serif" 8, as tables. Every
// control that is not a radio button of a running group starts a group, so
// each radio group runs from its first button to the next other control.
#include <iterator>

#include "editor/dialogs/editor_dialog.h"

namespace {

constexpr uint32_t G = W32_CTL_GROUP;
constexpr uint32_t RO = W32_CTL_READONLY | W32_CTL_GROUP;
constexpr uint32_t OFF = W32_CTL_DISABLED | W32_CTL_GROUP;

#define EDIT(id, text) {id, W32_EDIT, text, G}
#define COMBO(id, text) {id, W32_COMBOBOX, text, G}
#define LIST(id, text) {id, W32_LISTBOX, text, G}
#define CHECK(id, text) {id, W32_CHECKBOX, text, G}
#define BUTTON(id, text) {id, W32_PUSHBUTTON, text, G}
#define LABEL(id, text) {id, W32_STATIC, text, G}
#define FIRST_RADIO(id, text) {id, W32_RADIOBUTTON, text, G}
#define RADIO(id, text) {id, W32_RADIOBUTTON, text, 0}
#define OK_BUTTON {IDOK, W32_PUSHBUTTON, "OK", G}
#define CANCEL_BUTTON {IDCANCEL, W32_PUSHBUTTON, "Cancel", G}
#define DEFAULTS_BUTTON {ID_USE_AS_DEFAULTS, W32_PUSHBUTTON, "Use as defaults", G}

const w32_control_template_t road_edge[] = {
    COMBO(1020, "Road type"), COMBO(1021, "Road shader"), COMBO(1032, "Center shader"),
    FIRST_RADIO(1102, "Road"), RADIO(1103, "City road"), RADIO(1104, "Terrain"),
    EDIT(1000, "Quad count"), EDIT(1001, "Profile coef."), EDIT(1004, "Height offset"),
    EDIT(1006, "Railing offset"), EDIT(1008, "Model offset"), EDIT(1011, "Model distance"),
    COMBO(1022, "Railing"), COMBO(1023, "Model"), COMBO(1024, "Terrain shader"), COMBO(1028, "Terrain profile"),
    COMBO(1030, "Vegetation"), COMBO(1033, "Sidewalk"),
    EDIT(1002, "Quad count"), EDIT(1003, "Profile coef."), EDIT(1005, "Height offset"),
    EDIT(1007, "Railing offset"), EDIT(1009, "Model offset"), EDIT(1010, "Model distance"),
    COMBO(1026, "Railing"), COMBO(1027, "Model"), COMBO(1025, "Terrain shader"), COMBO(1029, "Terrain profile"),
    COMBO(1031, "Vegetation"), COMBO(1034, "Sidewalk"),
    LABEL(-1, "Noise power"), FIRST_RADIO(1090, "0%"), RADIO(1091, "50%"), RADIO(1092, "100%"),
    LABEL(-1, "Noise power"), FIRST_RADIO(1093, "0%"), RADIO(1094, "50%"), RADIO(1095, "100%"),
    LABEL(-1, "Transition"), FIRST_RADIO(1096, "4"), RADIO(1097, "8"), RADIO(1098, "16"),
    LABEL(-1, "Transition"), FIRST_RADIO(1099, "4"), RADIO(1100, "8"), RADIO(1101, "16"),
    LABEL(-1, "Sidewalk size"), FIRST_RADIO(1105, "2 m"), RADIO(1106, "4 m"), RADIO(1107, "8 m"),
    LABEL(900, "Sidewalk size"), FIRST_RADIO(1108, "2m"), RADIO(1109, "4m"), RADIO(1110, "8m"),
    CHECK(1130, "Invert railing"), CHECK(1131, "Invert railing"), CHECK(1132, "Shift models"),
    CHECK(1133, "Shift models"), CHECK(1134, "No Traffic"), CHECK(1135, "Half road step"),
    CHECK(1136, "Show in ui map"), CHECK(1137, "No speed signs"), CHECK(1138, "No Boundary"),
    BUTTON(1050, "Edit Signs"), BUTTON(1051, "Edit Stamps"),
    OK_BUTTON, DEFAULTS_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t prefab_edge[] = {
    {1020, W32_COMBOBOX, "Prefab model", OFF}, EDIT(1002, "Y rotation"), EDIT(1003, "Z rotation"),
    CHECK(1131, "No Boundary"), CHECK(1132, "Show in ui map"), CHECK(1133, "State Border"),
    COMBO(1021, "Node #"), {1004, W32_EDIT, "Origin", RO}, COMBO(1022, "Terrain shader"),
    EDIT(1000, "Quad Count"), EDIT(1001, "Profile coef."), COMBO(1023, "Terrain profile"), COMBO(1024, "Vegetation"),
    CHECK(1130, "Use traffic light"), COMBO(1025, "Node 0"), COMBO(1026, "Node 1"), COMBO(1027, "Node 2"),
    COMBO(1028, "Node 3"), LABEL(900, "Company"), COMBO(1029, "Company"),
    OK_BUTTON, DEFAULTS_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t node[] = {
    LABEL(-1, "Position"), EDIT(1000, "X"), EDIT(1001, "Y"), EDIT(1002, "Z"),
    LABEL(-1, "Direction"), EDIT(1003, "X"), EDIT(1004, "Y"), EDIT(1005, "Z"),
    {-1, W32_GROUPBOX, "Forward Edge", G}, {1006, W32_EDIT, "Type", RO}, {1007, W32_EDIT, "Index", RO},
    {-1, W32_GROUPBOX, "Backward Edge", G}, {1008, W32_EDIT, "Type", RO}, {1009, W32_EDIT, "Index", RO},
    COMBO(1020, "Road name"), CHECK(1130, "Show road name in UI map"), COMBO(1021, "Direction"),
    COMBO(1022, "City 1"), COMBO(1023, "City 2"), CHECK(1131, "Disable city arrow"),
    {900, W32_GROUPBOX, "", G},
    OK_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t prefab_template[] = {
    COMBO(1020, "Prefab model"), COMBO(1022, "Origin"), EDIT(1000, "Rotation Z"), EDIT(1001, "Rotation Y"),
    OK_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t signs[] = {
    LIST(1070, "Signs"), {1120, W32_TRACKBAR, "Position", G}, COMBO(1020, "Model"),
    BUTTON(1050, "Add"), BUTTON(1051, "Remove"),
    {-1, W32_GROUPBOX, "Road side", G}, FIRST_RADIO(1090, "Left"), RADIO(1091, "Right"),
    EDIT(1000, "Offset"), EDIT(1001, "Height"),
    {-1, W32_GROUPBOX, "Board", G}, FIRST_RADIO(1092, "#1"), RADIO(1093, "#2"), RADIO(1094, "#3"),
    COMBO(1021, "Text #1"), COMBO(1022, "Text #2"), COMBO(1023, "Road"),
    FIRST_RADIO(1095, "None"), RADIO(1096, "Left"), RADIO(1097, "Right"), RADIO(1098, "Straight"),
    FIRST_RADIO(1099, "None"), RADIO(1100, "N"), RADIO(1101, "E"), RADIO(1102, "S"), RADIO(1103, "W"),
    {900, W32_GROUPBOX, "", G},
    {IDOK, W32_PUSHBUTTON, "Close", G},
};

const w32_control_template_t model_item[] = {
    LABEL(-1, "Position"), EDIT(1000, "X"), EDIT(1001, "Y"), EDIT(1002, "Z"),
    LABEL(-1, "Rotation"), EDIT(1003, "X"), EDIT(1004, "Y"), EDIT(1005, "Z"),
    LABEL(-1, "Scale"), EDIT(1006, "X"), EDIT(1007, "Y"), EDIT(1008, "Z"),
    COMBO(1020, "Model"),
    OK_BUTTON, DEFAULTS_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t used_stamps[] = {
    LIST(1070, "Stamps"), BUTTON(1050, "Clear All"), COMBO(1020, "Stamp template"), COMBO(1021, "Stamp shader"),
    {1000, W32_EDIT, "X", RO}, {1001, W32_EDIT, "Y", RO},
    {IDOK, W32_PUSHBUTTON, "Close", G},
};

const w32_control_template_t select_stamp[] = {
    LIST(1070, "Stamp template"), LIST(1071, "Stamp shader"),
    OK_BUTTON,
};

const w32_control_template_t find[] = {
    EDIT(1000, "Edge index"), COMBO(1020, "City"),
    {IDOK, W32_PUSHBUTTON, "Find", G}, CANCEL_BUTTON,
};

const w32_control_template_t misc_item[] = {
    COMBO(1020, "Misc item type"),
    LABEL(900, "Skybox"), LABEL(901, "Point count"), LABEL(902, "Model"), LABEL(904, "Speed"),
    LABEL(905, "Delay at end"), LABEL(906, "Width"), LABEL(907, "Height"), LABEL(908, "Start rotation"),
    COMBO(1021, ""),
    FIRST_RADIO(1090, "2"), RADIO(1091, "3"), RADIO(1092, "4"),
    FIRST_RADIO(1093, "Horizontal"), RADIO(1094, "Vertical"),
    EDIT(1000, ""), EDIT(1001, ""), EDIT(1002, ""),
    CHECK(1130, "Follow dir"), CHECK(1131, "Bounce at end"), CHECK(1132, "Use curve"),
    CHECK(1133, "Active at night"), CHECK(1134, "Active at day"),
    BUTTON(1050, "Set Skybox"),
    OK_BUTTON, DEFAULTS_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t buildings_edge[] = {
    {-1, W32_GROUPBOX, "Buildings scheme", G}, COMBO(1020, "Buildings scheme"),
    {-1, W32_GROUPBOX, "First Building look", G}, COMBO(1021, "First Building look"),
    LABEL(902, ""),
    OK_BUTTON, DEFAULTS_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t settings[] = {
    BUTTON(1050, "Background Color"), LABEL(-1, "Light environment:"), COMBO(1020, "Hour"), COMBO(1021, "Min"),
    LABEL(-1, "Far plane distance :"), EDIT(1000, "Far plane distance :"),
    {IDOK, W32_PUSHBUTTON, "Close", G},
};

const w32_control_template_t misc_node[] = {
    COMBO(1020, "Node index"),
    LABEL(-1, "Position"), EDIT(1000, "X"), EDIT(1001, "Y"), EDIT(1002, "Z"),
    LABEL(-1, "Direction"), EDIT(1003, "X"), EDIT(1004, "Y"), EDIT(1005, "Z"),
    OK_BUTTON, CANCEL_BUTTON,
};

const w32_control_template_t sky_switch[] = {
    CHECK(1130, "Desert layer"), CHECK(1131, "Hills layer"), CHECK(1132, "Mountains layer"), CHECK(1133, "Sea layer"),
    {-1, W32_GROUPBOX, "Visible parts", G},
    {1134, W32_CHECKBOX, "1", OFF}, {1135, W32_CHECKBOX, "2", OFF}, {1136, W32_CHECKBOX, "3", OFF},
    {1137, W32_CHECKBOX, "4", OFF}, {1138, W32_CHECKBOX, "5", OFF}, {1139, W32_CHECKBOX, "6", OFF},
    {1140, W32_CHECKBOX, "7", OFF}, {1141, W32_CHECKBOX, "8", OFF}, {1050, W32_PUSHBUTTON, "All", OFF},
    OK_BUTTON, CANCEL_BUTTON,
};

#define DIALOG(id, caption, controls) {id, caption, controls, static_cast<int>(std::size(controls))}

const w32_dialog_template_t dialogs[] = {
    DIALOG(100, "Road Edge Properties", road_edge),
    DIALOG(101, "Prefab Edge Properties", prefab_edge),
    DIALOG(102, "Node Properties", node),
    DIALOG(103, "Prefab Edge Properties", prefab_template),
    DIALOG(104, "Signs Properties", signs),
    DIALOG(105, "Model Item Properties", model_item),
    DIALOG(106, "Used Stamps", used_stamps),
    DIALOG(107, "Select Stamp", select_stamp),
    DIALOG(108, "Find", find),
    DIALOG(109, "Misc Item Properties", misc_item),
    DIALOG(110, "Buildings Edge Properties", buildings_edge),
    DIALOG(111, "Editor Settings", settings),
    DIALOG(112, "Misc Node Properties", misc_node),
    DIALOG(113, "Sky Switch Properties", sky_switch),
};

// Its address is the handle: unique in the process, never dereferenced.
char instance_mark;

}  // namespace

HINSTANCE editor_module_instance() { return reinterpret_cast<HINSTANCE>(&instance_mark); }

void register_editor_dialogs() {
  // Registering again replaces the same tables; cheap, and it survives a
  // stand-in that was reset in between.
  for (const w32_dialog_template_t& d : dialogs) w32_register_dialog(editor_module_instance(), &d);
}

const w32_dialog_template_t* editor_dialog_template(int resource_id) {
  for (const w32_dialog_template_t& d : dialogs)
    if (d.resource_id == resource_id) return &d;
  return nullptr;
}

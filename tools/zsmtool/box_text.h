// The readable text zsmtool turns into model and animation files.
//
// A model: one command a line, '#' to the end of a line is a comment.
//   material PATH                 the next material slot ("-" for an empty one)
//   bone NAME PARENT X Y Z [AX AY AZ DEG]
//                                 PARENT "-" or an earlier bone; the rest pose
//                                 relative to the parent, turned DEG degrees about the axis
//   part NAME BONE SLOT [hidden]  BONE and SLOT may be "-"
//   box CX CY CZ SX SY SZ         adds a box (centre, size) to the last part
//   cylinder CX CY CZ R L AXIS N  adds a closed cylinder (centre, radius, length
//                                 along AXIS x, y or z, N sides 3 .. 64) to the last part
//   prism CX CY CZ SX SY SZ AXIS  adds a gable (a triangular prism filling the box, its ridge
//                                 along the top in AXIS x or z) to the last part
//   uv U0 V0 U1 V1                the later shapes take their texture coordinates from
//                                 this rectangle of the image instead of all of it ("uv -")
//
// An animation:
//   anim NAME FRAMES LENGTH       LENGTH in seconds from the first frame to the last
//   track BONE
//   key X Y Z [AX AY AZ DEG]      one a frame, in order, for the last track
#pragma once

#include <string>

#include "zsm/model_file.h"

namespace zsmtool {

// False with "name:line: cause" in why.
bool parse_model(const std::string& text, const std::string& name, zsmf::model_t* out, std::string* why);
bool parse_anim(const std::string& text, const std::string& name, zsmf::anim_t* out, std::string* why);

// Adds an axis-aligned box: 24 vertices with face normals, 12 triangles
// wound counter-clockwise seen from outside.
void add_box(zsmf::part_t* part, const float centre[3], const float size[3]);
// Adds a cylinder: smooth sides and flat caps, wound counter-clockwise seen
// from outside; axis 0, 1 or 2.
void add_cylinder(zsmf::part_t* part, const float centre[3], float radius, float length, int axis, int sides);
// Adds a gable roof's prism filling the box (centre, size), its ridge along
// axis 0 or 2 at the top; wound counter-clockwise seen from outside.
void add_prism(zsmf::part_t* part, const float centre[3], const float size[3], int axis);

}  // namespace zsmtool

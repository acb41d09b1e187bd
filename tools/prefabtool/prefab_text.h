// The readable form of a prefab file (version 10) that prefabtool builds
// from and dumps to. One command a line; '#' to the end of a line is a
// comment; numbers are decimal (floats as C reads them), words are unsigned
// or signed 32-bit integers.
//
//   part NAME MATERIAL [FLAGS]      a part; the following lines add to it:
//     vertex X Y Z NX NY NZ U V
//     quad X0 Z0 X1 Z1 Y            a flat rectangle facing up (4 vertices, 2 triangles)
//     tri A B C                     indices into the part's vertices
//   node X Y Z DX DY DZ             a node; the following lines add to it:
//     table K V0 .. V31             node table K (0 .. 3); missing values 0
//     boundary X Y Z
//     lanes A1 A2 A3 B1 B2 B3       the two lane curve groups (default -1)
//   sign X Y Z QW QX QY QZ INDEX [ROW0 PAIR0 ROW1 PAIR1 ROW2 PAIR2] [raw HEX16]
//   box SX SY SZ X Y Z [QW QX QY QZ]
//   curve FLAGS [NEXT0 OTHER0 NEXT1 OTHER1 NEXT2 OTHER2] [raw HEX32]
//     cpoint SX SY SZ TX TY TZ EX EY EZ FX FY FZ WORD
//   light X Y Z QW QX QY QZ TYPE
//   point X Y Z QW QX QY QZ TYPE
//
// Names are at most 15 characters. A dump builds back to the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prefabtool {

// False with "line N: cause" in why.
bool build(const std::string& text, std::vector<uint8_t>* out, std::string* why);
// False with the cause in why when the bytes are no whole prefab file:
// a version other than 10, a body count that differs from the header's,
// an index past its part's vertices, a cut file or bytes after its end.
bool dump(const std::vector<uint8_t>& bytes, std::string* out, std::string* why);

}  // namespace prefabtool

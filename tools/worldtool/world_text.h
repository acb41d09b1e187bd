// The world tool's readable form of a precompiled world map or sky
// directory: "textures", "mesh.dat", "mesh%04x.gdt", "lmap%04x" (one per
// mesh, empty without lightmaps), when the text has one, "vtree.bsp", and
// with a sector grid the collision files "aabb.dat" and "aabb%04x%04x%04x.btr".
//
// One record per line: a keyword, then values and key=value fields; '#'
// starts a comment. Lists are comma-separated without blanks; floats as C
// writes them ("dump" writes 9 significant digits, so that a dump builds the
// same bytes again).
//
//   material NAME                     one per line, numbered from 0
//   mesh                              starts the next mesh
//   part material=0 flags=0x0 surface=0 distance=0 color=255,255,255,255
//        sphere=auto|x,y,z,r          starts a part of the current mesh
//        collision=1                  0: its triangles stay out of the sectors
//   box min=x,y,z max=x,y,z           shapes add their vertices to the part,
//   quad p=x,y,z,x,y,z,x,y,z,x,y,z      in the part's colour; a lightmapped
//   terrain origin=x,y,z cells=nx,nz    part (flags 0x02) gets lightmap
//           step=s height=h seed=k      coordinates over its shapes' extent
//   dome radius=r rings=n segments=m top=r,g,b,a bottom=r,g,b,a
//   vertex p=x,y,z [n=x,y,z] [c=r,g,b,a] [uv0=u,v] [uv1=u,v] [uv3=a,b,c,d]
//   triangle a,b,c                    indices into the part's vertices
//   lightmap size=w,h values=a,b controller=-1 rgb=r,g,b | hex=RRGGBB...
//                                     one map of the part's lightmap group
//   cluster                           the next cluster; its sphere tree follows:
//   sphere x,y,z,r                      an inner node (then its two subtrees)
//   leaf x,y,z,r|auto entries=a,b     a leaf ("mesh.dat" entries)
//   plane a,b,c,d                     the plane tree after the clusters: an inner node
//   cell clusters=a,b                 a leaf: the clusters seen from the cell
//   vtree grid=n                      instead of clusters and planes: an n x n
//                                     grid over the parts, every cell seeing every cluster
//   generate size=s step=t seed=k material=0 tile=n
//                                     a square terrain of meshes (tile x tile cells each)
//   ground origin=x,y,z cells=nx,nz step=s tile=10 material=0 color=r,g,b,a
//   heights h,h,...                   a land of (nx + 1) x (nz + 1) heights over origin y, one
//                                     "heights" line a row along x; laid out after every other
//                                     mesh, a mesh a row of tiles of tile x tile cells (a part
//                                     each), seen from every cell of the plane tree, without
//                                     collision
//   include NAME                      (world_text_read) the lines of NAME, a plain file name
//                                     beside the text
//   sectors size=s [origin=x,y,z]     the collision sectors: every triangle goes to
//                                     the sector of its centre (origin whole numbers;
//                                     by default the map's lowest corner is key 0)
//
// "mesh.dat" gets one entry per part in mesh and part order. A part above
// 65535 indices or 65536 vertices is split into parts of the same kind, each
// with its own entry and a copy of the lightmap group. Sphere z is the
// world's; the file keeps it negated.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// File name -> bytes.
using world_files_t = std::map<std::string, std::vector<uint8_t>>;

// The generated terrain's heights as a size x size PNG of 16-bit grey
// samples, row by row (the lowest sample 0, the highest 65535), for a
// height map's image.
std::vector<uint8_t> world_height_png(uint32_t size, uint32_t seed);

// Reads a world text, each "include NAME" line replaced by the lines of NAME
// (a plain file name beside the text; an included file includes nothing).
bool world_text_read(const std::string& path, std::string* text, std::string* error);

bool world_text_build(const std::string& text, world_files_t* out, std::string* error);
bool world_text_dump(const world_files_t& files, std::string* text, std::string* error);

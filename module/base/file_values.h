// Vectors and quaternions through the engine's files, little-endian.
#pragma once

#include "vx/math.h"

struct vfs_file_t;

// Little-endian floats, one vfs call each; the bytes the calls reported.
// A read changes v or q only when every byte came in.
int write_vec3(vfs_file_t* file, const float* v);
int read_vec3(vfs_file_t* file, float* v);
// Four floats in the stored order w, x, y, z.
int write_quat(vfs_file_t* file, const orvex::quat_t& q);
int read_quat(vfs_file_t* file, orvex::quat_t& q);

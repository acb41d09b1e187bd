// Rotation helpers shared by the math sources.
#pragma once

#include <numbers>

namespace vx::math {

constexpr float deg_to_rad = std::numbers::pi_v<float> / 180.0f;
constexpr float rad_to_deg = 180.0f / std::numbers::pi_v<float>;

// The 3x3 rotation (row by row) of a yaw-pitch-roll vector: Ry * Rx * Rz.
void ypr_rotation(float r[9], const float ypr[3]);

}  // namespace vx::math

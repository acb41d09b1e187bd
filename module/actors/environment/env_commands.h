// The developer's console commands on the environment and the view.
#pragma once

// "g_set_time HOUR", "g_set_fov DEGREES", "g_set_fp CM", "g_set_cloud": nothing
// without an environment or, for the first three, with another argument count.
void set_time_command();
void set_fov_command();
void set_far_plane_command();
void set_cloud_command();

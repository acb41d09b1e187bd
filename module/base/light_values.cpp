/*
 * Defines the shared light values with their start state, which holds until a writer changes them:
 * no environment and a black sun.
 */
#include "base/light_values.h"

c_item_t* env_handle = nullptr;
float env_sun_direction[3] = {0.0f, 0.0f, 0.0f};
float env_sun_diffuse[3] = {0.0f, 0.0f, 0.0f};
float env_sun_ambient[3] = {0.0f, 0.0f, 0.0f};
uint32_t vegetation_light_colour = 0xFFFFFFFFu;
uint32_t env_skybox_model_colour = 0;
uint8_t env_light_changed = 0;
uint8_t game_night_flag = 0;
int mirror_pass = 0;
uint8_t skybox_pass_flag = 0;
uint8_t lightning_flash = 0;
float view_far_distance = 20000.0f;

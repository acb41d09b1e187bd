// Screenshots "/screenshots/klvr_%05d.png".
#pragma once

struct gfx_image_t;

// Asks the engine for the next frame; it arrives at save_screenshot.
void request_screenshot();
// Writes "/screenshots/klvr_%05d.png" at the first free number; never overwrites.
void save_screenshot(const gfx_image_t* image);

// The prompts of the Win32 stand-in answered by a person in the game's
// window (private): set while the window and its GL context live.
#pragma once

#include <SDL.h>

namespace vx::gfx {

void desk_open(SDL_Window* window, void* context);
void desk_close();
// The frame is done and about to be shown.
void desk_frame_done();

}  // namespace vx::gfx

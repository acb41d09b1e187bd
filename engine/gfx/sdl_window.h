// The game's window where a display is (private): an SDL2 window whose
// events reach the input family, the activation path and the console.
#pragma once

#include <SDL.h>

namespace vx::gfx {

// A hidden window with GL attributes set; null (SDL_GetError says why) when there is none.
SDL_Window* sdl_window_open();
void sdl_window_close(SDL_Window* window);
// Reads the window's events: keys, mouse, wheel and joysticks go to the input
// family, focus to the activation path, a close asks the game to quit.
void sdl_window_pump();
// One event, as the pump hands it on.
void sdl_window_handle(const SDL_Event& event);

}  // namespace vx::gfx

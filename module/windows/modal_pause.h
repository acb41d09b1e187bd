// What a modal window of a running game takes while it is shown: the world
// paused (still drawn behind it) and the in-game menu key. Hiding gives
// back exactly what the showing took, so the pause count returns to where
// it was whichever way the window closes.
#pragma once

class modal_pause_t {
 public:
  // unbind_game_menu and one pause of the current world; a second take
  // without a give is ignored.
  void take();
  void give();
  bool taken() const { return taken_; }

 private:
  bool taken_ = false;
};

// The pointer: 0 shows it, -1 hides it.
void show_pointer(int mode);
// Hides the handler's window.
class ui_handler_t;
void hide_own_window(const ui_handler_t* handler);

// Registration of every class the engine creates by type name.
#pragma once

// The world types first, then the game's classes, then the render queues;
// ends holding the memory manager's lock twice (released at the guard's
// system message 3).
void register_game_classes();

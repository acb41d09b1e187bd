// Which view the world is being drawn into, for draws below the frame that
// skip work in a rear-view mirror. The frame's render passes set it.
#pragma once

// The mirror view's type plus one while it renders; 0 for every other view.
extern int mirror_pass;

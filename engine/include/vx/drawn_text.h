// The texts a frame drew, for the host's --drawn-text FILE: each markup
// buffer queued for drawing gives its visible glyphs as lines of text, and a
// screen capture appends that frame's lines to the file. Off unless a file is
// named; then the only cost is building the lines.
#pragma once

#pragma GCC visibility push(default)

extern "C" {

// Starts the record into the host file at path (emptied now); false when it cannot be written.
bool vx_drawn_text_to(const char* path);
bool vx_drawn_text_on(void);
// One laid-out line: x, y its first glyph's window pixels (y up), text its characters.
void vx_drawn_text_note(float x, float y, const char* text, unsigned length);
// Called at a screen capture: the lines noted in this frame go to the file.
void vx_drawn_text_capture(void);
}

#pragma GCC visibility pop

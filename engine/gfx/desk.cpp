// The prompts a person answers in the game's window: message boxes, file
// dialogs, the colour chooser and the module's modal dialogs, drawn with
// Dear ImGui over a still of the frame that asked. A dialog drives the
// stand-in's control model through w32::act, with the messages a script's
// actions send; actions wait for the end of the frame that saw them, so a
// dialog or box they open runs a modal loop of its own.
#include "gfx/desk.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#define VX_DESK_GL_OWN
#include "gfx/desk_gl.h"
#include "gfx/sdl_window.h"
#include "imgui.h"
#include "imgui_impl_opengl2.h"
#include "imgui_impl_sdl.h"
#include "imgui_internal.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/win32_script.h"
#include "win32/buttons.h"

// Runs each prompt as a nested loop inside the call that asked for it, so the caller waits until
// the person has answered. desk_open makes the single desk and load_gl fills this table of GL
// entry points; after that frame_done keeps a picture of the frames shown. A prompt calls start,
// which sets ImGui up on first use, and then modal, which gathers input, calls the prompt's draw
// function, renders and runs the queued actions. depth_ counts the prompts open inside each other.
// quit_ cancels them all, and the outermost then posts the quit again for the game.
vx_desk_gl_t vx_desk_gl;

namespace vx::gfx {
namespace {

namespace fs = std::filesystem;
using action_t = w32::dialog_script_t::action_t;
using script_t = w32::dialog_script_t;

// Shared by the prompts: a window takes its size from its content and cannot be dragged, and each
// prompt centres it again every frame.
constexpr ImGuiWindowFlags box_flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings;

// GetKeyIndex turns ImGui's key name into the index the SDL backend reports. A held key repeats,
// so holding an arrow keeps walking.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); }

// Characters typed this frame, as text.
std::string typed() {
  std::string out;
  // Only printable ASCII, 32 to 126, passes, so Tab and Enter never become part of a search
  // prefix.
  for (ImWchar c : ImGui::GetIO().InputQueueCharacters)
    if (c >= 32 && c < 127) out += static_cast<char>(c);
  return out;
}

// Frames the item submitted last, so it must be called straight after that item, before anything
// else is drawn.
void focus_frame() {
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), IM_COL32(255, 220, 120, 255),
                                      0.0f, 0, 1.5f);
}

// The first row from `from` on whose text starts with prefix (any case), or -1.
int row_starting(const std::vector<std::string>& rows, const std::string& prefix, int from) {
  // The search wraps: from 3 in five rows it tries 3, 4, 0, 1, 2. A start equal to the row count
  // wraps to 0, which the caller relies on when it passes row + 1. With no rows the loop does not
  // run, so there is no division by zero.
  const int n = static_cast<int>(rows.size());
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    if (strncasecmp(rows[static_cast<size_t>(i)].c_str(), prefix.c_str(), prefix.size()) == 0) return i;
  }
  return -1;
}

// Owns the ImGui context and the still textures, but only borrows the window and the GL context,
// which must both outlive it. ImGui is started by the first prompt and stays up for later ones
// until shut.
class imgui_desk_t final : public w32::desk_t {
 public:
  imgui_desk_t(SDL_Window* window, void* context) : window_(window), context_(context) {}
  ~imgui_desk_t() override {
    shut();
    for (still_t& st : stills_)
      if (st.name) vx_desk_gl.glDeleteTextures(1, &st.name);
  }
  bool load_gl();
  void frame_done();
  void keep(size_t level);

  int message_box(const char* text, const char* caption, UINT type, int default_button) override;
  bool file(bool save, const OPENFILENAMEA& ofn, std::string* path) override;
  bool color(COLORREF* color, COLORREF* custom) override;
  void dialog(HWND dialog) override;

 private:
  bool start();
  void shut();
  // Frames until draw returns false; then the actions it queued are run.
  template <class F>
  void modal(F draw);
  void events();
  void background();

  SDL_Window* window_;
  void* context_;
  bool started_ = false;
  // True once every GL entry point was found; until then start refuses and frame_done keeps
  // nothing.
  bool gl_ = false;
  // A name of 0 means no texture yet; w and h are the size its storage was made with.
  struct still_t {
    unsigned name = 0;
    int w = 0, h = 0;
  };
  std::vector<still_t> stills_;  // the frame under the prompts of each depth
  // Prompts open now, one inside the other; 0 while the game shows its own frames.
  int depth_ = 0;
  bool quit_ = false;  // the window was closed during a prompt
};

// VX_DESK_GL applies the macro to each function name in its list. The first one missing returns
// false with gl_ still unset, and desk_open then drops the desk.
bool imgui_desk_t::load_gl() {
#define VX_DESK_LOAD(name)                                                                     \
  vx_desk_gl.name = reinterpret_cast<decltype(vx_desk_gl.name)>(SDL_GL_GetProcAddress(#name)); \
  if (!vx_desk_gl.name) {                                                                      \
    ::error("[win32] the window's GL has no %s: prompts cannot be shown", #name);              \
    return false;                                                                              \
  }
  VX_DESK_GL(VX_DESK_LOAD)
#undef VX_DESK_LOAD
  gl_ = true;
  return true;
}

// Called at the head of each prompt, but sets up only once. When it returns false a prompt answers
// unseen: message_box gives the default button, file and color give false, and dialog clicks
// Cancel.
bool imgui_desk_t::start() {
  if (started_) return true;
  if (!gl_) return false;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Without this ImGui would write its window positions to an ini file in the working folder.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The game may hide the system's pointer: the prompts draw their own.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  io.MouseDrawCursor = true;
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The font is optional: with none added, ImGui builds its atlas from its built-in font.
  if (fs::exists(font)) io.Fonts->AddFontFromFileTTF(font, 15.0f);
  ImGui::StyleColorsClassic();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.FrameBorderSize = 1.0f;
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.16f, 0.17f, 0.20f, 1.0f);
  // Both backends attach to the current ImGui context, so it has to exist first; shut takes them
  // down in the reverse order.
  ImGui_ImplSDL2_InitForOpenGL(window_, context_);
  ImGui_ImplOpenGL2_Init();
  started_ = true;
  return true;
}

void imgui_desk_t::shut() {
  if (!started_) return;
  // The renderer deletes its GL objects in whichever context is current, so the desk's own one is
  // made current first.
  SDL_GL_MakeCurrent(window_, context_);
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  started_ = false;
}

// Each frame the game shows is kept as the still a prompt is drawn over:
// by the time a prompt opens, the next frame has begun in the buffer.
void imgui_desk_t::frame_done() {
  // Skipped while a prompt is open, so still 0 stays the game's last frame and never shows a
  // prompt.
  if (gl_ && depth_ == 0) keep(0);
}

// The frame in the buffer as the still of the prompts at depth level.
void imgui_desk_t::keep(size_t level) {
  // The size in pixels, which on a high density screen is larger than the window's size in screen
  // units.
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return;
  GLint bound = 0, fbo = 0;
  vx_desk_gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  // The copy below reads the bound frame buffer. When that is not the window's own, the earlier
  // still is kept instead.
  if (fbo != 0) return;
  // The game's texture binding is noted here and put back at the end, so its own idea of what is
  // bound stays true.
  vx_desk_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (stills_.size() <= level) stills_.resize(level + 1);
  still_t& s = stills_[level];
  if (!s.name) vx_desk_gl.glGenTextures(1, &s.name);
  vx_desk_gl.glBindTexture(GL_TEXTURE_2D, s.name);
  // Storage is made only when the size changes. A new still has size 0x0, so its first use always
  // comes through here.
  if (w != s.w || h != s.h) {
    // Without the frame's alpha, which it leaves as it may.
    vx_desk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    vx_desk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    vx_desk_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    s.w = w, s.h = h;
  }
  // GL counts rows from the bottom, so the still is stored upside down; background turns it over
  // with its texture coordinates.
  vx_desk_gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  vx_desk_gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void imgui_desk_t::background() {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // A prompt at depth 1 is drawn over still 0, the game's frame. One opened from it has depth 2
  // and uses still 1, which the outer modal kept at its own depth.
  const size_t level = static_cast<size_t>(depth_ - 1);
  if (level < stills_.size() && stills_[level].name)
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(stills_[level].name)), ImVec2(0, 0), size,
                 ImVec2(0, 1), ImVec2(1, 0));
  // Dims the still by about a third (90 of 255), so that the prompt stands out.
  dl->AddRectFilled(ImVec2(0, 0), size, IM_COL32(0, 0, 0, 90));
}

// One press a frame reaches ImGui, so that a press and its release in one
// batch are not lost; releases also reach the game, which saw the presses
// that opened the prompt.
void imgui_desk_t::events() {
  SDL_Event e;
  // Waits at most 100 ms, so an idle prompt still redraws about ten times a second and notices a
  // request to stop.
  if (!SDL_WaitEventTimeout(&e, 100)) return;
  do {
    if (e.type == SDL_QUIT) {
      // Only noted here: the open prompts cancel first, and modal posts the event again when the
      // last one has closed.
      quit_ = true;
      continue;
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONUP) sdl_window_handle(e);
    // The events behind this press stay in SDL's queue for the next frame.
    if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) break;
  } while (SDL_PollEvent(&e));
}

// draw is called once a frame and returns false to close the prompt. It puts actions into later
// instead of running them, because an action may open another prompt, which would start a new
// ImGui frame in the middle of this one. The list is local, so a nested prompt fills its own. The
// frame in which draw returns false is still rendered, and its actions still run.
template <class F>
void imgui_desk_t::modal(F draw) {
  ++depth_;
  std::vector<std::function<void()>> later;
  for (bool open = true; open;) {
    events();
    // A stop signal ends the prompt as a closed window does: it is cancelled,
    // and the frame loop it held then quits in order.
    if (!quit_ && vx_host_stopping()) {
      ::message("[win32] asked to stop: the prompt is cancelled");
      quit_ = true;
    }
    // The renderer and platform backends begin their frame first, since ImGui::NewFrame uses the
    // display size, time and input they set.
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The pointer as the window has it: without a window manager SDL may
    // not know where the window stands on the screen.
    if (SDL_GetMouseFocus() == window_) {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      // Written after the SDL backend has set its own value and before ImGui::NewFrame reads it;
      // in any other order it would be lost.
      ImGui::GetIO().MousePos = ImVec2(static_cast<float>(mx), static_cast<float>(my));
    }
    ImGui::NewFrame();
    background();
    open = draw(later);
    ImGui::Render();
    // Saved by hand: the frame buffer binding is not part of GL's attribute stacks, and both
    // texture units are changed before the push below.
    GLint fbo = 0, unit = 0, client_unit = 0;
    vx_desk_gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    vx_desk_gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    vx_desk_gl.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_unit);
    vx_desk_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    vx_desk_gl.glActiveTexture(GL_TEXTURE0);
    vx_desk_gl.glClientActiveTexture(GL_TEXTURE0);
    // Everything changed from here to the pops, the clear colour and the switches below included,
    // goes back to what the game had set.
    vx_desk_gl.glPushAttrib(GL_ALL_ATTRIB_BITS);
    vx_desk_gl.glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // Left on by the game, these would alter the prompt's pixels or drop them: fog would tint
    // them, the alpha and stencil tests could discard them, and the programs would replace the
    // fixed pipeline ImGui draws with.
    for (GLenum cap : {GL_FOG, GL_ALPHA_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_CUBE_MAP,
                       GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB, GL_STENCIL_TEST})
      vx_desk_gl.glDisable(cap);
    vx_desk_gl.glClearColor(0, 0, 0, 1);
    vx_desk_gl.glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    vx_desk_gl.glPopClientAttrib();
    vx_desk_gl.glPopAttrib();
    vx_desk_gl.glActiveTexture(static_cast<GLenum>(unit));
    vx_desk_gl.glClientActiveTexture(static_cast<GLenum>(client_unit));
    vx_desk_gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(fbo));
    // An action may open a prompt over this one: it is drawn over this frame.
    if (!later.empty()) keep(static_cast<size_t>(depth_));
    // The still for a nested prompt is taken before the swap, because the back buffer's content is
    // undefined after it.
    SDL_GL_SwapWindow(window_);
    // Runs in the order queued, with the ImGui frame finished, so an action may call modal again.
    for (auto& f : later) f();
    later.clear();
  }
  --depth_;
  // An inner prompt leaves quit_ set so that the ones around it cancel too. Only the outermost
  // clears it and hands the quit to the game's own event loop.
  if (depth_ == 0 && quit_) {
    quit_ = false;
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
  }
}

// ---- message boxes ----

const char* button_text(int b) {
  switch (b) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
  }
  return "?";
}

// Returns the ID of the chosen button. text and caption may be null and are then shown empty.
int imgui_desk_t::message_box(const char* text, const char* caption, UINT type, int default_button) {
  if (!start()) return default_button;
  ::message("[win32] message box \"%s\" shown", caption ? caption : "");
  const std::vector<int> buttons = w32::message_box_buttons(type);
  // An index into buttons, not an ID; it stays on the first button when default_button is not
  // among them.
  size_t focus = 0;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] == default_button) focus = i;
  // Escape answers Cancel, or OK when OK is the only button.
  int escape = 0;
  for (int b : buttons)
    if (b == IDCANCEL) escape = IDCANCEL;
  if (buttons.size() == 1) escape = buttons[0];
  int answer = 0;
  // ImGui identifies a window only by the part from ### on, so any caption gives the same window
  // and the caption is still shown.
  const std::string title = std::string(caption ? caption : "") + "###box";
  modal([&](std::vector<std::function<void()>>&) {
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin(title.c_str(), nullptr, box_flags);
    // The icon is a number in bits 4 to 7, not a set of flags. MB_ICONWARNING, 0x30, is
    // MB_ICONERROR, 0x10, and MB_ICONQUESTION, 0x20, together, so the whole value has to be
    // compared.
    const UINT icon = type & 0xF0;
    if (icon) {
      const char* mark = icon == MB_ICONERROR      ? "X"
                         : icon == MB_ICONWARNING  ? "!"
                         : icon == MB_ICONQUESTION ? "?"
                                                   : "i";
      const ImU32 tint = icon == MB_ICONERROR     ? IM_COL32(200, 40, 40, 255)
                         : icon == MB_ICONWARNING ? IM_COL32(220, 170, 20, 255)
                                                  : IM_COL32(50, 110, 210, 255);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 14, at.y + 14), 14, tint);
      ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 10, at.y + 5), IM_COL32(255, 255, 255, 255), mark);
      ImGui::Dummy(ImVec2(36, 28));
      ImGui::SameLine();
    }
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    // Three buttons need 88 x 3 + 8 x 2 = 280 pixels. The row is set against the right edge, but
    // never starts left of the text.
    const float width = 88.0f * static_cast<float>(buttons.size()) + 8.0f * static_cast<float>(buttons.size() - 1);
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (i) ImGui::SameLine();
      if (ImGui::Button(button_text(buttons[i]), ImVec2(88, 0))) answer = buttons[i];
      if (i == focus) focus_frame();
    }
    if (pressed(ImGuiKey_Tab) || pressed(ImGuiKey_RightArrow))
      focus = (focus + (ImGui::GetIO().KeyShift ? buttons.size() - 1 : 1)) % buttons.size();
    // Adding size - 1 steps back without going below zero in an unsigned type: from 0 of three
    // buttons, (0 + 2) % 3 is 2.
    if (pressed(ImGuiKey_LeftArrow)) focus = (focus + buttons.size() - 1) % buttons.size();
    if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter) || pressed(ImGuiKey_Space)) answer = buttons[focus];
    // With neither Cancel nor a single button, as in a Yes and No box, escape is 0 and the key
    // does nothing.
    if (pressed(ImGuiKey_Escape) && escape) answer = escape;
    // A closed window has to give some answer: the one Escape gives, or the default button where
    // Escape has none. It comes last, so it wins over a button pressed in the same frame.
    if (quit_) answer = escape ? escape : default_button;
    ImGui::End();
    return answer == 0;
  });
  return answer;
}

// ---- file dialogs ----

// "*.mbd;*.bug" matches name (any case); "*.*" and "*" match every name.
bool matches(const std::string& patterns, const std::string& name) {
  // Takes the patterns one by one between semicolons. For "*.mbd;*.bug" and "a.BUG", the tail
  // ".mbd" fails, at moves to 6 and the tail ".bug" matches. A pattern that does not begin with a
  // star matches nothing.
  size_t at = 0;
  // at may equal the size, which gives one last empty pattern; it matches nothing, and end + 1
  // then ends the loop.
  while (at <= patterns.size()) {
    size_t end = patterns.find(';', at);
    if (end == std::string::npos) end = patterns.size();
    const std::string p = patterns.substr(at, end - at);
    if (p == "*" || p == "*.*") return true;
    if (p.size() > 1 && p[0] == '*') {
      const std::string tail = p.substr(1);
      if (name.size() >= tail.size() && strcasecmp(name.c_str() + name.size() - tail.size(), tail.c_str()) == 0)
        return true;
    }
    at = end + 1;
  }
  return false;
}

// A name typed or picked in the folder: no folders in it, nothing hidden.
bool plain(const std::string& name) {
  // Both kinds of slash are refused, so a typed name means an entry of the folder shown and cannot
  // carry a path.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Returns true and fills path only when a name was accepted. Without an initial folder there is
// nothing to browse, and it returns false at once.
bool imgui_desk_t::file(bool save, const OPENFILENAMEA& ofn, std::string* path) {
  if (!start()) return false;
  // The dialog browses the initial folder's device: that folder's parent and below.
  std::string initial = ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "";
  if (initial.empty()) return false;
  while (initial.size() > 1 && initial.back() == '/') initial.pop_back();
  // For "/data/maps/" the trailing slash has been cut, so root is "/data" and folder is "maps";
  // with the slash, filename() would be empty. An empty folder later means root itself.
  const fs::path root = fs::path(initial).parent_path();
  std::string folder = fs::path(initial).filename().string();  // under root, '/' between parts
  std::vector<std::pair<std::string, std::string>> filters;    // text, patterns
  // lpstrFilter is a row of zero-ended strings, a text and then its patterns, closed by an empty
  // string. A text with no patterns after it ends the reading.
  for (const char* p = ofn.lpstrFilter; p && *p;) {
    const char* q = p + std::strlen(p) + 1;
    if (!*q) break;
    filters.emplace_back(p, q);
    p = q + std::strlen(q) + 1;
  }
  // At least one filter must exist, since filters[filter] is read without a check below.
  if (filters.empty()) filters.emplace_back("All Files (*.*)", "*.*");
  // nFilterIndex counts from 1; 0 or a number past the end picks the first filter.
  size_t filter = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= filters.size() ? ofn.nFilterIndex - 1 : 0;
  char name[256] = {};
  if (ofn.lpstrFile && *ofn.lpstrFile)
    std::snprintf(name, sizeof name, "%s", fs::path(ofn.lpstrFile).filename().string().c_str());
  struct entry_t {
    std::string name;
    bool folder;
  };
  std::vector<entry_t> entries;
  // The folder is read again only after this is set, by a change of folder or of file type, not on
  // each frame.
  bool stale = true;
  int picked = -1;
  std::string note;
  // done closes the dialog; chosen tells whether it closed with a name or was cancelled.
  bool chosen = false, done = false, refocus = true;
  const std::string title = std::string(ofn.lpstrTitle ? ofn.lpstrTitle : save ? "Save As" : "Open") + "###file";
  ::message("[win32] %s dialog shown", save ? "save" : "open");

  // ".." drops the last part, so "maps/old" becomes "maps" and then "". The entries are only
  // marked stale, not cleared, because sub may refer to a name inside them while the list is still
  // being drawn.
  auto enter = [&](const std::string& sub) {
    folder = sub == ".." ? fs::path(folder).parent_path().string() : (folder.empty() ? sub : folder + "/" + sub);
    stale = true;
    picked = -1;
    note.clear();
  };
  // The name in the box: a folder opens, a file answers.
  auto accept = [&]() {
    std::string n = name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    while (!n.empty() && n.front() == ' ') n.erase(n.begin());
    // Tested before plain, which refuses "..". At root, where folder is empty, it falls through
    // and is reported as no file name.
    if (n == ".." && !folder.empty()) return enter(n);
    if (!plain(n)) {
      note = n.empty() ? "Type a file name." : "\"" + n + "\" is not a file name of this folder.";
      return;
    }
    const fs::path full = root / folder / n;
    std::error_code ec;
    // A folder's name opens it in both the save and the open dialog, and the box is emptied for
    // the next name. The error code keeps a failed lookup from throwing.
    if (fs::is_directory(full, ec)) {
      name[0] = 0;
      return enter(n);
    }
    // Only an open dialog with this flag insists on an existing file; any other accepts a new
    // name.
    if (!save && (ofn.Flags & OFN_FILEMUSTEXIST) && !fs::exists(full, ec)) {
      note = "\"" + n + "\" was not found.";
      return;
    }
    *path = full.string();
    chosen = done = true;
  };

  modal([&](std::vector<std::function<void()>>&) {
    if (stale) {
      entries.clear();
      std::error_code ec;
      // Offered everywhere but at root. It is always the first entry, and the sort below starts
      // after it.
      if (!folder.empty()) entries.push_back({"..", true});
      // A folder that cannot be opened gives an empty list through ec instead of an exception.
      for (const auto& de : fs::directory_iterator(root / folder, ec)) {
        const std::string n = de.path().filename().string();
        if (n.empty() || n[0] == '.') continue;
        const bool dir = de.is_directory(ec);
        // Folders are listed whatever the filter, so that they can still be entered.
        if (dir || matches(filters[filter].second, n)) entries.push_back({n, dir});
      }
      std::sort(entries.begin() + (folder.empty() ? 0 : 1), entries.end(), [](const entry_t& a, const entry_t& b) {
        // Folders come before files, and each kind is ordered by name without regard to case.
        return a.folder != b.folder ? a.folder : strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
      });
      stale = false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin(title.c_str(), nullptr, box_flags);
    ImGui::Text("Look in:  /%s", folder.c_str());
    // The list grows with the window, between 4 and 14 rows: with 20 pixel lines, a height of 400
    // gives (400 - 260) / 20 = 7.
    const float rows = std::clamp((display.y - 260.0f) / ImGui::GetTextLineHeightWithSpacing(), 4.0f, 14.0f);
    if (ImGui::BeginListBox("##entries", ImVec2(460, rows * ImGui::GetTextLineHeightWithSpacing()))) {
      for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const entry_t& en = entries[static_cast<size_t>(i)];
        const std::string label = en.folder ? "[" + en.name + "]" : en.name;
        if (ImGui::Selectable(label.c_str(), i == picked, ImGuiSelectableFlags_AllowDoubleClick)) {
          picked = i;
          // A clicked file goes into the name box; a clicked folder leaves what was typed there.
          if (!en.folder) std::snprintf(name, sizeof name, "%s", en.name.c_str());
          if (ImGui::IsMouseDoubleClicked(0)) {
            if (en.folder) {
              enter(en.name);
            } else {
              accept();
            }
          }
          refocus = true;
        }
        if (i == picked && refocus) ImGui::SetScrollHereY();
      }
      ImGui::EndListBox();
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("File name:");
    ImGui::SameLine(110);
    ImGui::SetNextItemWidth(350);
    // Gives the keyboard to the next item, so it must stay directly before the name box. It
    // happens on the first frame and after the list or the type box was used.
    if (refocus) ImGui::SetKeyboardFocusHere();
    refocus = false;
    ImGui::InputText("##name", name, sizeof name);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(save ? "Save as type:" : "Files of type:");
    ImGui::SameLine(110);
    ImGui::SetNextItemWidth(350);
    if (ImGui::BeginCombo("##type", filters[filter].first.c_str())) {
      for (size_t i = 0; i < filters.size(); ++i)
        if (ImGui::Selectable(filters[i].first.c_str(), i == filter)) {
          filter = i;
          stale = true;
        }
      ImGui::EndCombo();
      refocus = true;
    }
    if (!note.empty()) ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.4f, 1.0f), "%s", note.c_str());
    // 184 is two buttons of 88 and the gap of 8 between them.
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 184);
    if (ImGui::Button(save ? "Save" : "Open", ImVec2(88, 0))) accept();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(88, 0))) done = true;
    // Up and Down walk the list from the name box, as the arrows do there.
    const int n = static_cast<int>(entries.size());
    if (n && (pressed(ImGuiKey_DownArrow) || pressed(ImGuiKey_UpArrow))) {
      // With nothing picked, -1, either arrow lands on the first entry, as the clamp brings both 0
      // and -2 to 0.
      picked = std::clamp(picked + (pressed(ImGuiKey_DownArrow) ? 1 : -1), 0, n - 1);
      const entry_t& en = entries[static_cast<size_t>(picked)];
      // Unlike a click, the arrows also copy a folder's name, so that Enter can open it through
      // accept.
      std::snprintf(name, sizeof name, "%s", en.name.c_str());
      refocus = true;
    }
    // A button or a double click may already have closed the dialog this frame; done prevents a
    // second accept.
    if ((pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) && !done) accept();
    // While the type list is open, Escape belongs to that list.
    if (pressed(ImGuiKey_Escape) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) done = true;
    // A closed window cancels even a name accepted in the same frame.
    if (quit_) chosen = false, done = true;
    ImGui::End();
    return !done;
  });
  return chosen;
}

// ---- the colour chooser ----

bool imgui_desk_t::color(COLORREF* color, COLORREF* custom) {
  // color holds the starting colour and is overwritten only on OK. custom may be null, else it
  // points to 16 colours, which are read and never changed.
  if (!start()) return false;
  ::message("[win32] colour chooser shown");
  float rgb[3] = {GetRValue(*color) / 255.0f, GetGValue(*color) / 255.0f, GetBValue(*color) / 255.0f};
  int answer = 0;
  modal([&](std::vector<std::function<void()>>&) {
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Color###color", nullptr, box_flags);
    if (custom) {
      ImGui::TextUnformatted("Custom colors:");
      for (int i = 0; i < 16; ++i) {
        // Two rows of eight: only 0 and 8 start a new line.
        if (i % 8) ImGui::SameLine();
        const COLORREF c = custom[i];
        ImGui::PushID(i);
        if (ImGui::ColorButton("##custom",
                               ImVec4(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1),
                               ImGuiColorEditFlags_NoTooltip, ImVec2(24, 24))) {
          rgb[0] = GetRValue(c) / 255.0f, rgb[1] = GetGValue(c) / 255.0f, rgb[2] = GetBValue(c) / 255.0f;
        }
        ImGui::PopID();
      }
    }
    ImGui::SetNextItemWidth(300);
    ImGui::ColorPicker3("##picker", rgb, ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_InputRGB);
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 184);
    if (ImGui::Button("OK", ImVec2(88, 0))) answer = IDOK;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(88, 0))) answer = IDCANCEL;
    if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) answer = IDOK;
    if (pressed(ImGuiKey_Escape) || quit_) answer = IDCANCEL;
    ImGui::End();
    return answer == 0;
  });
  if (answer != IDOK) return false;
  // Adding 0.5 rounds to the nearest step, so a colour left alone comes back unchanged: 128 / 255
  // x 255 gives 128 even if the float falls slightly short.
  auto byte = [](float v) { return static_cast<unsigned>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  *color = RGB(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
  return true;
}

// ---- modal dialogs from their templates ----

// Where a control stands: where its template puts it, or, for a template
// without places, the dialog's controls flow in template order down
// columns, a label beside each field, a group's radio buttons on one line,
// OK, "Use as defaults" and Cancel in a row under all.
struct cell_t {
  float x = 0, y = 0;
  bool same_line = false;  // after the cell before it, on its line
  bool bottom = false;     // in the button row
  float w = 0;             // its column's width; placed: its own
  bool placed = false;     // at the template's place, h and label set
  float h = 0, label = 0;  // placed: its height and its caption's strip
};

// Dialog units in pixels of the prompts' font, as Win32 takes them from the
// dialog's font: a quarter of the average character width, an eighth of
// the height.
ImVec2 dialog_unit() {
  // There are 52 letters. If together they are 416 pixels wide in a 16 pixel font, the average is
  // 8 and both units are 2 pixels, so a control 50 units wide takes 100.
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return ImVec2(ImGui::CalcTextSize(letters).x / 52.0f / 4.0f, ImGui::GetFontSize() / 8.0f);
}

// The template's places; a control without a size is not shown.
std::vector<cell_t> place(const std::vector<w32::control_view_t>& cs, int ucx, int ucy, float* width, float* height) {
  const ImVec2 u = dialog_unit();
  std::vector<cell_t> cells(cs.size());
  for (size_t i = 0; i < cs.size(); ++i) {
    const w32::control_view_t& c = cs[i];
    cell_t& cell = cells[i];
    cell.placed = true;
    cell.x = static_cast<float>(c.x) * u.x;
    cell.y = static_cast<float>(c.y) * u.y;
    cell.w = static_cast<float>(c.cx) * u.x;
    cell.h = static_cast<float>(c.cy) * u.y;
    // Held between 0 and the control's width, so the part left for the field is never negative.
    cell.label = static_cast<float>(std::clamp(c.label, 0, c.cx)) * u.x;
  }
  *width = static_cast<float>(ucx) * u.x;
  *height = static_cast<float>(ucy) * u.y;
  return cells;
}

// Sizes follow the font: a label column, a field column, the gap between columns.
struct metrics_t {
  float label_w, field_w, gap;
};
metrics_t metrics() {
  const float f = ImGui::GetFontSize();
  // At a 15 pixel font this gives a label of 112.5, a field of 150 and a gap of 18.
  return {f * 7.5f, f * 10.0f, f * 1.2f};
}

// Used by lay_out only: place leaves the bottom flag unset, so a placed dialog keeps these buttons
// where its template has them.
bool is_bottom_button(const w32::control_view_t& c) {
  return c.kind == W32_PUSHBUTTON && (c.id == IDOK || c.id == IDCANCEL || c.id == 890);
}

// How wide a check box or radio button is with its text.
float button_width(const std::string& text) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(text.c_str()).x;
}

// The first pass gives each control a column and a height within it, the second turns columns into
// x positions once their widths are known. height is that of the tallest column, without the
// button row, which dialog adds below. cells keeps the order of cs, so one index serves both.
std::vector<cell_t> lay_out(const std::vector<w32::control_view_t>& cs, float line, float max_h, float* width,
                            float* height) {
  const metrics_t m = metrics();
  std::vector<cell_t> cells(cs.size());
  std::vector<int> column_of(cs.size(), 0);
  std::vector<float> widths(1, 0.0f);
  float y = 0, bottom = 0, line_w = 0;
  int column = 0;
  for (size_t i = 0; i < cs.size(); ++i) {
    const w32::control_view_t& c = cs[i];
    if (is_bottom_button(c)) {
      cells[i].bottom = true;
      continue;
    }
    // A radio of a running group, or a group after its label, stays on the line.
    const bool joins = i > 0 && c.kind == W32_RADIOBUTTON &&
                       ((!(c.flags & W32_CTL_GROUP) && cs[i - 1].kind == W32_RADIOBUTTON) ||
                        (cs[i - 1].kind == W32_STATIC && !cells[i - 1].same_line && !cells[i - 1].bottom));
    if (joins) {
      cells[i].same_line = true;
      cells[i].y = cells[i - 1].y;
      column_of[i] = column_of[i - 1];
      // Adds up the line so far. After a label of 112, buttons 50 and 60 wide give 162 and then
      // 162 + 12 + 60 = 234. The 12 is the gap dialog passes to SameLine.
      line_w = (cs[i - 1].kind == W32_STATIC ? m.label_w : line_w + 12.0f) + button_width(c.text);
      widths[static_cast<size_t>(column)] = std::max(widths[static_cast<size_t>(column)], line_w);
      continue;
    }
    // A group box without text only marks a group: it takes no height and does not widen the
    // column.
    if (c.kind == W32_GROUPBOX && c.text.empty()) {
      cells[i].y = y;
      column_of[i] = column;
      cells[i].same_line = true;  // nothing to draw
      continue;
    }
    // A list takes six lines; dialog draws it with the same figure, less 4 pixels.
    const float h = c.kind == W32_LISTBOX ? line * 6.0f : line;
    // The test for y > 0 keeps a control taller than max_h from leaving an empty column before it.
    if (y > 0 && y + h > max_h) {
      ++column;
      widths.push_back(0.0f);
      y = 0;
    }
    switch (c.kind) {
      case W32_EDIT:
      case W32_COMBOBOX:
      case W32_LISTBOX:
      case W32_TRACKBAR:
      case W32_PUSHBUTTON:
        line_w = m.label_w + m.field_w;
        break;
      case W32_CHECKBOX:
      case W32_RADIOBUTTON:
        line_w = button_width(c.text);
        break;
      case W32_STATIC:
        line_w = ImGui::CalcTextSize(c.text.c_str()).x;
        break;
      // Other kinds, a titled group box among them, take a line but do not widen the column.
      default:
        line_w = 0;
    }
    widths[static_cast<size_t>(column)] = std::max(widths[static_cast<size_t>(column)], line_w);
    cells[i].y = y;
    column_of[i] = column;
    y += h;
    bottom = std::max(bottom, y);
  }
  std::vector<float> xs(widths.size(), 0.0f);
  // Each column starts after the one before it and a gap: widths 200 and 150 with a gap of 18
  // start at 0 and 218, and the whole is 368 wide.
  for (size_t k = 1; k < widths.size(); ++k) xs[k] = xs[k - 1] + widths[k - 1] + m.gap;
  for (size_t i = 0; i < cs.size(); ++i) {
    cells[i].x = xs[static_cast<size_t>(column_of[i])];
    cells[i].w = widths[static_cast<size_t>(column_of[i])];
  }
  *width = xs.back() + widths.back();
  *height = bottom;
  return cells;
}

// Shows the dialog until w32::dialog_ended says it is over. The control model is read afresh each
// frame and changed only by queued actions, so what a click does is seen in the next frame. When
// no prompt can be shown, Cancel is clicked instead.
void imgui_desk_t::dialog(HWND dialog) {
  if (!start()) {
    w32::act(dialog, {script_t::CLICK, IDCANCEL, {}, 0, 0, {}});
    return;
  }
  std::string caption;
  std::vector<w32::control_view_t> cs;
  w32::dialog_view(dialog, &caption, &cs);
  int ucx = 0, ucy = 0;
  const bool placed = w32::dialog_units(dialog, &ucx, &ucy);
  // The depth keeps a dialog opened from another one apart from it, even when both have the same
  // caption.
  const std::string title = caption + "###dialog" + std::to_string(depth_);
  std::vector<cell_t> cells;
  float width = 0, height = 0;
  std::vector<std::string> edits(cs.size());  // each edit box's text as typed
  std::vector<char> buffer(1024);
  // An index into cs, not a control ID; -1 when nothing can take the focus.
  int focus = -1;
  // Set when the focus or a list's row moves by keyboard: on the next frame an edit box takes the
  // typing and a list scrolls to its row.
  bool focus_moved = true;
  std::string prefix;  // what was typed into a list, to find its row
  // The control the prefix was typed into; another focus starts a new prefix.
  int prefix_at = -1;

  // A group of radio buttons is one stop: its checked button, else its first.
  auto tab_stop = [&](size_t i) {
    const w32::control_view_t& c = cs[i];
    if (!c.enabled || !c.visible || c.kind == W32_STATIC || c.kind == W32_GROUPBOX) return false;
    if (c.kind != W32_RADIOBUTTON || c.check == BST_CHECKED) return true;
    // For radios 4 to 6 with the group flag on 4: if 5 is checked, only 5 is a stop; if none is,
    // only 4. The scan forward ends at the next control that carries the flag.
    size_t first = i;
    while (first > 0 && !(cs[first].flags & W32_CTL_GROUP)) --first;
    for (size_t k = first; k < cs.size() && (k == first || !(cs[k].flags & W32_CTL_GROUP)); ++k)
      if (cs[k].kind == W32_RADIOBUTTON && cs[k].check == BST_CHECKED) return false;
    return i == first;
  };
  // The stand-in's focus when the dialog set it, else the first stop.
  if (HWND f = GetFocus())
    for (size_t i = 0; i < cs.size(); ++i)
      if (GetDlgItem(dialog, cs[i].id) == f) focus = static_cast<int>(i);
  for (size_t i = 0; focus < 0 && i < cs.size(); ++i)
    if (tab_stop(i)) focus = static_cast<int>(i);

  // The layout may shrink the letters for all of ImGui, so the scale is kept here and put back
  // after the dialog.
  const float scale = ImGui::GetIO().FontGlobalScale;
  modal([&](std::vector<std::function<void()>>& later) {
    // Asked first, because the actions of the last frame may have ended the dialog. The closing
    // frame then shows only the background.
    if (w32::dialog_ended(dialog)) return false;
    w32::dialog_view(dialog, nullptr, &cs);
    const float line = ImGui::GetFrameHeightWithSpacing() + 2.0f;
    if (cells.size() != cs.size()) {
      cells = placed ? place(cs, ucx, ucy, &width, &height)
                     : lay_out(cs, line, ImGui::GetIO().DisplaySize.y - 150.0f, &width, &height);
      // Too large for the window: smaller letters, laid out again next frame.
      const ImVec2 pad = ImGui::GetStyle().WindowPadding;
      const float room = ImGui::GetIO().DisplaySize.x - 2.0f * pad.x - 8.0f;
      const float room_h = ImGui::GetIO().DisplaySize.y - 2.0f * pad.y - ImGui::GetFrameHeight() - 8.0f;
      // Above 1 the dialog has room to spare; 600 pixels of room for a width of 800 gives 0.75.
      // The flowing layout looks at width alone, since its columns were already broken at the
      // height allowed.
      const float fit = std::min(room / width, placed ? room_h / height : 1.0f);
      if (fit < 1.0f && ImGui::GetIO().FontGlobalScale > 0.6f) {
        ImGui::GetIO().FontGlobalScale = std::max(0.6f, ImGui::GetIO().FontGlobalScale * fit);
        cells.clear();
      }
    }
    const metrics_t m = metrics();
    // The action is copied into the function, which runs only after this frame's locals are gone.
    auto queue = [&](action_t a) { later.push_back([dialog, a]() { w32::act(dialog, a); }); };
    auto click = [&](int id) { queue({script_t::CLICK, id, {}, 0, 0, {}}); };
    if (focus >= 0 && !tab_stop(static_cast<size_t>(focus))) focus_moved = true;

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin(title.c_str(), nullptr, box_flags);
    // A list open when the frame began takes this frame's keys.
    const bool popup_before = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    ImGui::PushAllowKeyboardFocus(false);  // Tab is the dialog's, in template order
    const ImVec2 origin = ImGui::GetCursorPos();
    // Read before the controls are drawn, since an active InputText empties ImGui's queue of
    // characters.
    const std::string chars = typed();
    // Set when Enter pressed the focused button, so that the same key does not click OK as well.
    bool enter_taken = false;
    for (size_t i = 0; i < cs.size(); ++i) {
      const w32::control_view_t& c = cs[i];
      const cell_t& cell = cells[i];
      if (cell.bottom || !c.visible || (c.kind == W32_GROUPBOX && c.text.empty())) continue;
      if (cell.placed && (cell.w <= 0.0f || cell.h <= 0.0f)) continue;
      const bool focused = static_cast<int>(i) == focus;
      // Controls share labels such as "##edit"; the index keeps their ImGui IDs apart.
      ImGui::PushID(static_cast<int>(i));
      ImGui::BeginDisabled(!c.enabled);
      float x = origin.x + cell.x, y = origin.y + cell.y;
      const bool field =
          c.kind == W32_EDIT || c.kind == W32_COMBOBOX || c.kind == W32_LISTBOX || c.kind == W32_TRACKBAR;
      float field_w = m.field_w;
      float list_h = line * 6.0f - 4.0f;
      ImVec2 button_size(m.field_w, 0);
      if (cell.placed) {
        // One-line controls stand in the middle of their rectangle's height.
        const bool one_line = c.kind != W32_LISTBOX && c.kind != W32_GROUPBOX &&
                              !(c.kind == W32_PUSHBUTTON && cell.h > ImGui::GetFrameHeight());
        // Half of what is left over: a cell 30 high and a frame 20 high give 5. It never moves a
        // control up.
        const float dy = one_line ? std::max(0.0f, (cell.h - ImGui::GetFrameHeight()) * 0.5f) : 0.0f;
        field_w = std::max(8.0f, cell.w - cell.label);
        list_h = cell.h;
        button_size = ImVec2(cell.w, cell.h);
        if (field && cell.label > 0.0f && !c.caption.empty()) {
          // Clip rectangles are in screen coordinates while x and y count from the window, so the
          // window's position is added.
          const ImVec2 at = ImGui::GetWindowPos();
          ImGui::PushClipRect(ImVec2(at.x + x, at.y + y), ImVec2(at.x + x + cell.label - 4.0f, at.y + y + cell.h),
                              true);
          ImGui::SetCursorPos(ImVec2(x, y + dy));
          ImGui::AlignTextToFramePadding();
          ImGui::TextUnformatted(c.caption.c_str());
          ImGui::PopClipRect();
        }
        ImGui::SetCursorPos(ImVec2(x + (field ? cell.label : 0.0f), y + dy));
        if (field) ImGui::SetNextItemWidth(field_w);
      } else if (cell.same_line && i > 0 && cs[i - 1].kind == W32_STATIC) {
        ImGui::SetCursorPos(ImVec2(x + m.label_w, y));
      } else if (cell.same_line) {
        // Follows the item drawn just before, so the controls have to be drawn in template order.
        ImGui::SameLine(0, 12);
      } else {
        ImGui::SetCursorPos(ImVec2(x, y));
      }
      if (field && !cell.placed) {
        // A long label is cut at its column, never over its field.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushClipRect(at, ImVec2(at.x + m.label_w - 6.0f, at.y + line), true);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(c.caption.c_str());
        ImGui::PopClipRect();
        // Drawing the label moved the cursor, so the field's place is set again.
        ImGui::SetCursorPos(ImVec2(x + m.label_w, y));
        ImGui::SetNextItemWidth(m.field_w);
      }
      switch (c.kind) {
        case W32_STATIC:
          if (cell.placed) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::PushClipRect(at, ImVec2(at.x + cell.w, at.y + std::max(cell.h, ImGui::GetFrameHeight())), true);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(c.text.c_str());
            ImGui::PopClipRect();
          } else {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(c.text.c_str());
          }
          break;
        case W32_GROUPBOX:
          if (cell.placed) {
            // A frame round its controls, its text set into the top edge.
            const ImVec2 a = ImGui::GetCursorScreenPos();
            const float mid = a.y + ImGui::GetFontSize() * 0.5f;
            const ImVec2 size = ImGui::CalcTextSize(c.text.c_str());
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const ImU32 edge = IM_COL32(120, 120, 140, 255);
            dl->AddLine(ImVec2(a.x, mid), ImVec2(a.x + 6.0f, mid), edge);
            dl->AddLine(ImVec2(a.x + 10.0f + size.x + 4.0f, mid), ImVec2(a.x + cell.w, mid), edge);
            dl->AddLine(ImVec2(a.x + cell.w, mid), ImVec2(a.x + cell.w, a.y + cell.h), edge);
            dl->AddLine(ImVec2(a.x + cell.w, a.y + cell.h), ImVec2(a.x, a.y + cell.h), edge);
            dl->AddLine(ImVec2(a.x, a.y + cell.h), ImVec2(a.x, mid), edge);
            ImGui::PushClipRect(a, ImVec2(a.x + cell.w - 4.0f, a.y + cell.h), true);
            dl->AddText(ImVec2(a.x + 10.0f, a.y), ImGui::GetColorU32(ImGuiCol_Text), c.text.c_str());
            ImGui::PopClipRect();
            break;
          }
          {
            ImGui::AlignTextToFramePadding();
            ImGui::TextDisabled("%s", c.text.c_str());
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            const float mid = (a.y + b.y) * 0.5f;
            ImGui::GetWindowDrawList()->AddLine(ImVec2(b.x + 6.0f, mid),
                                                ImVec2(ImGui::GetWindowPos().x + x + cell.w, mid),
                                                IM_COL32(120, 120, 140, 255));
            break;
          }
        case W32_EDIT: {
          const bool active = ImGui::GetActiveID() == ImGui::GetID("##edit");
          // While the box is being typed into, the text kept here leads, because the model gets it
          // only after the frame. Otherwise the model's text is taken, so changes made by the
          // dialog's own code appear.
          if (!active) edits[i] = c.text;
          std::snprintf(buffer.data(), buffer.size(), "%s", edits[i].c_str());
          if (focused && focus_moved) ImGui::SetKeyboardFocusHere();
          // Reached by Tab, the text is selected, to type over.
          const ImGuiInputTextFlags flags =
              ImGuiInputTextFlags_AutoSelectAll | ((c.flags & W32_CTL_READONLY) ? ImGuiInputTextFlags_ReadOnly : 0);
          if (ImGui::InputText("##edit", buffer.data(), buffer.size(), flags)) {
            edits[i] = buffer.data();
            // The whole text is sent at each change, not just the character typed.
            queue({script_t::TYPE, c.id, edits[i], 0, 0, {}});
          }
          // A click into the box moves the dialog's focus along with ImGui's.
          if (ImGui::IsItemActivated()) focus = static_cast<int>(i);
          break;
        }
        case W32_COMBOBOX: {
          const char* shown = c.selection >= 0 ? c.rows[static_cast<size_t>(c.selection)].c_str() : "";
          if (ImGui::BeginCombo("##combo", shown, ImGuiComboFlags_HeightLarge)) {
            focus = static_cast<int>(i);
            for (size_t r = 0; r < c.rows.size(); ++r) {
              ImGui::PushID(static_cast<int>(r));
              if (ImGui::Selectable(c.rows[r].c_str(), static_cast<int>(r) == c.selection))
                queue({script_t::PICK_ROW, c.id, {}, static_cast<intptr_t>(r), 0, {}});
              // Only on the frame the list opens; done on every frame it would undo the person's
              // scrolling.
              if (static_cast<int>(r) == c.selection && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
              ImGui::PopID();
            }
            // In the open list the arrows move the selection, Enter and Escape close it.
            const int rows = static_cast<int>(c.rows.size());
            const int step = pressed(ImGuiKey_DownArrow) ? 1 : pressed(ImGuiKey_UpArrow) ? -1 : 0;
            if (step && rows) {
              // The clamp stops at both ends, and a row already selected is not sent again. With
              // no selection, -1, either arrow gives row 0.
              const int row = std::clamp(c.selection + step, 0, rows - 1);
              if (row != c.selection) queue({script_t::PICK_ROW, c.id, {}, row, 0, {}});
            }
            if (pressed(ImGuiKey_Escape) || pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter))
              ImGui::CloseCurrentPopup();
            ImGui::EndCombo();
          }
          if (ImGui::IsItemClicked()) focus = static_cast<int>(i);
          break;
        }
        case W32_LISTBOX:
          if (ImGui::BeginListBox("##list", ImVec2(field_w, list_h))) {
            for (size_t r = 0; r < c.rows.size(); ++r) {
              ImGui::PushID(static_cast<int>(r));
              if (ImGui::Selectable(c.rows[r].c_str(), static_cast<int>(r) == c.selection)) {
                focus = static_cast<int>(i);
                queue({script_t::SELECT, c.id, {}, static_cast<intptr_t>(r), 0, {}});
              }
              if (static_cast<int>(r) == c.selection && focused && focus_moved) ImGui::SetScrollHereY();
              ImGui::PopID();
            }
            ImGui::EndListBox();
          }
          break;
        case W32_CHECKBOX: {
          // A copy for ImGui to flip. The real state changes when the queued click has run, and
          // the next frame shows that.
          bool on = c.check == BST_CHECKED;
          if (ImGui::Checkbox(c.text.c_str(), &on)) {
            focus = static_cast<int>(i);
            click(c.id);
          }
          break;
        }
        case W32_RADIOBUTTON:
          if (ImGui::RadioButton(c.text.c_str(), c.check == BST_CHECKED)) {
            focus = static_cast<int>(i);
            click(c.id);
          }
          break;
        case W32_PUSHBUTTON: {
          const bool is_default = cell.placed && c.id == IDOK;
          if (is_default) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.25f, 0.40f, 0.70f, 1.0f));
          if (ImGui::Button(c.text.c_str(), button_size)) {
            focus = static_cast<int>(i);
            click(c.id);
          }
          if (is_default) ImGui::PopStyleColor();
          break;
        }
        case W32_TRACKBAR: {
          int pos = c.position;
          if (ImGui::SliderInt("##track", &pos, c.range_min, std::max(c.range_min, c.range_max))) {
            focus = static_cast<int>(i);
            const HWND h = GetDlgItem(dialog, c.id);
            // Queued before the scroll message, so a handler that asks the trackbar for its
            // position finds the new one.
            later.push_back([h, pos]() { SendMessageA(h, TBM_SETPOS, TRUE, pos); });
            queue({script_t::SCROLL, c.id, {}, SB_THUMBTRACK, pos, {}});
          }
          if (ImGui::IsItemDeactivatedAfterEdit()) {
            // Once the slider is let go, the final position and the end of scrolling follow, as
            // after a drag in Win32.
            queue({script_t::SCROLL, c.id, {}, SB_THUMBPOSITION, pos, {}});
            queue({script_t::SCROLL, c.id, {}, SB_ENDSCROLL, pos, {}});
          }
          break;
        }
      }
      if (focused) focus_frame();
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    // The button row.
    if (placed) {
      // The window holds the template's client area.
      ImGui::SetCursorPos(origin);
      // The controls were put in place by hand; this blank item makes the window, which fits its
      // content, take the template's full size.
      ImGui::Dummy(ImVec2(width, height));
    } else {
      ImGui::SetCursorPos(ImVec2(origin.x, origin.y + height + 8.0f));
    }
    float bx = origin.x + width;
    int bottom_count = 0;
    for (size_t i = 0; i < cs.size(); ++i)
      if (cells[i].bottom && cs[i].visible) ++bottom_count;
    // Each button takes 130 pixels, 122 and a gap of 8, so three start 390 pixels from the right
    // edge.
    bx -= static_cast<float>(bottom_count) * 130.0f;
    for (size_t i = 0; i < cs.size(); ++i) {
      const w32::control_view_t& c = cs[i];
      if (!cells[i].bottom || !c.visible) continue;
      ImGui::PushID(static_cast<int>(i));
      ImGui::BeginDisabled(!c.enabled);
      ImGui::SetCursorPos(ImVec2(std::max(origin.x, bx), origin.y + height + 8.0f));
      bx += 130.0f;
      const bool is_default = c.id == IDOK;
      if (is_default) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.25f, 0.40f, 0.70f, 1.0f));
      if (ImGui::Button(c.text.c_str(), ImVec2(122, 0))) {
        focus = static_cast<int>(i);
        click(c.id);
      }
      if (is_default) ImGui::PopStyleColor();
      if (static_cast<int>(i) == focus) focus_frame();
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    ImGui::PopAllowKeyboardFocus();
    // Cleared once the controls have seen it; the keyboard code below may set it again for the
    // next frame.
    focus_moved = false;

    // The keyboard, as a dialog has it.
    const bool popup = popup_before || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    const int n = static_cast<int>(cs.size());
    if (pressed(ImGuiKey_Tab) && n && !popup) {
      // n - 1 steps back around the ring: with four controls, Shift+Tab from 0 gives (0 + 3) % 4 =
      // 3.
      const int step = ImGui::GetIO().KeyShift ? n - 1 : 1;
      int f = focus < 0 ? 0 : focus;
      // At most one full round, so the search ends even when no control is a stop; the focus then
      // stays where it was.
      for (int k = 0; k < n; ++k) {
        f = (f + step) % n;
        if (tab_stop(static_cast<size_t>(f))) break;
      }
      if (tab_stop(static_cast<size_t>(f))) focus = f;
      focus_moved = true;
      prefix.clear();
      // Takes the typing away from the box being left, which from then on shows the model's text
      // again.
      if (ImGui::GetActiveID()) ImGui::ClearActiveID();
    } else if (focus >= 0 && !popup) {
      const w32::control_view_t& c = cs[static_cast<size_t>(focus)];
      const int rows = static_cast<int>(c.rows.size());
      const bool up = pressed(ImGuiKey_UpArrow) || pressed(ImGuiKey_LeftArrow);
      const bool down = pressed(ImGuiKey_DownArrow) || pressed(ImGuiKey_RightArrow);
      // What was typed into one list must not go on in another.
      if (prefix_at != focus) prefix.clear(), prefix_at = focus;
      if ((c.kind == W32_COMBOBOX || c.kind == W32_LISTBOX) && rows) {
        int row = c.selection;
        if (up) row = std::max(0, row - 1);
        if (down) row = std::min(rows - 1, row + 1);
        if (pressed(ImGuiKey_Home)) row = 0;
        if (pressed(ImGuiKey_End)) row = rows - 1;
        if (up || down) prefix.clear();
        // Typing finds the row whose text starts with what was typed.
        for (char ch : chars) {
          prefix += ch;
          // Starts at the current row, so a longer prefix may stay where it is as long as that row
          // still fits.
          int found = row_starting(c.rows, prefix, std::max(0, row));
          if (found < 0) {
            // Starts over with the last character, from the row after, so repeating a letter steps
            // on. With "Bass", "Bell", "Cup" and Bass selected, a first "b" stays there; a second
            // makes "bb", which fails, and "b" from row 1 finds Bell.
            prefix = std::string(1, ch);
            found = row_starting(c.rows, prefix, std::max(0, row) + 1);
          }
          if (found >= 0) row = found;
        }
        if (row != c.selection && row >= 0)
          queue({c.kind == W32_COMBOBOX ? script_t::PICK_ROW : script_t::SELECT, c.id, {}, row, 0, {}});
        if (row != c.selection) focus_moved = true;
      } else if (c.kind == W32_RADIOBUTTON && (up || down)) {
        // The arrows walk the group and check the button they reach.
        const int next = down ? focus + 1 : focus - 1;
        // The flag marks a group's first button, so going down must not enter a flagged control
        // and going up must not leave one. With radios 4 and 5 and a new group at 6, Down from 5
        // and Up from 4 do nothing.
        const bool same_group = next >= 0 && next < n && cs[static_cast<size_t>(next)].kind == W32_RADIOBUTTON &&
                                !(cs[static_cast<size_t>(down ? next : focus)].flags & W32_CTL_GROUP);
        if (same_group && cs[static_cast<size_t>(next)].enabled && cs[static_cast<size_t>(next)].visible) {
          focus = next;
          click(cs[static_cast<size_t>(next)].id);
        }
      } else if (c.kind == W32_TRACKBAR && (up || down)) {
        // One step per key press, held within the range; the upper bound is never taken below
        // range_min.
        const int pos = std::clamp(c.position + (down ? 1 : -1), c.range_min, std::max(c.range_min, c.range_max));
        const HWND h = GetDlgItem(dialog, c.id);
        later.push_back([h, pos]() { SendMessageA(h, TBM_SETPOS, TRUE, pos); });
        queue({script_t::SCROLL, c.id, {}, down ? SB_LINEDOWN : SB_LINEUP, pos, {}});
        // A key press is a complete scroll, so its end is sent at once.
        queue({script_t::SCROLL, c.id, {}, SB_ENDSCROLL, pos, {}});
      } else if ((c.kind == W32_CHECKBOX || c.kind == W32_RADIOBUTTON || c.kind == W32_PUSHBUTTON) &&
                 pressed(ImGuiKey_Space)) {
        click(c.id);
      }
      // Enter on a focused push button presses that button.
      if (c.kind == W32_PUSHBUTTON && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter))) {
        click(c.id);
        // Keeps the line below from also clicking OK for the same key press.
        enter_taken = true;
      }
    }
    if (!popup && !enter_taken && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter))) click(IDOK);
    if (!popup && pressed(ImGuiKey_Escape)) click(IDCANCEL);
    if (quit_) {
      // Sent on each frame until the dialog has ended; quit_ stays set for the prompts around it.
      click(IDCANCEL);
    }
    ImGui::End();
    return true;
  });
  ImGui::GetIO().FontGlobalScale = scale;
}

// The only desk, owned here: desk_open creates it and desk_close deletes it.
imgui_desk_t* the_desk = nullptr;

}  // namespace

// Replaces an earlier desk. The new one is handed to w32 only after its GL functions were found,
// so w32 never gets one that cannot draw.
void desk_open(SDL_Window* window, void* context) {
  desk_close();
  the_desk = new imgui_desk_t(window, context);
  if (!the_desk->load_gl()) return desk_close();
  w32::set_desk(the_desk);
}

// Must come while the finished frame is still in the back buffer, before the swap, and with the
// window's GL context current.
void desk_frame_done() {
  if (the_desk) the_desk->frame_done();
}

// Harmless when no desk is open. w32 is told before the delete, so it does not keep a pointer to a
// desk that is gone; one that someone else has set there is left alone.
void desk_close() {
  if (!the_desk) return;
  if (w32::desk() == the_desk) w32::set_desk(nullptr);
  delete the_desk;
  the_desk = nullptr;
}

}  // namespace vx::gfx

// Modal dialogs: a control model built from the dialog's template,
// WM_INITDIALOG, then the player's actions from the script until EndDialog.
#include <algorithm>
#include <cstdio>
#include <string>

#include "vx/api.h"
#include "win32/state.h"

using namespace w32i;

namespace {

using action_t = w32::dialog_script_t::action_t;
using script_t = w32::dialog_script_t;

std::string where(const window_t* d, int id) {
  return "dialog " + std::to_string(d->resource) + " control " + std::to_string(id);
}

// A player can only reach a control that is there, visible and enabled.
window_t* reachable(window_t* d, int id, const char* what) {
  window_t* c = control_of(d->hwnd(), id);
  // The failure is recorded here and the caller gets null, so perform drops this action and the
  // script goes on with its next one.
  if (!c) {
    fail("dialog " + std::to_string(d->resource) + " has no control " + std::to_string(id) + " to " + what);
    return nullptr;
  }
  // A control that is both disabled and hidden is reported as disabled, because the message tests
  // enabled first.
  if (!c->enabled || !c->visible) {
    fail(where(d, id) + " is " + (c->enabled ? "hidden" : "disabled") + ": cannot " + what);
    return nullptr;
  }
  return c;
}

// Records the mismatch itself, so callers just return on false. It reads c->id, so c must not be
// null: callers chain it behind reachable with ||.
bool kind_is(window_t* d, window_t* c, w32_control_kind_t kind, const char* what) {
  if (c->kind == kind) return true;
  fail(where(d, c->id) + " is not a control to " + what);
  return false;
}

// Radio buttons from the group start before the control to the next start.
void check_radio(window_t* d, window_t* c) {
  auto& v = d->controls;
  // c must be one of d's own controls, since the scan stops only on finding it.
  size_t at = 0;
  while (v[at].get() != c) ++at;
  // The walk back starts at c itself, so a button carrying W32_CTL_GROUP begins its own group.
  // With no flag before c the group starts at index 0.
  size_t first = at;
  while (first > 0 && !(v[first]->flags & W32_CTL_GROUP)) --first;
  // The walk forward starts after c, so that c's own flag does not end the group. With flags at 2
  // and 5 and c at 3, first is 2 and last is 5: controls 2 to 4 form the group.
  size_t last = at + 1;
  while (last < v.size() && !(v[last]->flags & W32_CTL_GROUP)) ++last;
  // Other kinds of control inside the range keep their check state. c is cleared here too, then
  // set below.
  for (size_t i = first; i < last; ++i)
    if (v[i]->kind == W32_RADIOBUTTON) v[i]->check = BST_UNCHECKED;
  c->check = BST_CHECKED;
}

// Compares values already turned into strings, so each kind of property shares one message. A
// mismatch is recorded and the script carries on.
void expect(window_t* d, int id, const std::string& property, const std::string& seen, const std::string& wanted) {
  if (seen != wanted) fail(where(d, id) + ": " + property + " is " + seen + ", expected " + wanted);
}

// Carries out one action, from a script or from act(). Refusals go to fail() and nothing is
// returned. Notifications and RUN enter the game's code, which may end the dialog, so callers test
// d->ended before each call.
void perform(window_t* d, const action_t& a) {
  window_t* c = nullptr;
  switch (a.kind) {
    case script_t::TYPE:
      if (!(c = reachable(d, a.id, "type into")) || !kind_is(d, c, W32_EDIT, "type into")) return;
      if (c->flags & W32_CTL_READONLY) return fail(where(d, a.id) + " is read-only: cannot type into");
      set_text(c, a.text.c_str());
      return;
    case script_t::PICK:
    case script_t::PICK_TEXT:
    case script_t::PICK_ROW:
    case script_t::SELECT: {
      // SELECT works on a list box, the three PICK kinds on a combo box.
      const bool combo = a.kind != script_t::SELECT;
      const char* verb = combo ? "pick in" : "select in";
      if (!(c = reachable(d, a.id, verb)) || !kind_is(d, c, combo ? W32_COMBOBOX : W32_LISTBOX, verb)) return;
      // For PICK_ROW and SELECT the value is the row index itself. PICK and PICK_TEXT replace it
      // below with the first row whose data or text matches.
      size_t row = static_cast<size_t>(a.value);
      std::string missing = std::to_string(a.value);
      if (a.kind == script_t::PICK || a.kind == script_t::PICK_TEXT) {
        auto it = std::find_if(c->rows.begin(), c->rows.end(), [&](const row_t& r) {
          return a.kind == script_t::PICK ? r.data == a.value : r.text == a.text;
        });
        // With no match this equals rows.size(), which the range check below turns into a failure.
        row = static_cast<size_t>(it - c->rows.begin());
        missing = a.kind == script_t::PICK ? "with data " + std::to_string(a.value) : quote(a.text.c_str());
      }
      // A negative row index is forced out of range. PICK is exempt because there the value is
      // item data, where a negative number can match.
      if (a.value < 0 && a.kind != script_t::PICK && a.kind != script_t::PICK_TEXT) row = c->rows.size();
      if (row >= c->rows.size()) return fail(where(d, a.id) + " has no row " + missing);
      // The selection changes before the notifications, so a handler that reads it sees the new
      // row. Picking the row already selected notifies as well.
      c->selection = static_cast<int>(row);
      if (combo) {
        notify(c, CBN_SELCHANGE);
        notify(c, CBN_SELENDOK);
      } else {
        notify(c, LBN_SELCHANGE);
      }
      return;
    }
    case script_t::CLICK: {
      // Enter and Escape reach IDOK and IDCANCEL without a button.
      window_t* b = control_of(d->hwnd(), a.id);
      // With no such control the command goes straight to the procedure, with 0 in lParam as there
      // is no control handle. If the dialog does have a control with that id, it must be reachable
      // like any other, so a disabled OK button refuses the click.
      if (!b && (a.id == IDOK || a.id == IDCANCEL)) {
        d->proc(d->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(a.id), BN_CLICKED), 0);
        return;
      }
      if (!(c = reachable(d, a.id, "click"))) return;
      // The check state is updated before BN_CLICKED is sent, so the handler sees the new state. A
      // push button has none to change.
      if (c->kind == W32_CHECKBOX)
        c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      else if (c->kind == W32_RADIOBUTTON)
        check_radio(d, c);
      else if (c->kind != W32_PUSHBUTTON)
        return fail(where(d, a.id) + " is not a button to click");
      notify(c, BN_CLICKED);
      return;
    }
    case script_t::SCROLL: {
      if (!(c = reachable(d, a.id, "scroll")) || !kind_is(d, c, W32_TRACKBAR, "scroll")) return;
      UINT m = (c->flags & W32_CTL_VERTICAL) ? WM_VSCROLL : WM_HSCROLL;
      // The scroll code travels in the low word and the position in the high word: code 5 at
      // position 40 gives 0x00280005. The handler tells trackbars apart by the handle in lParam.
      d->proc(d->hwnd(), m, MAKEWPARAM(static_cast<unsigned>(a.value), static_cast<unsigned>(a.position)),
              static_cast<LPARAM>(c->handle));
      return;
    }
    case script_t::EXPECT_TEXT:
    case script_t::EXPECT_ENABLED:
    case script_t::EXPECT_VISIBLE:
    case script_t::EXPECT_CHECK:
    case script_t::EXPECT_DATA: {
      // Looked up without reachable, because a check must also work on hidden and disabled
      // controls: expecting enabled or visible to be false depends on it.
      c = control_of(d->hwnd(), a.id);
      if (!c)
        return fail("dialog " + std::to_string(d->resource) + " has no control " + std::to_string(a.id) + " to check");
      if (a.kind == script_t::EXPECT_TEXT) {
        char buf[4096];
        control_message(c, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
        return expect(d, a.id, "text", quote(buf), quote(a.text.c_str()));
      }
      if (a.kind == script_t::EXPECT_ENABLED)
        return expect(d, a.id, "enabled", c->enabled ? "true" : "false", a.value ? "true" : "false");
      if (a.kind == script_t::EXPECT_VISIBLE)
        return expect(d, a.id, "visible", c->visible ? "true" : "false", a.value ? "true" : "false");
      if (a.kind == script_t::EXPECT_CHECK)
        return expect(d, a.id, "check", std::to_string(c->check), std::to_string(a.value));
      // No selection reads as -1, so expecting -1 passes for an empty selection and also for a
      // selected row whose data is -1.
      intptr_t data = c->selection >= 0 ? c->rows[static_cast<size_t>(c->selection)].data : -1;
      return expect(d, a.id, "selected data", std::to_string(data), std::to_string(a.value));
    }
    case script_t::RUN:
      if (a.fn) a.fn(d->hwnd());
      return;
  }
}

// Creates the window objects without calling the procedure. open_dialogs owns the dialog and the
// dialog owns its controls, while st().windows holds plain pointers to both, so destroy has to
// take those out. The returned pointer is valid until destroy.
window_t* build(const w32_dialog_template_t* t, DLGPROC proc) {
  auto d = std::make_unique<window_t>();
  d->handle = new_handle();
  d->resource = t->resource_id;
  d->text = t->caption ? t->caption : "";
  d->cx = t->cx, d->cy = t->cy;
  d->proc = proc;
  for (int i = 0; i < t->control_count; ++i) {
    const w32_control_template_t& ct = t->controls[i];
    auto c = std::make_unique<window_t>();
    c->handle = new_handle();
    c->dialog = d.get();
    c->id = ct.id;
    c->kind = ct.kind;
    c->flags = ct.flags;
    // A list's and an edit box's caption only labels it: they start empty.
    if (ct.kind != W32_LISTBOX && ct.kind != W32_COMBOBOX && ct.kind != W32_EDIT && ct.caption) c->text = ct.caption;
    if (ct.caption) c->caption = ct.caption;
    c->x = ct.x, c->y = ct.y, c->cx = ct.cx, c->cy = ct.cy, c->label = ct.label;
    // The template states the exceptions: a control with neither flag starts enabled and visible.
    c->enabled = !(ct.flags & W32_CTL_DISABLED);
    c->visible = !(ct.flags & W32_CTL_HIDDEN);
    // The plain pointer must be taken before the next line moves the unique_ptr away.
    st().windows[c->handle] = c.get();
    d->controls.push_back(std::move(c));
  }
  window_t* raw = d.get();
  st().windows[d->handle] = raw;
  st().open_dialogs.push_back(std::move(d));
  return raw;
}

// Activation and focus of a closed dialog go to nobody: its owner is the
// desktop, so the dialog below gets them back only if the game says so.
void destroy(window_t* d) {
  state_t& s = st();
  auto gone = [d](HWND h) {
    // Matches the dialog itself and each of its controls, so focus on a child is dropped as well.
    window_t* w = find(h);
    return w && (w == d || w->dialog == d);
  };
  // Both tests look the handle up in the window table, so they must come before the erasing below.
  if (gone(s.active)) s.active = nullptr;
  if (gone(s.focus)) s.focus = nullptr;
  for (auto& c : d->controls) s.windows.erase(c->handle);
  s.windows.erase(d->handle);
  auto& open = s.open_dialogs;
  // Frees the dialog and its controls, so d must not be used after this. It is found by pointer,
  // not taken from the back, so the order of closing does not matter.
  open.erase(std::remove_if(open.begin(), open.end(), [d](const auto& p) { return p.get() == d; }), open.end());
}

}  // namespace

// Keeps the pointer, not a copy, so the template must live as long as it is registered.
// Registering the same instance and id again replaces the earlier one.
extern "C" void w32_register_dialog(HINSTANCE instance, const w32_dialog_template_t* dialog) {
  if (dialog) st().templates[{instance, dialog->resource_id}] = dialog;
}

extern "C" void w32_unregister_dialog(HINSTANCE instance, int resource_id) {
  st().templates.erase({instance, resource_id});
}

extern "C" HWND GetDesktopWindow(void) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10)); }

extern "C" INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR resource, HWND owner, DLGPROC proc, LPARAM init) {
  // A resource given by string name becomes -1; lookup here is by number.
  const int id = IS_INTRESOURCE(resource) ? static_cast<int>(reinterpret_cast<uintptr_t>(resource)) : -1;
  size_t call = record("DialogBoxParamA", std::to_string(id) + ", " + describe(owner));
  state_t& s = st();
  auto t = s.templates.find({instance, id});
  if (t == s.templates.end() || !proc) {
    fail("DialogBoxParamA: no dialog resource " + std::to_string(id));
    return done(call, -1);
  }
  std::shared_ptr<script_t> script;
  // A running script takes precedence over a desk.
  w32::desk_t* desk = s.scripted ? nullptr : s.desk;
  if (desk) {
    // The script stays empty: a desk sends its actions through w32::act while desk->dialog runs,
    // so the loop below has nothing to do.
    script = std::make_shared<script_t>(id);
  } else if (s.scripted) {
    // The front answer is only inspected here, so on a mismatch it stays queued for a later
    // prompt. The empty test must come first, and the kind is checked before script is used.
    if (s.answers.empty() || s.answers.front().kind != answer_t::DIALOG ||
        s.answers.front().script->resource_id() != id) {
      fail("unexpected dialog " + std::to_string(id) + " " + quote(t->second->caption));
      return done(call, -1);
    }
    script = s.answers.front().script;
    s.answers.pop_front();
  } else {
    ::message("[win32] dialog %d \"%s\": no one to answer, cancelled", id,
              t->second->caption ? t->second->caption : "");
    // A script holding just a cancel stands in for the player, so the procedure still gets its
    // WM_INITDIALOG and a chance to close by itself.
    script = std::make_shared<script_t>(id);
    script->cancel();
  }

  window_t* d = build(t->second, proc);
  HWND first = nullptr;
  // The first control in template order that is enabled, visible and neither static text nor a
  // group box is offered for the focus; null if there is none.
  for (auto& c : d->controls)
    if (c->enabled && c->visible && c->kind != W32_STATIC && c->kind != W32_GROUPBOX) {
      first = c->hwnd();
      break;
    }
  s.active = d->hwnd();
  // By the Win32 convention a nonzero return accepts the offered focus, and FALSE means the
  // procedure has set its own, so s.focus is then left alone. The procedure may already call
  // EndDialog here.
  if (proc(d->hwnd(), WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init)) s.focus = first;

  if (desk) {
    ::message("[win32] dialog %d \"%s\" shown", id, t->second->caption ? t->second->caption : "");
    desk->dialog(d->hwnd());
  }
  const auto& actions = script->actions();
  size_t next = 0;
  while (!d->ended && next < actions.size()) perform(d, actions[next++]);

  // Copied out now because destroy frees d before the return.
  INT_PTR result = d->result;
  if (!d->ended) {
    if (s.scripted) {
      fail("dialog " + std::to_string(id) + " is still open after its script");
      result = -1;
    } else {
      // The game ignored Cancel; closing it anyway keeps a headless run going.
      result = 0;
    }
  } else if (next < actions.size() && s.scripted) {
    // If EndDialog comes during the third of five actions, next is 3 and two are reported as left.
    fail("dialog " + std::to_string(id) + " ended with " + std::to_string(actions.size() - next) +
         " actions of its script left");
  }
  if (desk) ::message("[win32] dialog %d closed: %ld", id, static_cast<long>(result));
  destroy(d);
  return done(call, result);
}

namespace w32 {

// Copies the state out for a caller outside this backend. Either output may be null; false means
// the handle is not a known dialog.
bool dialog_view(HWND dialog, std::string* caption, std::vector<control_view_t>* controls) {
  window_t* d = find(dialog);
  if (!d || !d->is_dialog()) return false;
  if (caption) *caption = d->text;
  if (!controls) return true;
  // Each field is overwritten below, so the same vector can be reused from call to call.
  controls->resize(d->controls.size());
  for (size_t i = 0; i < d->controls.size(); ++i) {
    const window_t& c = *d->controls[i];
    control_view_t& v = (*controls)[i];
    v.id = c.id;
    v.kind = c.kind;
    v.flags = c.flags;
    // For edit, list and combo boxes text starts empty, and the template's label is found in
    // caption alone.
    v.text = c.text;
    v.caption = c.caption;
    v.x = c.x, v.y = c.y, v.cx = c.cx, v.cy = c.cy, v.label = c.label;
    v.enabled = c.enabled;
    v.visible = c.visible;
    v.rows.resize(c.rows.size());
    for (size_t r = 0; r < c.rows.size(); ++r) v.rows[r] = c.rows[r].text;
    v.selection = c.selection;
    v.check = c.check;
    v.range_min = c.range_min;
    v.range_max = c.range_max;
    v.position = c.position;
  }
  return true;
}

// An unknown handle leaves cx and cy untouched. A known dialog fills them in, yet the result is
// false unless both are positive.
bool dialog_units(HWND dialog, int* cx, int* cy) {
  window_t* d = find(dialog);
  if (!d || !d->is_dialog()) return false;
  *cx = d->cx, *cy = d->cy;
  return d->cx > 0 && d->cy > 0;
}

// A handle no longer in the table counts as ended, so a loop waiting on this also stops once the
// dialog is destroyed.
bool dialog_ended(HWND dialog) {
  window_t* d = find(dialog);
  return !d || !d->is_dialog() || d->ended;
}

void act(HWND dialog, const dialog_script_t::action_t& action) {
  window_t* d = find(dialog);
  if (d && d->is_dialog() && !d->ended) perform(d, action);
}

}  // namespace w32

// Only marks the dialog and stores the result. The window stays until DialogBoxParamA regains
// control and destroys it, so the handler can go on using its controls. A second call returns
// FALSE and keeps the first result.
extern "C" BOOL EndDialog(HWND dialog, INT_PTR result) {
  size_t call = record("EndDialog", describe(dialog) + ", " + std::to_string(result));
  window_t* d = find(dialog);
  if (!d || !d->is_dialog() || d->ended) return static_cast<BOOL>(done(call, FALSE));
  d->ended = true;
  d->result = result;
  return static_cast<BOOL>(done(call, TRUE));
}

// The dialog framework: results, requests without a dialog, the cursor
// around a dialog, nesting and the number fields.
#include "editor/dialogs/editor_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/dialogs/edge_dialogs.h"
#include "module/editor/dialogs/dialog_fixture.h"

namespace {

using framework_test = property_dialog_test;
using w32::dialog_script_t;

// Each row picks the same row in combo 1020 and then leaves by a different button, so the record
// tells the buttons apart. Cancel gives 0 and look stays 0, OK gives 1 with look 1, and use as
// defaults gives 2 with look 1. The edge is built afresh for each row, so an earlier pick can't
// leak into the next.
TEST_F(framework_test, cancel_ok_and_use_as_defaults_give_0_1_and_2) {
  tables.rows[TABLE_BUILDING_SCHEMES] = {"town", "farm"};
  struct {
    int button;
    int result;
    int32_t look;
  } rows[] = {{IDCANCEL, 0, 0}, {IDOK, 1, 1}, {ID_USE_AS_DEFAULTS, 2, 1}};
  for (const auto& r : rows) {
    edge_t e = default_edge_template(EDGE_BUILDINGS);
    EXPECT_EQ(run(&e, DIALOG_EDGE, dialog_script_t(110).pick(1020, 1).click(r.button)), r.result) << r.button;
    EXPECT_EQ(e.look, r.look) << r.button;
  }
}

// The rows cover an index past the dialogs (12), a negative one (-2), an edge whose type doesn't
// fit the dialog asked for, and a null record. Each must give -1, which keeps a refused request
// apart from a cancelled dialog, whose result is 0.
TEST_F(framework_test, requests_without_a_dialog_give_minus_1_and_leave_the_cursor_as_it_was) {
  const int count = w32::cursor_display_count();
  edge_t model = default_edge_template(EDGE_MODEL);
  edge_t road = default_edge_template(EDGE_ROAD);
  struct {
    void* record;
    int32_t index;
  } rows[] = {{&road, 12}, {&road, -2}, {&model, DIALOG_EDGE}, {&road, DIALOG_MODEL}, {nullptr, DIALOG_NODE}};
  for (const auto& r : rows) {
    // The call log is emptied for each row, so the counts of 0 and 1 below belong to this request
    // alone.
    w32::clear_calls();
    EXPECT_EQ(run_property_dialog(r.record, &ctrl, r.index, 0), -1) << r.index;
    EXPECT_EQ(w32::calls_of("DialogBoxParamA").size(), 0u);
    // The cursor is set once even though no dialog opens, so the display count must come back to
    // its starting value on this path too.
    EXPECT_EQ(w32::calls_of("SetCursor").size(), 1u);
    EXPECT_EQ(w32::cursor_display_count(), count);
  }
}

TEST_F(framework_test, a_dialog_runs_with_the_arrow_cursor_shown) {
  edge_t e = default_edge_template(EDGE_BUILDINGS);
  const int count = w32::cursor_display_count();
  // The check runs while the dialog is open. Win32 shows the cursor while its display count is 0
  // or more, so a count below 0 here would leave the user with no pointer.
  run(&e, DIALOG_EDGE, dialog_script_t(110).run([](HWND) { EXPECT_GE(w32::cursor_display_count(), 0); }).cancel());
  EXPECT_EQ(w32::cursor_display_count(), count);
  ASSERT_EQ(w32::calls_of("LoadCursorA").size(), 1u);
  const auto dialogs = w32::calls_of("DialogBoxParamA");
  ASSERT_EQ(dialogs.size(), 1u);
  // The dialog comes from resource 110 and has the desktop as its parent.
  EXPECT_EQ(dialogs[0].args, "110, desktop");
}

// Two test dialogs on resources that have the buttons they need.
struct inner_dialog_t : editor_dialog_t {
  using editor_dialog_t::editor_dialog_t;
  int get_resource_id() const override { return 108; }
  // The level is noted when the dialog initialises, so the outer dialog can still read it once
  // run() has returned.
  void init_dialog() override { seen_level = level; }
  // 99 is not a level these tests expect, so an init_dialog that didn't run shows up in the check.
  uint32_t seen_level = 99;
};

struct outer_dialog_t : editor_dialog_t {
  using editor_dialog_t::editor_dialog_t;
  int get_resource_id() const override { return 111; }
  // Runs the inner dialog from inside the outer one's command handler, so both are open at once.
  // The inner object ends with this call, which is why its result and level are copied to the
  // outer one.
  void on_command_1050(int) override {
    inner_dialog_t inner(ctrl, record);
    inner_result = inner.run();
    inner_level = inner.seen_level;
  }
  // -1 differs from both cancel (0) and OK (1), so a handler that didn't run can't pass for
  // either.
  INT_PTR inner_result = -1;
  uint32_t inner_level = 99;
};

// Answers are used in the order they are queued. The outer dialog takes the first, and its click
// on 1050 opens the inner one, which takes the second. The outer script then goes on with its next
// step, after the inner dialog has closed.
TEST_F(framework_test, a_nested_dialog_runs_at_level_1_and_hands_the_focus_back) {
  outer_dialog_t outer(&ctrl, nullptr);
  w32::answer_dialog(dialog_script_t(111)
                         .click(1050)
                         .run([&](HWND dlg) {
                           // By this step the inner dialog has gone: window and focus belong to
                           // the outer one again, slot 0 still holds it and slot 1 is empty.
                           EXPECT_EQ(GetActiveWindow(), dlg);
                           EXPECT_EQ(GetFocus(), dlg);
                           EXPECT_EQ(active_dialog(0), &outer);
                           EXPECT_EQ(active_dialog(1), nullptr);
                         })
                         .ok());
  // This must be queued before outer.run(), because the inner dialog opens in the middle of that
  // call.
  w32::answer_dialog(dialog_script_t(108).ok());
  EXPECT_EQ(outer.run(), 1);
  EXPECT_EQ(outer.inner_result, 1);
  EXPECT_EQ(outer.inner_level, 1u);
  EXPECT_EQ(outer.level, 0u);
  EXPECT_EQ(active_dialog(0), nullptr);
  // One call of each kind is expected over the whole run, both naming dialog 111, so they stand
  // for the return from the inner dialog.
  const auto active = w32::calls_of("SetActiveWindow");
  const auto focus = w32::calls_of("SetFocus");
  ASSERT_EQ(active.size(), 1u);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(active[0].args, "dialog 111");
  EXPECT_EQ(focus[0].args, "dialog 111");
}

// The range starts at WM_INITDIALOG (272); 271 and 278 test the values just outside it. A result
// of 0 tells Windows that the dialog procedure did not handle the message.
TEST_F(framework_test, messages_outside_272_to_277_are_left_alone) {
  outer_dialog_t outer(&ctrl, nullptr);
  w32::answer_dialog(dialog_script_t(111)
                         .run([](HWND dlg) {
                           // Each message carries IDOK in wParam. If one were taken for a command,
                           // the dialog would close with 1, but the run ends with 0 from the
                           // scripted cancel.
                           for (UINT m : {UINT{WM_SETTEXT}, UINT{WM_CLOSE}, UINT{WM_ACTIVATE}, 278u, 271u})
                             EXPECT_EQ(editor_dialog_proc(dlg, m, MAKEWPARAM(IDOK, 0), 0, 0), 0) << m;
                           // The lowest message in the range is answered with 1, which shows that
                           // the zeros above come from the message numbers and not from a
                           // procedure that ignores everything.
                           EXPECT_EQ(editor_dialog_proc(dlg, WM_INITDIALOG, 0, 0, 0), 1);
                         })
                         .cancel());
  EXPECT_EQ(outer.run(), 0);
}

// A text counts only when all of it is a number: "12x" is refused although it starts with 12,
// while the spaces around 2.5 are accepted.
TEST_F(framework_test, an_empty_or_non_numeric_edit_keeps_its_field) {
  struct {
    const char* text;
    bool changes;
  } rows[] = {{"", false}, {"abc", false}, {"12x", false}, {" 2.5 ", true}, {"-7", true}};
  for (const auto& r : rows) {
    edge_t e = default_edge_template(EDGE_MODEL);
    // The two fields start at different values, so one that was overwritten with the other's old
    // value would be noticed.
    e.model.scale[1] = 3.0f;
    e.model.rotation[1] = 4.0f;
    run(&e, DIALOG_TEMPLATE, dialog_script_t(105).type(1007, r.text).type(1004, r.text).ok());
    // atof reads "12x" as 12 and "abc" as 0, so the row's flag, not atof, decides whether a change
    // is expected.
    const float want = r.changes ? static_cast<float>(atof(r.text)) : 3.0f;
    EXPECT_FLOAT_EQ(e.model.scale[1], want) << '"' << r.text << '"';
    EXPECT_FLOAT_EQ(e.model.rotation[1], r.changes ? want : 4.0f) << '"' << r.text << '"';
  }
  struct {
    const char* text;
    int32_t want;
  } ints[] = {{"", 50000}, {"abc", 50000}, {"1.5", 50000}, {"70000", 70000}};
  // The whole-number field is stricter: "1.5" is refused rather than cut to 1, and the far plane
  // stays at 50000.
  for (const auto& r : ints) {
    ctrl.far_plane = 50000;
    run(nullptr, DIALOG_SETTINGS, dialog_script_t(111).type(1000, r.text).ok());
    EXPECT_EQ(ctrl.far_plane, r.want) << '"' << r.text << '"';
  }
}

// The three answers are used in order: yes gives true, no gives false, and OK closes the warning.
TEST_F(framework_test, the_editor_boxes_ask_under_the_arrow_cursor) {
  const int count = w32::cursor_display_count();
  w32::answer_message_box(IDYES);
  w32::answer_message_box(IDNO);
  w32::answer_message_box(IDOK);
  EXPECT_TRUE(ask_yes_no("Do you want to save current map ?"));
  EXPECT_FALSE(ask_yes_no("Do you want to save current map ?"));
  show_warning_box("Sign indexing problem!");
  const auto boxes = w32::calls_of("MessageBoxA");
  ASSERT_EQ(boxes.size(), 3u);
  // 0x24 is MB_YESNO (0x4) with MB_ICONQUESTION (0x20). The warning's 0x30 is MB_ICONWARNING with
  // a lone OK button.
  EXPECT_EQ(boxes[0].args, "0, \"Do you want to save current map ?\", \"Editor\", 0x24");
  EXPECT_EQ(boxes[2].args, "0, \"Sign indexing problem!\", \"Editor\", 0x30");
  EXPECT_EQ(w32::calls_of("SetCursor").size(), 3u);
  EXPECT_EQ(w32::cursor_display_count(), count);
}

TEST_F(framework_test, every_resource_is_registered_under_the_module_instance) {
  const int ids[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
  for (int id : ids) {
    const w32_dialog_template_t* t = editor_dialog_template(id);
    ASSERT_NE(t, nullptr) << id;
    bool has_ok = false;
    // Scans all the controls, as the OK button may stand anywhere in the template.
    for (int i = 0; i < t->control_count; ++i) has_ok = has_ok || t->controls[i].id == IDOK;
    EXPECT_TRUE(has_ok) << id;
  }
  // 99 and 114 lie just outside the range 100 to 113 and must give null, so a lookup that falls
  // back to some other template fails here.
  EXPECT_EQ(editor_dialog_template(99), nullptr);
  EXPECT_EQ(editor_dialog_template(114), nullptr);
  EXPECT_STREQ(editor_dialog_template(100)->caption, "Road Edge Properties");
  EXPECT_STREQ(editor_dialog_template(111)->caption, "Editor Settings");
}

// A person sees each control where its template puts it: inside the dialog,
// none over another. Only labels that no type shows together share a place;
// a group box frames the controls inside it.
TEST_F(framework_test, every_control_has_a_place_inside_its_dialog_and_none_covers_another) {
  for (int id = 100; id <= 113; ++id) {
    const w32_dialog_template_t* t = editor_dialog_template(id);
    ASSERT_NE(t, nullptr) << id;
    ASSERT_GT(t->cx, 0) << id;
    ASSERT_GT(t->cy, 0) << id;
    for (int i = 0; i < t->control_count; ++i) {
      const w32_control_template_t& a = t->controls[i];
      EXPECT_GT(a.cx, 0) << id << " control " << a.id;
      EXPECT_GT(a.cy, 0) << id << " control " << a.id;
      EXPECT_GE(a.x, 0) << id << " control " << a.id;
      EXPECT_GE(a.y, 0) << id << " control " << a.id;
      EXPECT_LE(a.x + a.cx, t->cx) << id << " control " << a.id;
      EXPECT_LE(a.y + a.cy, t->cy) << id << " control " << a.id;
      // The label's extent is held against the control's width, so a caption that would be cut off
      // fails.
      EXPECT_LE(a.label, a.cx) << id << " control " << a.id;
      if (a.kind == W32_GROUPBOX) continue;
      // Starting at i + 1 looks at each pair once and keeps a control from being compared with
      // itself.
      for (int k = i + 1; k < t->control_count; ++k) {
        const w32_control_template_t& b = t->controls[k];
        if (b.kind == W32_GROUPBOX || (a.kind == W32_STATIC && b.kind == W32_STATIC)) continue;
        // Two controls are apart when one ends where the other starts or earlier, on either axis.
        // A control at x 10 with width 20 ends at 30, so a neighbour at x 30 touches it but does
        // not cover it.
        const bool apart = a.x + a.cx <= b.x || b.x + b.cx <= a.x || a.y + a.cy <= b.y || b.y + b.cy <= a.y;
        EXPECT_TRUE(apart) << id << ": control " << a.id << " (" << a.caption << ") covers control " << b.id << " ("
                           << b.caption << ")";
      }
    }
  }
}

}  // namespace

// Property dialogs over a bare editor controller and the scripted Win32
// stand-in: every prompt must be answered by the test, and nothing the test
// queued may be left over.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/dialog_tables_double.h"
#include "editor/dialogs/editor_dialog.h"
#include "editor/editor_ctrl.h"
#include "vx/win32_script.h"

inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

class property_dialog_test : public ::testing::Test {
 protected:
  void SetUp() override {
    w32::begin_script();
    ctrl.dialog_tables = &tables;
  }
  void TearDown() override {
    std::vector<std::string> failures = w32::end_script();
    EXPECT_TRUE(failures.empty()) << joined(failures);
  }
  // Runs the dialog of the index with one scripted answer.
  int run(void* record, int32_t index, const w32::dialog_script_t& script, int32_t extra = 0) {
    w32::answer_dialog(script);
    return run_property_dialog(record, &ctrl, index, extra);
  }
  // Appends an edge of the type with the template's fields; its index.
  int32_t add_edge(int32_t type) {
    int32_t i = ctrl.map.edge_array.append();
    ctrl.map.edge_array[i] = default_edge_template(type);
    return i;
  }
  int32_t add_node(float x, float y, float z) {
    const float p[3] = {x, y, z};
    return ctrl.find_or_add_node(p);
  }

  editor_ctrl_t ctrl;
  dialog_tables_double_t tables;
};

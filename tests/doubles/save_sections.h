// Section owners of a saved game for tests: each writes its tags, each
// followed by one word of its state and a few payload bytes, and reads them
// back into a staged copy the way the real owners must.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/game_entity.h"
#include "frame/save_game.h"

class section_double_t : public save_section_t {
 public:
  section_double_t(const char* name, std::vector<const char*> tags, uint32_t value, std::vector<std::string>* steps)
      : name_(name), tags_(std::move(tags)), steps_(steps), live(value) {}

  const char* section_name() const override { return name_; }

  bool save(save_writer_t& out) override {
    if (fail_save) return false;
    for (size_t k = 0; k < tags_.size(); ++k) {
      out.write_tag(tags_[k]);
      out.write_u32(live + static_cast<uint32_t>(k));
      out.write_bytes("pay", 3);
    }
    return out.ok();
  }

  bool load(save_reader_t& in, uint32_t version) override {
    ++loads;
    seen_version = version;
    uint32_t first = 0;
    for (size_t k = 0; k < tags_.size(); ++k) {
      if (!in.expect_tag(tags_[k])) {
        vxapi::error("%s header not found ! Save file corrupted.", name_);
        return false;
      }
      uint32_t v;
      char pay[3];
      if (!in.read_u32(v) || !in.read_bytes(pay, 3)) return false;
      if (k == 0) first = v;
    }
    staged = first;
    has_staged = true;
    return true;
  }

  void apply() override {
    if (has_staged) live = staged;
    has_staged = false;
    ++applies;
  }
  void discard() override {
    has_staged = false;
    ++discards;
  }
  void after_load() override {
    if (steps_) steps_->push_back(name_);
  }
  uint32_t day_minutes() const override { return clock; }

  // For owners made without arguments (entities from a class record).
  void setup(const char* name, std::vector<const char*> tags, uint32_t value, std::vector<std::string>* steps) {
    name_ = name, tags_ = std::move(tags), live = value, steps_ = steps;
  }

  // Bytes save() writes.
  size_t size() const {
    size_t n = 0;
    for (const char* t : tags_) n += std::string(t).size() + 1 + 4 + 3;
    return n;
  }

  uint32_t clock = 0;
  bool fail_save = false;
  int loads = 0, applies = 0, discards = 0;
  uint32_t seen_version = 0;
  bool has_staged = false;
  uint32_t staged = 0;

 private:
  const char* name_;
  std::vector<const char*> tags_;
  std::vector<std::string>* steps_;

 public:
  uint32_t live;
};

// The five singletons of a game world.
struct world_doubles_t {
  std::vector<std::string> steps;
  section_double_t environment{"environment", {save_tag_environment}, 100, &steps};
  section_double_t game_ctrl{"game controller", {save_tag_game_ctrl}, 200, &steps};
  section_double_t traffic{"traffic", {save_tag_traffic}, 300, &steps};
  section_double_t economy{"economy", {save_tag_economy}, 400, &steps};
  section_double_t car{"car actor", {save_tag_car, save_tag_car_hud}, 500, &steps};

  save_world_t world(uint32_t minutes = 0) {
    save_world_t w;
    w.environment = &environment;
    w.game_ctrl = &game_ctrl;
    w.traffic = &traffic;
    w.economy = &economy;
    w.car = &car;
    w.day_minutes = minutes;
    return w;
  }
  section_double_t* all[5] = {&environment, &game_ctrl, &traffic, &economy, &car};
  std::vector<uint32_t> lives() const {
    std::vector<uint32_t> v;
    for (const section_double_t* s : all) v.push_back(s->live);
    return v;
  }
  int applies() const {
    int n = 0;
    for (const section_double_t* s : all) n += s->applies;
    return n;
  }
};

// A section owner that is an entity, for a registry's singleton slots.
class section_entity_t : public game_entity_t, public section_double_t {
 public:
  section_entity_t() : section_double_t("unset", {}, 0, nullptr) {}
};

inline const entity_reg_t section_record = class_record<section_entity_t>("save.section.double", 0);

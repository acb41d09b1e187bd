// Placed sounds: one sound file at the entity's place (or everywhere, when
// ambient), started by the "active" pin or when the world starts, with the
// voices it needs to play.
#pragma once

#include <cstdint>

#include "base/game_entity.h"
#include "vx/containers.h"
#include "vx/entity.h"
#include "vx/pin.h"

struct snd_handle_t;

class sound_entity_t : public game_entity_t {
 public:
  sound_entity_t();
  ~sound_entity_t() override;

  // "max_dist" down to "file", a "position" of its own, then the game entity's.
  const evalue_def_t* get_evalue_root() const override;
  // The one pin, "active".
  const pin_def_t* get_pin_root() const override;
  // "min_dist" and "max_dist" mean nothing to an ambient sound.
  bool edit_evalue_valid(const evalue_def_t* field) const override;
  // Keeps the volume in 0..100 and the distances apart.
  bool edit_val_changed(const char* field, const char* value) override;
  // A volume out of range or distances the wrong way round.
  bool edit_check_me(char* text, size_t size) const override;
  const char* get_default_name() const override;
  // A write of "active" starts or stops; the voices follow the position.
  void handler() override;
  // At 0: the settings are made sane and the first voice is made.
  int init(int code) override;
  // At 0: every voice is deleted.
  void destroy(int code) override;
  void draw() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  virtual void start();
  virtual void stop();

  enum : int { FILE_SIZE = 64 };

  char file[FILE_SIZE] = {};
  int32_t volume = 100;  // percent; hides the game entity's volume
  bool ambient = false;
  bool looped = false;
  bool streamed = false;
  bool start_running = false;
  bool multi_play = false;
  float min_dist = 128.0f;
  float max_dist = 1024.0f;
  float rate = 1.0f;
  uint32_t snd_flags = 0;
  vptrlist_t<snd_handle_t> voices;
  bool active = false;
  uint8_t active_changed = 0;

  static const evalue_def_t evd_position, evd_file, evd_volume, evd_ambient, evd_looped, evd_streamed,
      evd_start_running, evd_rate, evd_multi_play, evd_min_dist, evd_max_dist;
  static const pin_def_t pin_active;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  // A new voice on the list; null (nothing listed) when the file cannot be played.
  snd_handle_t* new_voice();
  void delete_voices();
};

// "sounds.plain_sound": an edit of "min_dist" puts "max_dist" ten times as far.
class plain_sound_t : public sound_entity_t {
 public:
  bool edit_val_changed(const char* field, const char* value) override;
};

extern const entity_reg_t plain_sound_record;

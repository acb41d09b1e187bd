// Entity processes: blocks cloned from scripts, their init and destroy codes
// by phase, and the per-frame handlers of the running entities.
#include <algorithm>
#include <vector>

#include "ent/entity_private.h"
#include "vx/api.h"
#include "vx/esc.h"
#include "vx/item.h"

namespace {

// The codes of a list's whole chain, each once, ascending.
std::vector<int> chain_codes(const level_list_t* l) {
  std::vector<int> codes;
  // A chain that runs into itself would never end; real chains are short.
  for (int depth = 0; l && depth < 64; l = l->base, ++depth)
    for (int i = 0; i < l->count; ++i) codes.push_back(l->codes[i]);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

bool has_code(const std::vector<int>& codes, int code) { return std::binary_search(codes.begin(), codes.end(), code); }

}  // namespace

entity_proc_t::entity_proc_t(int order) : vprocess_t(order) { nodes_.set_pars(3 * sizeof(void*), 64); }

entity_proc_t::~entity_proc_t() { destroy_all_eblocks(); }

void entity_proc_t::handler() {
  ++handler_depth_;
  // By index: a handler may insert entities (they run from this frame on)
  // or end blocks (their slots are cleared, the work waits below).
  for (size_t i = 0; i < running_.size(); ++i) {
    entity_t* e = running_[i];
    if (e && !e->is_sleeping()) e->handler();
  }
  --handler_depth_;
  if (handler_depth_ > 0) return;
  running_.erase(std::remove(running_.begin(), running_.end(), nullptr), running_.end());
  while (!pending_.empty()) {
    eblock_t* b = pending_.back();
    pending_.pop_back();
    finish_destroy(b);
  }
}

void entity_proc_t::entity_insert(c_item_t* item) {
  entity_t* e = entity_of_item(item);
  if (!e || entity_access::inserted(e)) return;
  entity_access::inserted(e) = true;
  running_.push_back(e);
}

void entity_proc_t::entity_remove(c_item_t* item) {
  entity_t* e = entity_of_item(item);
  if (!e || !entity_access::inserted(e)) return;
  entity_access::inserted(e) = false;
  auto it = std::find(running_.begin(), running_.end(), e);
  if (it == running_.end()) return;
  if (handler_depth_ > 0)
    *it = nullptr;
  else
    running_.erase(it);
}

void entity_proc_t::entity_sleep(c_item_t* item) {
  if (entity_t* e = entity_of_item(item)) entity_access::sleeping(e) = true;
}

void entity_proc_t::entity_wakeup(c_item_t* item) {
  if (entity_t* e = entity_of_item(item)) entity_access::sleeping(e) = false;
}

void entity_proc_t::entity_destroy(c_item_t* item) {
  entity_t* e = entity_of_item(item);
  if (e && e->get_block()) destroy_eblock(e->get_block());
}

eblock_t* entity_proc_t::clone_eblock(c_item_t* script, int flags) {
  (void)flags;
  esc_spawn_t s;
  if (!esc_spawn(script, &s)) return nullptr;
  auto* b = new eblock_t;
  b->proc_ = this;
  b->script_ = ci_get_name(script);
  b->entities_ = std::move(s.entities);
  for (entity_t* e : b->entities_) entity_access::set_process(e, this, b);
  blocks_.push_back(b);
  return b;
}

bool entity_proc_t::init_eblock(eblock_t* block) {
  if (!block || block->proc_ != this) {
    error("[ent] %s: init of a block that is not the process's", get_name());
    return false;
  }
  if (block->state_ != eblock_t::state_t::cloned) return block->state_ == eblock_t::state_t::live;
  std::vector<std::vector<int>> codes;
  std::vector<int> all;
  for (entity_t* e : block->entities_) {
    codes.push_back(chain_codes(e->get_init_list()));
    all.insert(all.end(), codes.back().begin(), codes.back().end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  // Phase by phase over the whole block: singletons register at the first
  // phases, and later phases of any entity may look them up.
  for (int code : all)
    for (size_t i = 0; i < block->entities_.size(); ++i) {
      if (!has_code(codes[i], code)) continue;
      entity_t* e = block->entities_[i];
      block->init_ran_ = true;
      const int r = e->init(code);
      if (r != 0) {
        error("[ent] %s: entity '%s' (%s) failed init %d (%d)", block->script_name(), e->get_name(), e->get_type(),
              code, r);
        block->state_ = eblock_t::state_t::failed;
        return false;
      }
    }
  block->state_ = eblock_t::state_t::live;
  for (entity_t* e : block->entities_) entity_insert(e->get_item());
  return true;
}

void entity_proc_t::destroy_eblock(eblock_t* block) {
  if (!block || block->proc_ != this || block->state_ == eblock_t::state_t::dying) return;
  if (handler_depth_ == 0) {
    finish_destroy(block);
    return;
  }
  // An entity may end its own block from its handler: it stops running now
  // and is destroyed once the handlers are through.
  block->state_ = eblock_t::state_t::dying;
  for (entity_t* e : block->entities_) entity_remove(e->get_item());
  pending_.push_back(block);
}

void entity_proc_t::run_destroy(eblock_t* block) {
  if (!block->init_ran_) return;
  std::vector<std::vector<int>> codes;
  std::vector<int> all;
  for (entity_t* e : block->entities_) {
    codes.push_back(chain_codes(e->get_destroy_list()));
    all.insert(all.end(), codes.back().begin(), codes.back().end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  // Codes ascending; within a code children before their parents.
  for (int code : all)
    for (size_t i = block->entities_.size(); i-- > 0;)
      if (has_code(codes[i], code)) block->entities_[i]->destroy(code);
}

void entity_proc_t::finish_destroy(eblock_t* block) {
  block->state_ = eblock_t::state_t::dying;
  for (entity_t* e : block->entities_) entity_remove(e->get_item());
  run_destroy(block);
  for (size_t i = block->entities_.size(); i-- > 0;) {
    entity_t* e = block->entities_[i];
    entity_access::set_process(e, nullptr, nullptr);
    entity_access::end(e);
  }
  block->entities_.clear();
  blocks_.erase(std::remove(blocks_.begin(), blocks_.end(), block), blocks_.end());
  delete block;
}

void entity_proc_t::destroy_all_eblocks() {
  if (handler_depth_ > 0) {
    for (eblock_t* b : std::vector<eblock_t*>(blocks_)) destroy_eblock(b);
    return;
  }
  while (!pending_.empty()) {
    eblock_t* b = pending_.back();
    pending_.pop_back();
    finish_destroy(b);
  }
  while (!blocks_.empty()) finish_destroy(blocks_.back());
  running_.clear();
}

eblock_t* entity_proc_t::eblock_at(int i) const {
  return i >= 0 && i < static_cast<int>(blocks_.size()) ? blocks_[static_cast<size_t>(i)] : nullptr;
}

int entity_proc_t::running_count() const {
  return static_cast<int>(std::count_if(running_.begin(), running_.end(), [](entity_t* e) { return e != nullptr; }));
}

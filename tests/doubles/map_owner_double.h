// The owner of a map directory's items (the map entity, until it is built):
// a directory, its "mesh.dat" entries and the geometry items of its meshes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "world/map_items.h"
#include "world/world_types.h"

class map_owner_double_t : public map_owner_t {
 public:
  explicit map_owner_double_t(std::string path) : path_(std::move(path)) {}
  ~map_owner_double_t() override { drop_meshes(); }

  const char* map_path() const override { return path_.c_str(); }
  const map_mesh_list_t* mesh_list() const override { return has_list ? &list : nullptr; }
  c_item_t* mesh_geometry(uint32_t mesh) override {
    if (mesh >= meshes_.size()) meshes_.resize(mesh + 1, nullptr);
    if (!meshes_[mesh]) meshes_[mesh] = map(mesh_name(mesh), map_geometry_item_create);
    return meshes_[mesh];
  }

  std::string mesh_name(uint32_t mesh) const { return name("mesh%04x.gdt", mesh); }
  std::string lmap_name(uint32_t mesh) const { return name("lmap%04x", mesh); }
  // An item of the directory through its creator, with the owner as its context.
  c_item_t* map(const std::string& file_name, mm_item_create_cb_t create) {
    return vxapi::mm_map_fld(file_name.c_str(), create, static_cast<map_owner_t*>(this));
  }
  void drop_meshes() {
    for (c_item_t*& m : meshes_) {
      if (m) vxapi::ci_dec_refs(m);
      m = nullptr;
    }
  }

  map_mesh_list_t list;
  bool has_list = true;

 private:
  std::string name(const char* format, uint32_t n) const {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, format, n);
    return path_ + "/" + leaf;
  }
  std::string path_;
  std::vector<c_item_t*> meshes_;
};

#pragma once
// Ownership as the host's component model has it: a component may own others and destroys
// them (last adopted first) when it is destroyed itself.
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() { destroy_owned(); }

  // Takes ownership of `child` and returns a plain pointer to it.
  template <class T>
  T* adopt(std::unique_ptr<T> child) {
    T* raw = child.get();
    owned_.push_back(std::move(child));
    return raw;
  }
  std::size_t owned_count() const { return owned_.size(); }

 protected:
  // Destroys every owned component, the last adopted first.
  void destroy_owned() {
    while (!owned_.empty()) {
      auto last = std::move(owned_.back());
      owned_.pop_back();
      last.reset();
    }
  }

 private:
  std::vector<std::unique_ptr<Component>> owned_;
};

}  // namespace platform

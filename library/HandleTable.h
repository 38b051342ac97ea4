#pragma once
// The objects behind the handles that a C export hands out. A handle is a
// number looked up here, never a pointer, so a stale or made-up handle is
// refused instead of dereferenced.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kor {

template <typename T, typename Handle = uint32_t>
class THandleTable {
 public:
  // Numbers are not reused, so a stale handle never reaches a new object.
  Handle Add(std::unique_ptr<T> object) {
    std::lock_guard lock(mutex_);
    do {
      ++last_;
    } while (last_ == 0 || objects_.count(last_));
    objects_.emplace(last_, std::move(object));
    return last_;
  }

  // The object of a handle, or nullptr when the handle is unknown or freed.
  T* Find(Handle handle) {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second.get();
  }

  void Remove(Handle handle) {
    std::unique_ptr<T> doomed;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return;
    doomed = std::move(it->second);
    objects_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<Handle, std::unique_ptr<T>> objects_;
  Handle last_ = 0;
};

}  // namespace kor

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
  struct TSlot {
    explicit TSlot(std::unique_ptr<T> o) : object(std::move(o)) {}
    std::mutex mutex;  // calls on one handle take turns
    std::unique_ptr<T> object;
  };

 public:
  // The object of a handle for the length of one call. It stays alive while
  // the lease lasts, even when another thread removes the handle meanwhile,
  // and a second call on the same handle waits for it. Not to be nested on
  // one handle.
  class TLease {
   public:
    TLease() = default;
    explicit operator bool() const { return slot_ != nullptr; }
    T* get() const { return slot_ ? slot_->object.get() : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

   private:
    friend class THandleTable;
    explicit TLease(std::shared_ptr<TSlot> slot) : slot_(std::move(slot)), lock_(slot_->mutex) {}
    // Declared in this order so the lock ends before the slot can go.
    std::shared_ptr<TSlot> slot_;
    std::unique_lock<std::mutex> lock_;
  };

  // Numbers are not reused, so a stale handle never reaches a new object.
  Handle Add(std::unique_ptr<T> object) {
    auto slot = std::make_shared<TSlot>(std::move(object));
    std::lock_guard lock(mutex_);
    do {
      ++last_;
    } while (last_ == 0 || slots_.count(last_));
    slots_.emplace(last_, std::move(slot));
    return last_;
  }

  // An empty lease when the handle is unknown or removed.
  TLease Find(Handle handle) {
    std::shared_ptr<TSlot> slot;
    {
      std::lock_guard lock(mutex_);
      const auto it = slots_.find(handle);
      if (it == slots_.end()) return TLease();
      slot = it->second;
    }
    return TLease(std::move(slot));  // waits for a running call outside the table's lock
  }

  // The handle is gone at once; its object goes when the last running call on
  // it has ended.
  void Remove(Handle handle) {
    std::shared_ptr<TSlot> doomed;  // released after the table's lock
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(handle);
    if (it == slots_.end()) return;
    doomed = std::move(it->second);
    slots_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<Handle, std::shared_ptr<TSlot>> slots_;
  Handle last_ = 0;
};

}  // namespace kor

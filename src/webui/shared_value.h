#pragma once
// Shared<T>: an immutable value kept once per process however many controls hold it. The pages
// of every session set the same names, captions, fonts and client events, so a control keeps an
// 8-byte handle to a counted block in a process-wide table instead of its own copy. Setting a
// value looks up (or adds) the block of that value; the block is freed with its last holder. The
// default value of T has no block at all. A holder may also keep a block of its own that it changes
// in place (edit()) until intern() shares it: building a value in many steps then costs no lookup
// per step.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace torvan::webui {

template <class T, class Hash = std::hash<T>>
class Shared {
 public:
  Shared() = default;
  Shared(const T& v) : rep_(Acquire(v)) {}  // NOLINT: a value stands for its handle
  explicit Shared(const char* v) requires std::is_same_v<T, std::string> : rep_(Acquire(T(v))) {}
  Shared(const Shared& o) : rep_(o.rep_) {
    if (rep_ == nullptr) return;
    if (rep_->interned)
      rep_->refs.fetch_add(1, std::memory_order_relaxed);
    else
      rep_ = new Rep{o.rep_->value, 0, 1, false};
  }
  Shared(Shared&& o) noexcept : rep_(std::exchange(o.rep_, nullptr)) {}
  Shared& operator=(const Shared& o) {
    Shared(o).swap(*this);
    return *this;
  }
  Shared& operator=(Shared&& o) noexcept {
    Shared(std::move(o)).swap(*this);
    return *this;
  }
  Shared& operator=(const T& v) {
    Shared(v).swap(*this);
    return *this;
  }
  ~Shared() { Release(rep_); }

  const T& get() const { return rep_ != nullptr ? rep_->value : Default(); }
  operator const T&() const { return get(); }  // NOLINT: reads as the value it holds
  const T* operator->() const { return &get(); }
  bool empty() const { return rep_ == nullptr; }
  bool operator==(const T& v) const { return get() == v; }
  bool operator==(const Shared& o) const {
    // Shared blocks are one per value; a holder's own block is compared by its value.
    if (rep_ == o.rep_) return true;
    const bool own = (rep_ != nullptr && !rep_->interned) || (o.rep_ != nullptr && !o.rep_->interned);
    return own && get() == o.get();
  }
  // Whether both hold the same block (tests of the sharing).
  bool sameBlock(const Shared& o) const { return rep_ == o.rep_; }
  void swap(Shared& o) noexcept { std::swap(rep_, o.rep_); }
  void reset() { Shared().swap(*this); }
  // Identifies the shared block (0 for the default value): a hash of values made of handles.
  std::size_t blockId() const { return reinterpret_cast<std::uintptr_t>(rep_); }

  // The holder's own copy of the value, to change in place; other holders keep theirs.
  T& edit() {
    if (rep_ == nullptr || rep_->interned) {
      Rep* own = new Rep{get(), 0, 1, false};
      Release(rep_);
      rep_ = own;
    }
    return rep_->value;
  }
  // Shares the holder's own copy (if it has one) with the holders of an equal value.
  void intern() {
    if (rep_ == nullptr || rep_->interned) return;
    Rep* own = std::exchange(rep_, nullptr);
    rep_ = Acquire(std::move(own->value));
    delete own;
  }

  // Blocks of this type alive in the process (tests).
  static std::size_t blockCount() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < kShards; ++i) {
      std::lock_guard lock(Table()[i].mutex);
      n += Table()[i].blocks.size();
    }
    return n;
  }

 private:
  struct Rep {
    T value;
    std::size_t hash;
    std::atomic<std::uint32_t> refs{1};
    bool interned = true;  // false: one holder's own copy, in no table
  };
  // Sharded so that sessions on different I/O threads rarely wait for one another.
  struct Shard {
    std::mutex mutex;
    std::unordered_multimap<std::size_t, Rep*> blocks;
  };
  static constexpr std::size_t kShards = 32;

  static const T& Default() {
    static const T kDefault{};
    return kDefault;
  }
  static Shard* Table() {
    // Never destroyed: controls of sessions still alive at exit release into it.
    static Shard* shards = new Shard[kShards];
    return shards;
  }
  static Shard& ShardOf(std::size_t hash) { return Table()[(hash >> 7 ^ hash) % kShards]; }

  template <class V>
  static Rep* Acquire(V&& v) {
    if (v == Default()) return nullptr;
    const std::size_t h = Hash{}(v);
    Shard& s = ShardOf(h);
    std::lock_guard lock(s.mutex);
    auto [first, last] = s.blocks.equal_range(h);
    for (auto it = first; it != last; ++it)
      if (it->second->value == v) {
        // Under the lock: a holder that releases the last reference takes the lock first.
        it->second->refs.fetch_add(1, std::memory_order_relaxed);
        return it->second;
      }
    Rep* r = new Rep{std::forward<V>(v), h};
    s.blocks.emplace(h, r);
    return r;
  }

  static void Release(Rep* r) {
    if (r == nullptr) return;
    if (!r->interned) {
      delete r;
      return;
    }
    std::uint32_t n = r->refs.load(std::memory_order_acquire);
    while (n > 1)
      if (r->refs.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return;
    // Possibly the last holder: only a lookup under the lock can add a holder now.
    Shard& s = ShardOf(r->hash);
    {
      std::lock_guard lock(s.mutex);
      if (r->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      auto [first, last] = s.blocks.equal_range(r->hash);
      for (auto it = first; it != last; ++it)
        if (it->second == r) {
          s.blocks.erase(it);
          break;
        }
    }
    delete r;
  }

  Rep* rep_ = nullptr;
};

using SharedText = Shared<std::string>;

}  // namespace torvan::webui

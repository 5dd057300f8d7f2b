#pragma once
// A bounded cache of prepared statements keyed by their SQL text, dropping the least recently
// used one when full. One per open database of one client connection, so it needs no lock.

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace torvan::dataserver {

template <class Handle>
class StatementCache {
 public:
  // `release` frees a statement that leaves the cache.
  StatementCache(std::size_t capacity, std::function<void(Handle&)> release)
      : capacity_(capacity), release_(std::move(release)) {}
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return index_.size(); }
  std::size_t hits() const { return hits_; }
  std::size_t misses() const { return misses_; }

  // The statement prepared for `sql`, now the most recently used; null when there is none.
  Handle* find(const std::string& sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) {
      ++misses_;
      return nullptr;
    }
    ++hits_;
    lru_.splice(lru_.begin(), lru_, it->second);
    return &it->second->second;
  }

  void put(const std::string& sql, Handle handle) {
    if (capacity_ == 0) {
      release_(handle);
      return;
    }
    erase(sql);
    lru_.emplace_front(sql, std::move(handle));
    index_[sql] = lru_.begin();
    while (index_.size() > capacity_) {
      release_(lru_.back().second);
      index_.erase(lru_.back().first);
      lru_.pop_back();
    }
  }

  void erase(const std::string& sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) return;
    release_(it->second->second);
    lru_.erase(it->second);
    index_.erase(it);
  }

  void clear() {
    for (auto& e : lru_) release_(e.second);
    lru_.clear();
    index_.clear();
  }

 private:
  std::size_t capacity_;
  std::function<void(Handle&)> release_;
  std::list<std::pair<std::string, Handle>> lru_;  // most recently used first
  std::unordered_map<std::string, typename std::list<std::pair<std::string, Handle>>::iterator> index_;
  std::size_t hits_ = 0, misses_ = 0;
};

}  // namespace torvan::dataserver

#include "webui/session_manager.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "util/connect_string.h"
#include "util/log.h"
#include "webui/session.h"

namespace torvan::webui {

namespace {
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
constexpr std::size_t kEndedMemory = 4096;
const torvan::util::Logger kLog("webui");
}  // namespace

SessionManager::SessionManager(const ServerConfig& config, const Hooks& hooks, Executor executor)
    : config_(config), hooks_(hooks), executor_(std::move(executor)) {}

SessionManager::~SessionManager() { removeAll(); }

std::string SessionManager::NewId() {
  unsigned char b[16];
  util::RandomBytes(b, sizeof b);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  for (int i = 0; i < 16; ++i) {
    id[2 * i] = kHex[b[i] >> 4];
    id[2 * i + 1] = kHex[b[i] & 15];
  }
  return id;
}

std::string SessionManager::newTaggedId() const {
  return config_.instanceId.empty() ? NewId() : config_.instanceId + "-" + NewId();
}

bool SessionManager::foreign(std::string_view id) const {
  const auto dash = id.find('-');
  if (dash == std::string_view::npos) return !config_.instanceId.empty();
  return id.substr(0, dash) != config_.instanceId;
}

std::shared_ptr<WebSession> SessionManager::create(util::TextList urlParams,
                                                   std::string remoteAddress) {
  if (count_.fetch_add(1) >= config_.maxSessions) {
    --count_;
    kLog.warn("session.limit", {{"from", remoteAddress}});
    return nullptr;
  }
  auto s = std::make_shared<WebSession>(*this, newTaggedId(), std::move(urlParams), std::move(remoteAddress));
  setDeadline(*s, NowMs() + s->timeoutMs());
  Shard& shard = shardOf(s->id());
  std::lock_guard lock(shard.mutex);
  shard.sessions.emplace(s->id(), s);
  kLog.debug("session.created", {{"session", s->id()}, {"from", s->remoteAddress()}});
  return s;
}

std::shared_ptr<WebSession> SessionManager::find(const std::string& id, Lookup* how) {
  {
    Shard& shard = shardOf(id);
    std::lock_guard lock(shard.mutex);
    auto it = shard.sessions.find(id);
    if (it != shard.sessions.end() && !it->second->removed_) {
      if (how) *how = Lookup::Found;
      return it->second;
    }
  }
  if (how) {
    std::lock_guard lock(endedMutex_);
    *how = ended_.count(id) ? Lookup::Ended : Lookup::Unknown;
  }
  return nullptr;
}

std::size_t SessionManager::count() const {
  return count_.load();
}

SessionManager::Shard& SessionManager::shardOf(std::string_view id) {
  return shards_[std::hash<std::string_view>{}(id) % shards_.size()];
}

void SessionManager::touch(WebSession& s) { setDeadline(s, NowMs() + s.timeoutMs()); }

void SessionManager::setDeadline(WebSession& s, std::int64_t at) {
  s.deadline_ = at;
  lowerEarliestDue(at);
}

void SessionManager::lowerEarliestDue(std::int64_t at) {
  std::int64_t earliest = earliestDue_.load(std::memory_order_relaxed);
  while (at < earliest && !earliestDue_.compare_exchange_weak(earliest, at)) {
  }
}

bool SessionManager::due(const WebSession& s) const { return s.deadline_.load() <= NowMs(); }

bool SessionManager::expire(const std::shared_ptr<WebSession>& s) {
  if (s->ended_) return true;
  std::int64_t keep = 0;
  if (hooks_.sessionTimeout) {
    try {
      keep = hooks_.sessionTimeout(*s);
    } catch (const std::exception&) {
      keep = 0;
    }
  }
  if (keep > 0) {
    setDeadline(*s, NowMs() + keep);
    return false;
  }
  s->ended_ = true;
  return true;
}

void SessionManager::post(const std::shared_ptr<WebSession>& s, Task task, bool inlineOk) {
  {
    std::lock_guard lock(s->queueMutex_);
    s->queue_.push_back(std::move(task));
    if (s->busy_) return;
    s->busy_ = true;
  }
  if (!executor_) return drain(s, false);
  if (!inlineOk) return executor_([this, s] { drain(s, false); });
  drain(s, true);
}

void SessionManager::drain(const std::shared_ptr<WebSession>& s, bool handOff) {
  std::vector<Task> batch;
  for (;;) {
    {
      std::lock_guard lock(s->queueMutex_);
      if (s->queue_.empty()) {
        s->busy_ = false;
        s->queue_.shrink_to_fit();
        break;
      }
      if (handOff) {
        batch.push_back(std::move(s->queue_.front()));
        s->queue_.erase(s->queue_.begin());
      } else {
        batch.swap(s->queue_);
      }
    }
    for (auto& t : batch) t();
    batch.clear();
    if (!handOff) continue;
    // The caller's own work is done. Whatever queued meanwhile belongs to other requests: it goes
    // on a thread of its own, so that the caller (the read handler of a connection whose answer
    // is out) is free again instead of serving the next request of that connection only after
    // this session's other, possibly blocking, work.
    {
      std::lock_guard lock(s->queueMutex_);
      if (s->queue_.empty()) {
        s->busy_ = false;
        s->queue_.shrink_to_fit();
        break;
      }
    }
    return executor_([this, s] { drain(s, false); });
  }
  if (s->ended_ && !s->removed_) finish(s);
}

void SessionManager::finish(const std::shared_ptr<WebSession>& s) {
  {
    Shard& shard = shardOf(s->id());
    std::lock_guard lock(shard.mutex);
    if (s->removed_) return;
    s->removed_ = true;
    // Known as ended before it leaves the list, so a lookup in between never finds it unknown.
    rememberEnded(s->id());
    shard.sessions.erase(s->id());
    --count_;
  }
  kLog.debug("session.ended", {{"session", s->id()}});
  if (hooks_.sessionEnded) {
    try {
      hooks_.sessionEnded(*s);
    } catch (const std::exception&) {
      // The session is gone either way.
    }
  }
  // Its uploads go now, not whenever the last reference to the session does.
  s->tempFiles_.clear();
}

void SessionManager::remove(const std::shared_ptr<WebSession>& s) {
  // Marked inside the session's order; the drain that runs it retires the session.
  post(s, [s] { s->ended_ = true; });
}

void SessionManager::rememberEnded(const std::string& id) {
  std::lock_guard lock(endedMutex_);
  ended_.insert(id);
  endedOrder_.push_back(id);
  while (endedOrder_.size() > kEndedMemory) {
    ended_.erase(endedOrder_.front());
    endedOrder_.pop_front();
  }
}

void SessionManager::sweep() {
  const std::int64_t now = NowMs();
  std::vector<std::shared_ptr<WebSession>> expired;
  // Most sweeps find nothing due: they skip the look at every session (and the lock every
  // request takes to find its session) until the earliest time-out has come.
  if (earliestDue_.load() <= now) {
    // Deadlines set from now on lower the bound themselves; the look gives it the rest.
    earliestDue_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    // One part of the list at a time: a request waits at most for the walk over its part.
    for (Shard& shard : shards_) {
      std::lock_guard lock(shard.mutex);
      for (auto& [id, s] : shard.sessions) {
        const std::int64_t due = s->deadline_.load();
        earliest = std::min(earliest, due);
        if (due <= now) expired.push_back(s);
      }
    }
    lowerEarliestDue(earliest);
  }
  for (auto& s : expired) {
    post(s, [this, s] {
      // A request may have arrived after the sweep looked.
      if (s->deadline_.load() > NowMs() || s->ended_) return;
      expire(s);
    });
  }
  std::vector<DownloadItem> stale;
  {
    std::lock_guard lock(downloadMutex_);
    const auto t = std::chrono::steady_clock::now();
    for (auto it = downloads_.begin(); it != downloads_.end();) {
      if (it->second.expires <= t) {
        stale.push_back(std::move(it->second));
        it = downloads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& d : stale) {
    std::error_code ec;
    if (d.deleteAfter && !d.path.empty()) std::filesystem::remove(d.path, ec);
  }
}

void SessionManager::removeAll() {
  std::vector<std::shared_ptr<WebSession>> all;
  {
    for (Shard& shard : shards_) {
      std::lock_guard lock(shard.mutex);
      for (auto& [id, s] : shard.sessions) all.push_back(s);
    }
  }
  for (auto& s : all) {
    s->ended_ = true;
    finish(s);
  }
}

std::string SessionManager::addDownload(DownloadItem item) {
  std::string token = newTaggedId();
  item.expires = std::chrono::steady_clock::now() + config_.downloadLifetime;
  std::lock_guard lock(downloadMutex_);
  downloads_.emplace(token, std::move(item));
  return token;
}

std::optional<DownloadItem> SessionManager::takeDownload(const std::string& token) {
  std::lock_guard lock(downloadMutex_);
  auto it = downloads_.find(token);
  if (it == downloads_.end()) return std::nullopt;
  DownloadItem d = std::move(it->second);
  downloads_.erase(it);
  return d;
}

}  // namespace torvan::webui

#pragma once
// SessionManager: the live sessions (lookup by id, limit, expiry), the event order of each
// session, and the one-time download tokens.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "util/text_list.h"
#include "webui/config.h"

namespace torvan::webui {

class WebSession;

struct DownloadItem {
  std::string path;      // a server file, or
  std::string bytes;     // the content itself when path is empty
  std::string name;      // name the browser saves it under
  bool deleteAfter = false;
  std::chrono::steady_clock::time_point expires;
};

class SessionManager {
 public:
  using Task = std::function<void()>;
  // Runs a task on a server thread (the test environment runs it at once).
  using Executor = std::function<void(Task)>;

  SessionManager(const ServerConfig& config, const Hooks& hooks, Executor executor);
  ~SessionManager();

  const ServerConfig& config() const { return config_; }
  const Hooks& hooks() const { return hooks_; }

  // A new session, or null when the limit is reached.
  std::shared_ptr<WebSession> create(util::TextList urlParams, std::string remoteAddress);
  enum class Lookup { Found, Unknown, Ended };
  std::shared_ptr<WebSession> find(const std::string& id, Lookup* how = nullptr);
  std::size_t count() const;

  // Runs `task` inside the session's event order: after every task posted before it, never at
  // the same time as another task of the session. `inlineOk` lets an idle session run it on the
  // calling thread (the caller is a server thread that may run session work); tasks that queue
  // behind it meanwhile go on through the executor, never on the caller's thread.
  void post(const std::shared_ptr<WebSession>& s, Task task, bool inlineOk = false);
  // Marks activity: the session's time-out starts again.
  void touch(WebSession& s);
  // Whether the session's time-out has passed (a request that finds it so must not revive it).
  bool due(const WebSession& s) const;
  // Inside the session's order: runs the time-out (the hook may extend it); true when it ended.
  bool expire(const std::shared_ptr<WebSession>& s);
  // Ends timed-out sessions (asking the time-out hook first) and drops stale downloads.
  void sweep();
  // Removes a session that ended (its end hook runs, its objects are freed).
  void remove(const std::shared_ptr<WebSession>& s);
  // Inside the session's order, for a session that has ended: takes it out of the list at once
  // (so that the reply that tells the browser comes after the removal) and runs the end hook.
  void retire(const std::shared_ptr<WebSession>& s) { finish(s); }
  // Ends every session (server stop).
  void removeAll();

  std::string addDownload(DownloadItem item);
  std::optional<DownloadItem> takeDownload(const std::string& token);

  static std::string NewId();
  // NewId() tagged with the configured instance id.
  std::string newTaggedId() const;
  // Whether an id carries another instance's tag (its session cannot be here).
  bool foreign(std::string_view id) const;

 private:
  // Runs the session's queued tasks; `handOff`: only the first (the caller's) here, the rest
  // through the executor.
  void drain(const std::shared_ptr<WebSession>& s, bool handOff);
  void rememberEnded(const std::string& id);
  void setDeadline(WebSession& s, std::int64_t at);
  void lowerEarliestDue(std::int64_t at);
  void finish(const std::shared_ptr<WebSession>& s);

  const ServerConfig& config_;
  const Hooks& hooks_;
  Executor executor_;
  // The live sessions, in parts with a lock each, so that requests of different sessions and the
  // sweep seldom wait for one another.
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<WebSession>> sessions;
  };
  Shard& shardOf(std::string_view id);
  std::array<Shard, 64> shards_;
  std::atomic<std::size_t> count_{0};
  std::mutex endedMutex_;
  // Ids of recently ended sessions, so their late requests get 410 instead of 404.
  std::unordered_set<std::string> ended_;
  std::deque<std::string> endedOrder_;
  // No session's time-out comes before this (steady-clock milliseconds).
  std::atomic<std::int64_t> earliestDue_{std::numeric_limits<std::int64_t>::max()};
  std::mutex downloadMutex_;
  std::unordered_map<std::string, DownloadItem> downloads_;
};

}  // namespace torvan::webui

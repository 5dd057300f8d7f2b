#pragma once
// Who is logged in under which name, shared by every connection of the push server. Thread-safe;
// peers are called outside the lock, so a slow peer never holds up the others.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace torvan::push {

// One connection as the hub sees it.
class Peer {
 public:
  virtual ~Peer() = default;
  // Queues a frame for the peer; false when its queue is full or it is closing.
  virtual bool Deliver(std::string frame) = 0;
  // Sends the frame, then closes the link: the server ends it.
  virtual void CloseByServer(std::string frame) = 0;
};

class Relay;

enum class LoginOutcome { Ok, Full };
enum class SendOutcome { Ok, NoName, Fail };

class Hub {
 public:
  explicit Hub(std::size_t maxUsers) : maxUsers_(maxUsers) {}

  // Logs `peer` in under `name`. A name holds one link: an earlier link of the name is closed
  // with "Sys_Close_Connect". Full when maxUsers other names are logged in.
  LoginOutcome Login(const std::string& name, const std::shared_ptr<Peer>& peer);
  // Removes the name when it is still held by that peer.
  void Logout(const std::string& name, const Peer* peer);
  // Delivers the frame to the link of `receiver`, here or, through the relay, on another server.
  SendOutcome Send(std::string_view receiver, std::string frame);
  std::size_t Users() const;

  // Several push servers: names are claimed and messages forwarded through `relay` (it outlives
  // the hub's use of it). Null: this server alone.
  void SetRelay(Relay* relay) { relay_ = relay; }
  // What another server hands over: a frame for a link here, and a name now held elsewhere.
  SendOutcome DeliverHere(std::string_view receiver, std::string frame);
  void CloseHere(std::string_view name);

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  const std::size_t maxUsers_;
  Relay* relay_ = nullptr;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<Peer>, NameHash, std::equal_to<>> users_;
};

}  // namespace torvan::push

#include "push/hub.h"

#include "push/frames.h"

namespace torvan::push {

LoginOutcome Hub::Login(const std::string& name, const std::shared_ptr<Peer>& peer) {
  std::shared_ptr<Peer> previous;
  {
    std::lock_guard lock(mutex_);
    auto it = users_.find(name);
    if (it == users_.end()) {
      if (users_.size() >= maxUsers_) return LoginOutcome::Full;
      users_.emplace(name, peer);
      return LoginOutcome::Ok;
    }
    previous = it->second.lock();
    it->second = peer;
  }
  if (previous && previous != peer) previous->CloseByServer(std::string(kCloseConnect));
  return LoginOutcome::Ok;
}

void Hub::Logout(const std::string& name, const Peer* peer) {
  std::lock_guard lock(mutex_);
  auto it = users_.find(name);
  if (it == users_.end()) return;
  auto held = it->second.lock();
  if (!held || held.get() == peer) users_.erase(it);
}

SendOutcome Hub::Send(std::string_view receiver, std::string frame) {
  std::shared_ptr<Peer> peer;
  {
    std::lock_guard lock(mutex_);
    auto it = users_.find(receiver);
    if (it != users_.end()) peer = it->second.lock();
  }
  if (!peer) return SendOutcome::NoName;
  return peer->Deliver(std::move(frame)) ? SendOutcome::Ok : SendOutcome::Fail;
}

std::size_t Hub::Users() const {
  std::lock_guard lock(mutex_);
  return users_.size();
}

}  // namespace torvan::push

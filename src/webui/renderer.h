#pragma once
// Renderer: collects the changed nodes of one session and turns them, together with the
// session's queued operations, into one ordered op list per request.
#include <string>
#include <string_view>
#include <vector>

#include "webui/json_writer.h"

namespace torvan::webui {

class Control;
class Node;
class Window;

class Renderer {
 public:
  // Records that `n` changed (or is new). Cheap: one push per node and request.
  void changed(Node& n);
  // Drops a node from the list of changed nodes (it goes away without an op).
  void forget(Node& n);
  // Forgets a node that goes away; emits its destroy op when the browser knew it.
  void destroyed(Control& c, bool emitDestroy);

  // Starts an op that must follow every change made so far (js, alert, closeWindow, …): flushes
  // the changed nodes, then returns a writer positioned inside the new op object. The caller
  // writes the fields after "op" and then calls endOp().
  JsonWriter& beginOp(std::string_view op);
  void endOp();

  // Stops recording: after an "end" or "redirect" op nothing else reaches the browser.
  void close() {
    flush();
    closed_ = true;
    closedAt_ = ops_.size();
  }
  bool closed() const { return closed_; }
  // Drops everything (the session is being torn down).
  void discard();

  // Flushes and returns the op list as a JSON array text "[…]" and starts a new one.
  std::string takeOps();

  // Used by the nodes while they render.
  JsonWriter& writer() { return writer_; }
  void ensureEmitted(Control& c);

 private:
  friend class Control;
  friend class Window;
  void flush();
  void comma();

  std::vector<Node*> dirty_;
  std::string ops_;
  JsonWriter writer_{ops_};
  bool closed_ = false;
  std::size_t closedAt_ = 0;
};

}  // namespace torvan::webui

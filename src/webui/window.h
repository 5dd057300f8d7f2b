#pragma once
// Window: the main page or a modal window, with its own controls and event handlers.
#include <string>
#include <string_view>
#include <vector>

#include "webui/component.h"
#include "webui/event.h"
#include "webui/types.h"

namespace torvan::webui {

class Window : public Node, public Component {
 public:
  ~Window() override;

  WebSession& session() const { return *session_; }
  Window& ownerWindow() override { return *this; }
  // "w0" for the main window, "w1", "w2", … for the others.
  const std::string& id() const { return id_; }
  // The browser global whose `.window` addresses it ("MainForm", "MyMessageDlg", …).
  const std::string& jsName() const { return jsName_; }
  bool isMain() const { return main_; }

  const std::string& caption() const { return caption_; }
  void setCaption(std::string c);
  int width() const { return width_; }
  int height() const { return height_; }
  void setWidth(int w);
  void setHeight(int h);
  Color color() const { return color_; }
  void setColor(Color c);
  bool closable() const { return closable_; }
  void setClosable(bool c);

  bool visible() const { return visible_; }
  // Shows the window modally (the main window is always shown).
  void showModal();
  void show() { showModal(); }
  // Hides it in the browser; its controls stay and a later showModal shows them again.
  void close();

  // Handler of the named (Ajax) events sent to this window.
  EventHandler onAjax;
  // Runs when the user closes the window in the browser.
  EventHandler onClose;

  // Controls placed directly in the client area, in creation order.
  const std::vector<Control*>& children() const { return children_; }

 private:
  friend class WebSession;
  friend class Control;
  friend class Renderer;
  Window(WebSession& s, std::string id, std::string jsName, bool main);
  void renderOp(Renderer& r) override;
  void changed(std::uint64_t bit);

  enum Bit : std::uint64_t {
    kCaption = 1, kWidth = 2, kHeight = 4, kColor = 8, kVisible = 16, kClosable = 32,
  };
  WebSession* session_;
  std::string id_;
  std::string jsName_;
  std::string caption_;
  std::vector<Control*> children_;
  int width_ = 0, height_ = 0;
  Color color_ = kDefaultColor;
  bool main_;
  bool visible_;
  bool closable_ = true;
};

}  // namespace torvan::webui

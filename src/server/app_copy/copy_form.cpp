/*
 * Drives an application copy as a state machine that browser events push forward one step at a
 * time. UniFormShow loads both sides' addresses and asks for StartCopy; from then on each GoCopy
 * lists one kind of record or copies one record, and Next requests the following event. Source and
 * target share the session's one data connection, so a step must call Connect for the right side
 * before it reads or writes. Finish and Break are the two ways out; both reset NowDo and reconnect
 * the session to its own application.
 */
#include "server/app_copy/copy_form.h"

#include <exception>

#include "controls/snippets.h"
#include "data/dataset.h"
#include "dialogs/window_style.h"
#include "integration/http_client.h"
#include "logic/session_state.h"
#include "server/app_copy/copy_sql.h"
#include "server/main_form_host.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/log.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::server {

namespace {

const util::Logger& Log() {
  static const util::Logger log("appcopy");
  return log;
}

// The four kinds of copied records, in the order they are copied.
struct Phase {
  // The content column is not read for pictures, whose FileExt is worked out from the file name.
  std::string_view table, key, content, caption;
  int barTop;
};
// The row index is the phase number used by Listing, CopyOne and bars_, so reordering the rows
// also means changing kTablesPhase and kPicturesPhase.
constexpr Phase kPhases[4] = {
    {"TORVAN_DudiviRevu_data", "PageName", "PageMx", "复制页面", 88},
    {"TORVAN_CreateTable_data", "TableName", "TableMx", "复制数据表", 144},
    {"TORVAN_Init_data", "SZLX", "SZLR", "复制系统运行数据", 200},
    {"TORVAN_UIFilename", "Filename", "FileExt", "复制UI数据", 264},
};
constexpr int kTablesPhase = 1;
constexpr int kPicturesPhase = 3;

// The window name in this script has to match kCopyWindow. Letting the browser ask for each step
// ends the current request first, so the progress bar can be redrawn between records.
constexpr std::string_view kNextStep =
    "setTimeout(\"ajaxRequest(CopyVYXSystemForm.window,'GoCopy',[]);\",100);";

template <class T>
T& Placed(webui::Window& w, int l, int t, int width, int h) {
  auto& c = w.create<T>();
  c.setBounds(l, t, width, h);
  // Held at both sides: on a phone the window is narrower than its design width.
  c.setAnchors(webui::kAnchorLeft | webui::kAnchorTop | webui::kAnchorRight);
  dialogs::detail::SetDialogFont(c, 13);
  return c;
}

// Keeps the dot: "logo.png" gives ".png", "a.tar.gz" gives ".gz", and a name without a dot gives
// an empty text.
std::string Extension(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

TCopyVYXSystemForm::TCopyVYXSystemForm(MainFormHost& host, webui::WebSession& web)
    : host_(host), web_(web) {
  window_ = &web.createWindow(std::string(kCopyWindow));
  window_->setCaption("复制 VYX 系统");
  window_->setWidth(505);
  window_->setHeight(307);
  window_->setColor(dialogs::detail::kWhite);
  window_->setClosable(false);
  sourceLabel_ = &Placed<webui::TUniLabel>(*window_, 24, 13, 457, 20);
  sourceLabel_->setName("CopySourceLabel");
  targetLabel_ = &Placed<webui::TUniLabel>(*window_, 24, 39, 457, 20);
  targetLabel_->setName("CopyTargetLabel");
  for (int i = 0; i < 4; ++i) {
    auto& caption = Placed<webui::TUniLabel>(*window_, 24, kPhases[i].barTop - 22, 457, 20);
    caption.setCaption(std::string(kPhases[i].caption));
    bars_[i] = &Placed<webui::TUniProgressBar>(*window_, 24, kPhases[i].barTop, 457, 16);
    bars_[i]->setName("CopyProgressBar" + std::to_string(i + 1));
  }
  // The handler captures this, so the form has to live as long as the window can still deliver
  // events.
  window_->onAjax = [this](webui::EventArgs& e) {
    if (e.name == "StartCopy") StartCopy();
    if (e.name == "GoCopy") GoCopy();
  };
}

void TCopyVYXSystemForm::UniFormShow() {
  util::TextList& keys = host_.Session().UserList;
  std::string* fields[] = {&S_HYDWID, &S_DS_IP, &S_DS_Port, &S_WEB_IP, &S_WEB_Port, &S_ConnectStr,
                           &D_HYDWID, &D_DS_IP, &D_DS_Port, &D_WEB_IP, &D_WEB_Port, &D_ConnectStr};
  const char* names[] = {"HYDWID", "DS_IP", "DS_Port", "WEB_IP", "WEB_Port", "ConnectStr"};
  // Both arrays must keep the same order. For i = 7 the key is "D_" + names[1], so "D_DS_IP" goes
  // into fields[7], which is D_DS_IP.
  for (int i = 0; i < 12; ++i) *fields[i] = keys.value((i < 6 ? "S_" : "D_") + std::string(names[i % 6]));
  targetPassword_ = keys.value("D_Password");
  APageCount = keys.value("PageCount");
  AExecLogicalControl = keys.value("ExecLogicalControl");
  // Zero means idle: GoCopy ignores events until Listing has set a phase.
  NowDo = 0;
  NowDoNum = 0;
  startAwaited_ = true;
  failedPictures_.clear();
  for (auto* b : bars_) {
    b->setMax(0);
    b->setPosition(0);
  }
  sourceLabel_->setCaption("源 VYX 系统  ID : " + S_HYDWID + "     WEB IP : " + S_WEB_IP);
  targetLabel_->setCaption("目标VYX系统  ID : " + D_HYDWID + "     WEB IP : " + D_WEB_IP);
  window_->showModal();
  host_.AddJavaScript("ajaxRequest(CopyVYXSystemForm.window,'StartCopy',[]);");
}

void TCopyVYXSystemForm::StartCopy() {
  // One start per showing: a repeated request must not copy again.
  if (!startAwaited_) return;
  startAwaited_ = false;
  Listing(0);
}

// Odd values of NowDo copy records and even ones list the next kind: 1 runs CopyOne(0), 2 runs
// Listing(1), 3 runs CopyOne(1), and so on up to 7 for CopyOne(3) and 8 for Finish. Listing(0) is
// reached only through StartCopy.
void TCopyVYXSystemForm::GoCopy() {
  if (NowDo == 8) return Finish();
  if (NowDo < 1 || NowDo > 8) return;
  if (NowDo % 2 == 0) return Listing(NowDo / 2);
  CopyOne((NowDo - 1) / 2);
}

void TCopyVYXSystemForm::Next() { host_.AddJavaScript(kNextStep); }

// The server address and the connection string belong together, so the string changes only once
// the server has answered. After a failure the callers give up the copy, and ConnectBack sets both
// again.
util::Status TCopyVYXSystemForm::Connect(bool target) {
  util::Status st = target ? host_.ConnectDataBase(D_DS_IP, D_DS_Port)
                           : host_.ConnectDataBase(S_DS_IP, S_DS_Port);
  if (st.ok()) host_.SetDataConnectString(target ? D_ConnectStr : S_ConnectStr);
  return st;
}

// The rows of a query on the side connected last, the first field of each; raises when the data
// server refuses the query or does not answer.
std::vector<std::string> TCopyVYXSystemForm::Query(const std::string& sql) {
  data::Dataset ds;
  host_.Data().ClientDataSetGetData(ds, sql);
  // An empty table still brings its fields, so a result without fields means that the query
  // failed, not that there are no rows.
  if (ds.fieldCount() == 0) throw std::runtime_error("数据服务没有回答");
  std::vector<std::string> rows;
  for (ds.first(); !ds.eof() && !ds.empty(); ds.next()) rows.push_back(ds.value(std::size_t{0}).asText());
  return rows;
}

// The keys are read once and kept in keys_ for the whole phase. Records added to the source later
// are not copied, and a listed non-picture record that has vanished by its turn stops the copy.
void TCopyVYXSystemForm::Listing(int phase) {
  const Phase& p = kPhases[phase];
  where_ = std::string(p.caption);
  try {
    if (auto st = Connect(false); !st.ok()) return Break("源数据服务 " + st.error);
    keys_ = Query("SELECT " + std::string(p.key) + " FROM " + std::string(p.table));
    bars_[phase]->setMax(static_cast<int>(keys_.size()));
    bars_[phase]->setPosition(0);
    NowDo = phase * 2 + 1;
    NowDoNum = 0;
    // Nothing is deleted unless the target answers: the side connected last would be the source.
    if (auto st = Connect(true); !st.ok()) return Break("目标数据服务 " + st.error);
    // The condition 1=1 matches each row, so this call empties the target table. The source keys
    // are already in memory by then.
    std::string reply = host_.Data().Delete_OneRecord(std::string(p.table) + "<p>1=1");
    if (reply != "OK") return Break(reply);
  } catch (const std::exception& e) {
    return Break(e.what());
  }
  Next();
}

void TCopyVYXSystemForm::CopyOne(int phase) {
  const Phase& p = kPhases[phase];
  // The end of a phase takes a round trip of its own: with 3 keys, calls with NowDoNum 0, 1 and 2
  // copy, and the fourth raises NowDo, say from 1 to 2. An empty list goes straight on the same
  // way.
  if (NowDoNum >= static_cast<int>(keys_.size())) {
    ++NowDo;
    return Next();
  }
  const std::string key = keys_[static_cast<std::size_t>(NowDoNum)];
  where_ = std::string(p.caption) + " 第 " + std::to_string(NowDoNum + 1) + " 条 " + key;
  try {
    if (phase == kPicturesPhase) {
      CopyPicture(key);
    } else {
      if (auto st = Connect(false); !st.ok()) return Break("源数据服务 " + st.error);
      auto rows = Query("SELECT " + std::string(p.content) + " FROM " + std::string(p.table) +
                        " WHERE " + std::string(p.key) + "=" + QuotedKey(key));
      if (rows.empty()) return Break("源记录已不存在");
      SL.setText(rows.front());
      // A definition that cannot become a statement stops the copy before anything is written.
      std::string create;
      if (phase == kTablesPhase) {
        auto built = BuildCreateTable(key, rows.front());
        if (!built) return Break(built.error());
        create = *built;
        CreateSql.setText(create);
      }
      // The source row is fully in memory here, so the connection can move to the target.
      if (auto st = Connect(true); !st.ok()) return Break("目标数据服务 " + st.error);
      // The record text is table, columns and values separated by "<p>". A page Main holding it's
      // is sent with the values 'Main','it''s'.
      std::string reply = host_.Data().Insert_OneRecord(
          std::string(p.table) + "<p>" + std::string(p.key) + "," + std::string(p.content) + "<p>" +
          QuotedKey(key) + ",'" + DoubleCopyQuotes(rows.front()) + "'");
      if (reply != "OK") return Break(reply);
      // BuildCreateTable has accepted key as a plain identifier, so it can stand unquoted in these
      // statements. Dropping the table also removes the rows the target had in it; only the
      // definition is copied, not the source's rows.
      if (phase == kTablesPhase) {
        // The table may not exist in the target yet: only the creation must succeed.
        host_.Data().Create_Drop_Alter_Table("Drop Table " + key);
        if (!host_.Data().Create_Drop_Alter_Table(create)) return Break("目标数据库没有建立数据表 " + key);
      }
    }
  } catch (const std::exception& e) {
    return Break(e.what());
  }
  // Reached after a picture that failed as well, since CopyPicture then returns normally; the bar
  // counts records handled.
  ++NowDoNum;
  bars_[phase]->setPosition(NowDoNum);
  Next();
}

// Asks the target's web server to take the file from the source's web server, so the picture does
// not pass through this session. A refused or failed request skips the picture, while an exception
// is caught in CopyOne and ends the copy.
void TCopyVYXSystemForm::CopyPicture(const std::string& name) {
  const std::string hex = util::TextToHex(name);
  auto base = integration::HttpBaseUrl(D_WEB_IP, D_WEB_Port);
  if (!base) throw std::runtime_error(base.error());
  auto enc = [](const std::string& v) { return util::UrlEncodeForm(v); };
  std::string url = *base + "/VYXCopyUIFile?Source_Filename=" + hex + "&Source_IP=" + enc(S_WEB_IP) +
                    "&Source_Port=" + enc(S_WEB_Port) + "&Source_HYDWID=" + enc(S_HYDWID) +
                    "&Target_HYDWID=" + enc(D_HYDWID) + "&Target_Filename=" + hex + "&IfDelCache=true";
  integration::HttpOptions opt;
  // The request carries the target's database password, so it must not be led on to another
  // address.
  opt.followRedirects = false;
  opt.headers.push_back("Authorization: Bearer " + targetPassword_);
  integration::HttpResponse r = integration::HttpGet(url, opt);
  if (!r.ok() || r.body != "VYX_OK") {
    // The copy goes on without the picture; the user is told at the end.
    Log().warn("picture.failed", {{"file", name}, {"reply", r.ok() ? r.body : r.failure()}});
    failedPictures_.push_back(name);
    return;
  }
  // The record is written only after the file has arrived, so a failed picture gets no record in
  // the target.
  if (auto st = Connect(true); !st.ok()) throw std::runtime_error("目标数据服务 " + st.error);
  std::string reply = host_.Data().Insert_OneRecord("TORVAN_UIFilename<p>Filename,FileExt<p>" +
                                                    QuotedKey(name) + "," + QuotedKey(Extension(name)));
  if (reply != "OK") throw std::runtime_error(reply);
}

// Back to the session's own application (start-up keeps it in share value 18).
void TCopyVYXSystemForm::ConnectBack() {
  // The share value holds the connection string, server address and port in that order. If
  // reconnecting fails the user is only alerted, so the callers still close the window.
  const std::string& start = host_.Session().ShareValue(18);
  util::Status st = host_.ConnectDataBase(util::GetItem(start, "<p>", 2), util::GetItem(start, "<p>", 3));
  if (st.ok()) host_.SetDataConnectString(util::GetItem(start, "<p>", 1));
  else host_.ShowAlert("链接默认应用错误:" + st.error);
}

void TCopyVYXSystemForm::Finish() {
  NowDo = 0;
  // Must come before CopyVYXAppEnd is requested, because the control's script then runs against
  // the session's own application.
  ConnectBack();
  window_->close();
  if (!failedPictures_.empty()) {
    std::string names;
    for (const auto& n : failedPictures_) names += (names.empty() ? "" : ", ") + n;
    host_.ShowAlert("没有复制的图片 : " + names);
  }
  host_.AddJavaScript("ajaxRequest(MainForm.window,'CopyVYXAppEnd',['PageCount=" +
                      controls::JsStringText(APageCount) + "','ExecLogicalControl=" +
                      controls::JsStringText(AExecLogicalControl) + "']);");
}

// Nothing already written to the target is undone, and CopyVYXAppEnd is not sent, so the control's
// script does not run. The message relies on where_, which Listing and CopyOne set before their
// first step that can fail.
void TCopyVYXSystemForm::Break(const std::string& reason) {
  NowDo = 0;
  Log().warn("copy.broken", {{"source", S_HYDWID}, {"target", D_HYDWID}, {"at", where_}});
  ConnectBack();
  window_->close();
  host_.ShowAlert(std::string(kCopyBroken) + where_ + " : " + reason);
}

}  // namespace torvan::server

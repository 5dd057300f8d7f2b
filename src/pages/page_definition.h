#pragma once
// Page definitions: the text of whole-line section markers and name=value property lines that
// describes one page (its settings, its control lists and one property block per control).
//
// Lookup rules (every reader relies on them): a section lies strictly between the first line of
// the text equal to its begin marker and the first line equal to its end marker; lines are
// compared whole, untrimmed, with ASCII letter case ignored; a section whose end marker is missing
// or not below its begin marker is empty. In a section the first line whose name (text before the
// first "=") equals the key, letter case ignored, gives the value; lines without "=" never match.
//
// A PageDefinition indexes its marker lines once, on the first lookup of its text, so reading
// every property of every control of a large page costs one scan of the text, not one per
// property.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "util/items.h"
#include "util/text_list.h"

namespace torvan::logic {
struct ScriptBlock;
}

namespace torvan::pages {

// Section names ("<" + name + ">" … "</" + name + ">").
inline constexpr std::string_view kConfigSection = "Config";
inline constexpr std::string_view kControlsSection = "Controls";
inline constexpr std::string_view kCopyControlSection = "VYXCopyControl";
inline constexpr std::string_view kControlPrefix = "Control_";
inline constexpr std::string_view kPanelPrefix = "Panel_";
inline constexpr std::string_view kPageControlPrefix = "PageControl_";
inline constexpr std::string_view kTabSheetPrefix = "TabSheet_";
inline constexpr std::string_view kBodyName = "Body";
// Container types in control lists.
inline constexpr std::string_view kTypeControl = "Control";
inline constexpr std::string_view kTypePanel = "Panel";
inline constexpr std::string_view kTypePageControl = "PageControl";
inline constexpr std::string_view kTypeTabSheet = "TabSheet";

std::string BeginMarker(std::string_view section);  // "<" + section + ">"
std::string EndMarker(std::string_view section);    // "</" + section + ">"

using Lines = std::span<const std::string>;

// Value of key in a run of property lines (first match, letter case ignored, lines without "="
// skipped); empty when absent.
std::string PropertyValue(Lines lines, std::string_view key);
// Whether some line of the run is a property line named key.
bool HasProperty(Lines lines, std::string_view key);

class PageDefinition {
 public:
  PageDefinition() = default;
  explicit PageDefinition(std::string_view text) : body_(SharedBody(text)) {}
  explicit PageDefinition(util::TextList lines) : body_(OwnBody(std::move(lines))) {}

  // Copies share the text; a change gives the changed definition a text of its own. A text set
  // from a string is shared with every definition set from the same string (the sessions of an
  // application load the same pages), so each page text, its index and its control scripts are
  // kept once per process.
  PageDefinition(const PageDefinition&) = default;
  PageDefinition& operator=(const PageDefinition&) = default;
  PageDefinition(PageDefinition&&) noexcept = default;
  PageDefinition& operator=(PageDefinition&&) noexcept = default;

  void setText(std::string_view text) { body_ = SharedBody(text); }
  std::string text() const { return lines().text(); }
  void assign(util::TextList lines) { body_ = OwnBody(std::move(lines)); }
  void clear() { body_.reset(); }

  // The lines stay where they are while a script of this text runs (the run holds the text), even
  // when the definition is given another text meanwhile.
  const util::TextList& lines() const;
  std::size_t count() const { return lines().count(); }
  bool empty() const { return lines().empty(); }

  // Changes the text: `f` edits the lines, which then become this definition's own text.
  template <class F>
  void edit(F&& f) {
    util::TextList lines = takeLines();
    try {
      std::forward<F>(f)(lines);
    } catch (...) {
      assign(std::move(lines));
      throw;
    }
    assign(std::move(lines));
  }

  // Index of the first line equal to marker (letter case ignored), or -1.
  int findMarker(std::string_view marker) const;
  util::SectionBounds findSection(std::string_view beginMarker, std::string_view endMarker) const;
  // The lines strictly between the markers; empty when the section is missing or empty.
  Lines section(std::string_view beginMarker, std::string_view endMarker) const;
  // section(BeginMarker(name), EndMarker(name)).
  Lines namedSection(std::string_view name) const;
  std::string sectionValue(std::string_view sectionName, std::string_view key) const;

  // The block "<Control_" + name + ">" and one property of it ("Body" is the page itself).
  Lines controlBlock(std::string_view designName) const;
  std::string controlProperty(std::string_view designName, std::string_view key) const;
  std::string configValue(std::string_view key) const;

  // The script of control `designName`, the lines of its block as the interpreter reads them,
  // built once per text. The block holds the text it came from, so a run keeps both.
  std::shared_ptr<const logic::ScriptBlock> controlScript(std::string_view designName) const;

  // Keeps the current text (and so lines()) alive for as long as the holder lives.
  std::shared_ptr<const void> hold() const { return body_; }

  // First line is exactly "<Config>" (otherwise the text is in the flat format).
  bool isSectioned() const { return !lines().empty() && lines()[0] == "<Config>"; }

 private:
  struct Body;
  struct Index;
  static std::shared_ptr<Body> SharedBody(std::string_view text);
  static std::shared_ptr<Body> OwnBody(util::TextList lines);
  const Body& body() const;
  const Index& index() const;
  util::TextList takeLines();
  Lines linesOf(util::SectionBounds bounds) const;
  Lines prefixedSection(std::string_view prefix, std::string_view name) const;

  std::shared_ptr<Body> body_;  // null: the empty text
};

// The 28 fields of a control's "Start" value ("<c>"-separated, numbered from 1).
struct StartRecord {
  static constexpr int kFieldCount = 28;

  std::string ZUVLeft, ZUVTop, ZUVTag, ZUVWidth, ZUVHeight, ZUVAutoClear, ZUVCaption, ZUVReadOnly,
      ZUVWaitForReturn, ZUVChecked, ZUVLabelCaption, ZUVLabelTop, ZUVLabelLeft, ZUVLabelFontName,
      ZUVLabelFontColor, ZUVLabelFontSize, ZUVFontName, ZUVFontSize, ZUVFontColor, ZUVVisible,
      ZUVButtonColor, ZUVEnabled, ZUVakLeft, ZUVakRight, ZUVakMiddle, ZUVakRelative, ZUVakBottom,
      ZUVakTop;

  // Field n (1 … 28); out of range reads as empty and writes nowhere.
  const std::string& field(int n) const;
  void setField(int n, std::string value);
  bool operator==(const StartRecord&) const = default;
};

// Splits a Start value; missing trailing fields are empty, extra fields are ignored.
StartRecord GetPropertiesStr(std::string_view ZUVYSStr);

// Replaces AControlInfo by the property list of control CName, without its markers.
void GetAControlPropertiesList(util::TextList& AControlInfo, const PageDefinition& AllPageFile,
                               std::string_view CName);
// Property KeyName of control CName ("Body": the page's own settings); empty when missing.
std::string GetAControlOnePropertie(const PageDefinition& AllPageFile, std::string_view CName,
                                    std::string_view KeyName);

// Expansion stops adding lines beyond this many, so a definition whose containers list each other
// many times over cannot exhaust memory; a container already being expanded is not re-entered.
inline constexpr std::size_t kMaxExpandedLines = 200000;

// Replaces ControlNameList by the lines of "<Controls>"; with All, the contents of every nested
// container follow, container by container, depth first, up to maxLines lines in all.
void GetMyControlNameList(util::TextList& ControlNameList, const PageDefinition& PageFile, bool All,
                          std::size_t maxLines = kMaxExpandedLines);

// Converts a flat-format text (every line "Owner.Property=Value") into sections, in place.
void ChangeToNewPageFile(util::TextList& CCL);
void ChangeToNewPageFile(PageDefinition& CCL);
// Converts when the first line is not exactly "<Config>"; returns whether it converted.
bool EnsureSectioned(PageDefinition& page);

// The page's argument separator: "<Config>" key "LogicalFunctionVarCh", ";" when empty.
std::string PageLogicalVarCh(const PageDefinition& page);

}  // namespace torvan::pages

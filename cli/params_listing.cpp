#include "params_listing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "help_text.h"
#include "numbers.h"

namespace cli {
namespace {

using Row = std::array<std::string, 6>;

double FromFixed(PF_Fixed value) { return static_cast<double>(value) / 65536.0; }

std::string RangeText(const Control& control) {
  const PF_ParamDef& def = control.record;
  switch (control.kind) {
    case ControlKind::kPoint:
      return "layer pixels";
    case ControlKind::kSlider:
      return FormatNumber(FromFixed(def.u.fd.valid_min), 0) + " to " +
             FormatNumber(FromFixed(def.u.fd.valid_max), 0) + " (slider " +
             FormatNumber(FromFixed(def.u.fd.slider_min), 0) + " to " +
             FormatNumber(FromFixed(def.u.fd.slider_max), 0) + ")";
    case ControlKind::kPopup: {
      std::string choices;
      for (const std::string& choice : control.choices) {
        choices += (choices.empty() ? "" : ", ") + choice;
      }
      return choices;
    }
    case ControlKind::kCheckbox:
      return "on, off";
    case ControlKind::kColor:
      return "0 to 255 per channel";
  }
  return "";
}

std::string OptionText(const Control& control) {
  std::string option = "--" + control.option;
  switch (control.kind) {
    case ControlKind::kPoint:
      return option + " X,Y";
    case ControlKind::kSlider:
      return option + " V";
    case ControlKind::kPopup: {
      std::string names;
      for (const std::string& choice : control.choices) {
        names += (names.empty() ? " " : "|") + OptionNameOf(choice);
      }
      return option + names;
    }
    case ControlKind::kCheckbox:
      return option;
    case ControlKind::kColor:
      return option + " R,G,B";
  }
  return option;
}

std::string NotesText(EffectSession& session, const Control& control) {
  std::vector<std::string> notes;
  if (control.record.flags & PF_ParamFlag_CANNOT_TIME_VARY) notes.push_back("cannot be keyframed");
  if (session.IsDisabled(control.index)) notes.push_back("disabled");
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : ", ") + note;
  return text;
}

}  // namespace

const char* TypeName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPoint:
      return "point";
    case ControlKind::kSlider:
      return "slider";
    case ControlKind::kPopup:
      return "popup";
    case ControlKind::kCheckbox:
      return "checkbox";
    case ControlKind::kColor:
      return "color";
  }
  return "";
}

std::string ListParams(EffectSession& session, const std::string& modulePath) {
  session.UpdateParamsUI();
  std::vector<Row> rows = {{"Control", "Type", "Default", "Range", "Option", "Notes"}};
  for (const Control& control : session.controls()) {
    rows.push_back({control.label, TypeName(control.kind), DefaultText(control), RangeText(control),
                    OptionText(control), NotesText(session, control)});
  }
  std::array<std::size_t, 6> widths{};
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text = "Effect controls of " + modulePath + ":\n\n";
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string cell = row[c];
      if (c + 1 < row.size()) cell.resize(widths[c], ' ');
      line += "  " + cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

}  // namespace cli

/*
 * Lays out a session's controls as a plain text table with aligned columns. ListParams first has
 * the session update its controls, then collects every cell as text, header included, and only
 * then measures and pads, since a column's width depends on all its rows. What differs between
 * kinds of control comes from TraitsOf.
 */
#include "params_listing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "control_kinds.h"

namespace cli {
namespace {

using Row = std::array<std::string, 6>;

std::string OptionText(const Control& control) {
  const std::string metavar = TraitsOf(control.kind).metavar(control);
  // A control without a metavar gets the bare option, with no space after it.
  return "--" + control.option + (metavar.empty() ? "" : " " + metavar);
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

std::string ListParams(EffectSession& session, const std::string& modulePath) {
  session.UpdateParamsUI();
  std::vector<Row> rows = {{"Control", "Type", "Default", "Range", "Option", "Notes"}};
  for (const Control& control : session.controls()) {
    const ControlKindTraits& traits = TraitsOf(control.kind);
    rows.push_back({control.label, traits.typeName, traits.defaultText(control),
                    traits.rangeText(control), OptionText(control), NotesText(session, control)});
  }
  std::array<std::size_t, 6> widths{};
  for (const Row& row : rows) {
    // Widths count bytes, and the header row takes part, so a column is never narrower than its
    // title.
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text = "Effect controls of " + modulePath + ":\n\n";
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string cell = row[c];
      // The last column needs no padding. Where its cell is empty, the padding of the column
      // before would end the line, hence the trimming below.
      if (c + 1 < row.size()) cell.resize(widths[c], ' ');
      line += "  " + cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

}  // namespace cli

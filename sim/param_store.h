// The values our host keeps for an effect's parameters: the records the effect
// registered, a stored value per index and keyframes that make a value vary
// over time. Not thread-safe; the host locks around it.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "AE_Effect.h"

namespace sim {

class ParamStore {
 public:
  // Forgets the registered records, so the effect may register afresh from
  // index 1; stored values and keyframes stay.
  void ResetRegistration();
  // Appends `def` as the next parameter (index -1, or the next index itself)
  // and seeds that index's value with it. Any other index is refused with
  // PF_Err_INVALID_INDEX. The record's choice and label strings are copied, so
  // the records outlive the module that registered them.
  PF_Err Register(PF_ParamIndex index, const PF_ParamDef& def);
  const std::vector<PF_ParamDef>& Registered() const { return registered_; }

  // The stored value of an index (index >= 1), created cleared on first use.
  // Once the index has keyframes, they alone decide its value.
  PF_ParamDef& Value(PF_ParamIndex index);

  // A keyframe at `seconds` (finite); one at the same time is replaced. Only the value
  // fields of `value` are used (u.fd.value, u.td.x_value/y_value, u.cd.value,
  // u.pd.value, u.bd.value; the whole union for other types).
  void AddKeyframe(PF_ParamIndex index, double seconds, const PF_ParamDef& value);
  bool HasKeyframes(PF_ParamIndex index) const;

  // The record of an index at a time in seconds: its stored record with the
  // value fields taken from the keyframes. Between two keyframes fixed
  // sliders, point coordinates and colour channels are interpolated linearly
  // in double and rounded to the nearest 16.16 value or channel (halves away
  // from zero); other types hold the last keyframe at or before the time.
  // Before the first keyframe and after the last, the value holds.
  // PF_Err_INVALID_INDEX, with *out cleared, for an index without a value.
  PF_Err ValueAt(PF_ParamIndex index, double seconds, PF_ParamDef* out) const;

 private:
  struct Keyframe {
    double seconds;
    PF_ParamDef value;
  };
  struct Entry {
    PF_ParamDef value{};
    std::vector<Keyframe> keyframes;  // sorted by time
  };

  const char* OwnString(const char* text);

  std::map<PF_ParamIndex, Entry> entries_;
  std::vector<PF_ParamDef> registered_;
  std::deque<std::string> strings_;
};

}  // namespace sim

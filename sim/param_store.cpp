/*
 * Keeps values in a map by index, apart from the list of registered records, so values and
 * keyframes survive a reset of that list. Registering a record seeds the value of its index;
 * keyframes are inserted in time order, which the binary search behind ValueAt relies on. ValueAt
 * starts from the stored record and overwrites its value fields from one keyframe or a blend of
 * two. Copied strings live as long as the store, because records point into them.
 */
#include "param_store.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

#include "keyframe_interpolation.h"

namespace sim {
namespace {

// Nearest integer, halves away from zero, saturated to the 32-bit range.
A_long RoundToLong(double value) {
  // The negated comparisons send NaN to the minimum, and both limits are applied before the cast,
  // which is undefined for a double out of range. 2.5 gives 3 and -2.5 gives -3.
  const double rounded = std::round(value);
  if (!(rounded > std::numeric_limits<A_long>::min())) return std::numeric_limits<A_long>::min();
  if (!(rounded < std::numeric_limits<A_long>::max())) return std::numeric_limits<A_long>::max();
  return static_cast<A_long>(rounded);
}

// Interpolate works in double, so b - a cannot overflow even for 16.16 values of opposite sign.
// With t from 0 to 1 the result lies between a and b and so fits T: 10 and 13 at 0.5 give 11.5,
// stored as 12.
template <typename T>
T Lerp(T a, T b, double t) {
  return static_cast<T>(RoundToLong(Interpolate(a, b, t)));
}

PF_Pixel LerpPixel(const PF_Pixel& a, const PF_Pixel& b, double t) {
  return {Lerp(a.alpha, b.alpha, t), Lerp(a.red, b.red, t), Lerp(a.green, b.green, t),
          Lerp(a.blue, b.blue, t)};
}

// Copies the value fields of `from` into `to`, as a keyframe of that type
// carries them.
void CopyValue(PF_ParamType type, const PF_ParamDef& from, PF_ParamDef* to) {
  switch (type) {
    case PF_Param_FIX_SLIDER:
      to->u.fd.value = from.u.fd.value;
      break;
    case PF_Param_POINT:
      to->u.td.x_value = from.u.td.x_value;
      to->u.td.y_value = from.u.td.y_value;
      break;
    case PF_Param_COLOR:
      to->u.cd.value = from.u.cd.value;
      break;
    case PF_Param_POPUP:
      to->u.pd.value = from.u.pd.value;
      break;
    case PF_Param_CHECKBOX:
      to->u.bd.value = from.u.bd.value;
      break;
    default:
      to->u = from.u;
      break;
  }
}

// The value fields at fraction t between keyframes a and b; false for a type
// that does not interpolate.
bool InterpolateValue(PF_ParamType type, const PF_ParamDef& a, const PF_ParamDef& b, double t,
                      PF_ParamDef* to) {
  switch (type) {
    case PF_Param_FIX_SLIDER:
      to->u.fd.value = Lerp(a.u.fd.value, b.u.fd.value, t);
      return true;
    case PF_Param_POINT:
      to->u.td.x_value = Lerp(a.u.td.x_value, b.u.td.x_value, t);
      to->u.td.y_value = Lerp(a.u.td.y_value, b.u.td.y_value, t);
      return true;
    case PF_Param_COLOR:
      to->u.cd.value = LerpPixel(a.u.cd.value, b.u.cd.value, t);
      return true;
    default:
      return false;
  }
}

}  // namespace

// strings_ is kept, since stored values still point into it.
void ParamStore::ResetRegistration() { registered_.clear(); }

PF_Err ParamStore::Register(PF_ParamIndex index, const PF_ParamDef& def) {
  // Indices count from 1: with two records registered, the next is 3.
  const auto next = static_cast<PF_ParamIndex>(registered_.size()) + 1;
  if (index != -1 && index != next) return PF_Err_INVALID_INDEX;
  PF_ParamDef record = def;
  if (record.param_type == PF_Param_POPUP) {
    record.u.pd.u.namesptr = OwnString(record.u.pd.u.namesptr);
  } else if (record.param_type == PF_Param_CHECKBOX) {
    record.u.bd.u.nameptr = OwnString(record.u.bd.u.nameptr);
  }
  registered_.push_back(record);
  entries_[next].value = record;
  return PF_Err_NONE;
}

PF_ParamDef& ParamStore::Value(PF_ParamIndex index) {
  if (index < 1) throw std::out_of_range("sim::ParamStore: parameter index below 1");
  return entries_[index].value;
}

void ParamStore::AddKeyframe(PF_ParamIndex index, double seconds, const PF_ParamDef& value) {
  if (index < 1) throw std::out_of_range("sim::ParamStore: parameter index below 1");
  // A NaN time would compare false with every other and break the sorted order.
  if (!std::isfinite(seconds)) throw std::invalid_argument("sim::ParamStore: keyframe time");
  std::vector<Keyframe>& keys = entries_[index].keyframes;
  const auto at = std::lower_bound(keys.begin(), keys.end(), seconds,
                                   [](const Keyframe& k, double s) { return k.seconds < s; });
  if (at != keys.end() && at->seconds == seconds) {
    at->value = value;
  } else {
    keys.insert(at, Keyframe{seconds, value});
  }
}

bool ParamStore::HasKeyframes(PF_ParamIndex index) const {
  const auto found = entries_.find(index);
  return found != entries_.end() && !found->second.keyframes.empty();
}

PF_Err ParamStore::ValueAt(PF_ParamIndex index, double seconds, PF_ParamDef* out) const {
  const auto found = entries_.find(index);
  if (found == entries_.end()) {
    *out = PF_ParamDef{};
    return PF_Err_INVALID_INDEX;
  }
  const Entry& entry = found->second;
  *out = entry.value;
  const std::vector<Keyframe>& keys = entry.keyframes;
  if (keys.empty()) return PF_Err_NONE;
  // A value never registered or set takes its type from its keyframes.
  const PF_ParamType type = entry.value.param_type != PF_Param_LAYER
                                ? entry.value.param_type
                                : keys.front().value.param_type;
  const KeyframePlace place = PlaceAmong(std::span<const Keyframe>(keys), seconds,
                                         [](const Keyframe& k) { return k.seconds; });
  const PF_ParamDef& held = keys[place.held].value;
  // InterpolateValue returns false before writing anything, so CopyValue can take over. Slider
  // keyframes of 0 at 1 s and 65536 at 3 s give, at 1.5 s, fraction 0.25 and value 16384.
  if (!place.next || !InterpolateValue(type, held, keys[*place.next].value, place.fraction, out)) {
    CopyValue(type, held, out);
  }
  return PF_Err_NONE;
}

const char* ParamStore::OwnString(const char* text) {
  if (!text) return nullptr;
  // A deque leaves its elements in place when it grows at the end, so earlier pointers stay valid;
  // a vector could move short strings along with their characters.
  return strings_.emplace_back(text).c_str();
}

}  // namespace sim

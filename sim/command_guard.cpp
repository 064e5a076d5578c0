// One command sent to an effect, and the checks around it: the records the
// effect may only read are compared byte for byte before and after, and a
// call of a slot it has no business calling fails the command.
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_state.h"

namespace sim {
namespace {

// A byte range of a record the command may write.
struct Writable {
  std::size_t offset, size;
};

// The bytes of one record the effect can reach, with what it may change.
struct Watched {
  const char* name;
  const void* record;
  std::size_t size;
  std::vector<Writable> writable;
  // Send fills this just before the command. ForbiddenChange indexes it up to size, so the two
  // lengths must match.
  std::vector<unsigned char> before;
};

template <typename Record>
Watched Watch(const char* name, const Record* record, std::vector<Writable> writable = {}) {
  // A null record gets size 0, so its snapshot is empty and the comparison loop never dereferences
  // the pointer.
  return {name, record, record ? sizeof(Record) : 0, std::move(writable), {}};
}

#define SOLVANE_WRITABLE(record, field) \
  Writable { offsetof(record, field), sizeof(record::field) }

// Chooses the fields of PF_OutData that this command may change. A command without a case gets an
// empty list, which makes the whole record read-only while it runs.
std::vector<Writable> OutDataWrites(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      return {SOLVANE_WRITABLE(PF_OutData, my_version), SOLVANE_WRITABLE(PF_OutData, out_flags),
              SOLVANE_WRITABLE(PF_OutData, out_flags2)};
    case PF_Cmd_PARAMS_SETUP:
      return {SOLVANE_WRITABLE(PF_OutData, num_params)};
    case PF_Cmd_ABOUT:
      return {SOLVANE_WRITABLE(PF_OutData, return_msg)};
    default:
      return {};
  }
}

std::vector<Watched> WatchedRecords(HostState& s, PF_Cmd cmd, PF_ParamDef** params, void* extra) {
  std::vector<Watched> watched = {
      Watch("PF_InData", &s.inData),
      Watch("PF_OutData", &s.outData, OutDataWrites(cmd)),
      Watch("PF_UtilCallbacks", &s.utils),
      Watch("SPBasicSuite", &s.basic),
      Watch("PF_Sampling8Suite1", &s.sampling8),
      Watch("PF_Sampling16Suite1", &s.sampling16),
      Watch("PF_SamplingFloatSuite1", &s.samplingFloat),
      Watch("PF_IterateFloatSuite1", &s.iterateFloat),
      Watch("PF_WorldSuite2", &s.worldSuite),
      Watch("PF_ColorParamSuite1", &s.colorParam),
      Watch("PF_ParamUtilsSuite1", &s.paramUtils),
  };
  // Registration changes the host's parameters; no other command may.
  if (cmd != PF_Cmd_PARAMS_SETUP) {
    const std::size_t count = s.params.size();
    // Watching the pointer array as well as the definitions behind it catches an entry being
    // replaced, which would leave the old definition unchanged.
    watched.push_back({"parameter array", params, count * sizeof(PF_ParamDef*), {}, {}});
    for (std::size_t i = 0; i < count; ++i) {
      if (params[i]) watched.push_back(Watch("PF_ParamDef", params[i]));
    }
  }
  // The command alone decides what extra is cast to, so the caller must pass the struct that
  // belongs to cmd. A null extra adds no records.
  if (cmd == PF_Cmd_SMART_PRE_RENDER && extra) {
    const auto* pre = static_cast<PF_PreRenderExtra*>(extra);
    watched.push_back(Watch("PF_PreRenderExtra", pre));
    watched.push_back(Watch("PF_PreRenderInput", pre->input));
    watched.push_back(Watch("PF_PreRenderOutput", pre->output,
                            {SOLVANE_WRITABLE(PF_PreRenderOutput, result_rect),
                             SOLVANE_WRITABLE(PF_PreRenderOutput, max_result_rect)}));
    watched.push_back(Watch("PF_PreRenderCallbacks", pre->cb));
  }
  if (cmd == PF_Cmd_SMART_RENDER && extra) {
    const auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
    watched.push_back(Watch("PF_SmartRenderExtra", smart));
    watched.push_back(Watch("PF_SmartRenderInput", smart->input));
    watched.push_back(Watch("PF_SmartRenderCallbacks", smart->cb));
  }
  return watched;
}

const unsigned char* BytesOf(const Watched& w) {
  return static_cast<const unsigned char*>(w.record);
}

bool MayWrite(const Watched& w, std::size_t offset) {
  for (const Writable& range : w.writable) {
    // Ranges are half-open: offset 8 with size 4 covers bytes 8 to 11, and byte 12 is already
    // outside.
    if (offset >= range.offset && offset < range.offset + range.size) return true;
  }
  return false;
}

// The first byte the command changed that it may not write, or -1.
std::ptrdiff_t ForbiddenChange(const Watched& w) {
  const unsigned char* now = BytesOf(w);
  for (std::size_t i = 0; i < w.size; ++i) {
    // The live record is compared with the snapshot, so rewriting a byte with its old value goes
    // unnoticed.
    if (now[i] != w.before[i] && !MayWrite(w, i)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

}  // namespace

void RecordProtocolFault(HostState& state, std::string fault) {
  std::lock_guard lock(state.mutex);
  state.protocolFaults.push_back(std::move(fault));
}

PF_Err Host::Send(PF_EntryPointFunc entry, PF_Cmd cmd, PF_LayerDef* output, void* extra) {
  if (!entry) return PF_Err_INVALID_CALLBACK;
  ScopedCurrentHost current(*this);
  State& state = *state_;
  PF_ParamDef** params = Params();
  std::vector<Watched> watched;
  std::size_t faultsBefore;
  {
    // The lock ends with this block, before the effect runs, so that RecordProtocolFault can take
    // it during the call.
    std::lock_guard lock(state.mutex);
    watched = WatchedRecords(state, cmd, params, extra);
    for (Watched& w : watched) w.before.assign(BytesOf(w), BytesOf(w) + w.size);
    // Faults left from earlier commands must not fail this one, so only growth beyond this count
    // matters.
    faultsBefore = state.protocolFaults.size();
  }

  PF_Err err = entry(cmd, &state.inData, &state.outData, params, output, extra);

  std::vector<std::string> writes;
  for (const Watched& w : watched) {
    const std::ptrdiff_t changed = ForbiddenChange(w);
    if (changed < 0) continue;
    writes.push_back("command " + std::to_string(cmd) + " wrote " + w.name + " byte " +
                     std::to_string(changed));
  }
  // RecordProtocolFault takes the lock itself, so this loop comes before the lock below. Moving
  // the strings out leaves the vector's length alone, so writes.empty() still tells whether a
  // forbidden write was found.
  for (std::string& fault : writes) RecordProtocolFault(state, std::move(fault));
  std::lock_guard lock(state.mutex);
  // This test must come first: the loop above also made protocolFaults grow, so the next test
  // would report a forbidden write as PF_Err_INVALID_CALLBACK. The effect's own result is returned
  // only when neither test finds a fault.
  if (!writes.empty()) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (state.protocolFaults.size() != faultsBefore) return PF_Err_INVALID_CALLBACK;
  return err;
}

}  // namespace sim

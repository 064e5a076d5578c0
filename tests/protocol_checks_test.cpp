// Our host's checks can fail: effects that misbehave in small ways, written
// here around the real entry point, are caught by the poison in the fields
// they have no business reading, by the unneeded callback slots and by the
// comparison of the records they may only read.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_driver.h"
#include "entry.h"
#include "host_probe.h"
#include "host_test_support.h"

namespace {

using host_test::SameBytes;

// Takes the layer's full-resolution width from in_data->extent_hint, as a
// module built against a layout with `width` in the wrong place would.
PF_Err ReadsExtentHintAsWidth(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                              PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
  // Works on a copy, so the host's own record stays as it was and only the value handed on is
  // wrong.
  PF_InData misread = *in_data;
  misread.width = in_data->extent_hint.right - in_data->extent_hint.left;
  return MainEntry(cmd, &misread, out_data, params, output, extra);
}

// Renders one fixed 24x16 pattern, so that calls differ only in the entry point and in what the
// host holds in its records. The parameters have to be set up before the centre can be set, and an
// error in the setup returns with the output as the caller made it.
PF_Err Render(PF_EntryPointFunc entry, sim::Host& host, sim::World* output) {
  const sim::World layer = host_test::PatternLayer<PF_Pixel>(24, 16, false);
  sim::Effect effect(host, entry);
  if (const PF_Err err = effect.ParamsSetup()) return err;
  host_test::SetPoint(host, ParamIndex::Center, 6.0, 5.0);
  return effect.SmartRender(layer, host_test::AtDepth(sim::Depth::k8), output);
}

TEST(PoisonTest, CatchesAModuleThatReadsAFieldItHasNoBusinessWith) {
  sim::Host honestHost;
  sim::World honest;
  ASSERT_EQ(Render(MainEntry, honestHost, &honest), PF_Err_NONE);

  // Where the host happens to hold the layer's rectangle there, the misread
  // goes unnoticed...
  sim::Host plausibleHost;
  // 24 - 0 is the pattern layer's real width, so the wrong field yields the right number.
  plausibleHost.InData()->extent_hint = {0, 0, 24, 16};
  sim::World plausible;
  ASSERT_EQ(Render(ReadsExtentHintAsWidth, plausibleHost, &plausible), PF_Err_NONE);
  EXPECT_TRUE(SameBytes(plausible, honest));

  // ...but our host's poison shows it.
  sim::Host poisonedHost;
  sim::World misread;
  // The error code is not looked at: whether the render fails or draws wrongly, it is the pixels
  // that must differ.
  Render(ReadsExtentHintAsWidth, poisonedHost, &misread);
  EXPECT_FALSE(SameBytes(misread, honest));
}

PF_Err CallsProgress(PF_Cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*) {
  using Progress = PF_Err (*)(PF_ProgPtr, A_long, A_long);
  // The slot is cast to the signature an effect would call it by, and its result is handed on as
  // the command's own.
  return reinterpret_cast<Progress>(in_data->inter.progress)(in_data->effect_ref, 1, 2);
}

PF_Err CallsAnsiPow(PF_Cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*) {
  using Pow = PF_FpLong (*)(PF_FpLong, PF_FpLong);
  reinterpret_cast<Pow>(in_data->utils->ansi.pow)(2.0, 3.0);
  // Reports success, yet the table expects PF_Err_INVALID_CALLBACK: the host fails the command
  // because of the call, not because of what the effect returns.
  return PF_Err_NONE;
}

PF_Err CallsHostDisposeHandle(PF_Cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*,
                              void*) {
  using DisposeHandle = void (*)(PF_Handle);
  reinterpret_cast<DisposeHandle>(in_data->utils->host_dispose_handle)(nullptr);
  return PF_Err_NONE;
}

PF_Err CallsLockHandle(PF_Cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*,
                       void*) {
  using LockHandle = void* (*)(PF_Handle);
  // Either value differs from the PF_Err_INVALID_CALLBACK expected of the command, so what the
  // slot returns cannot decide the test.
  return reinterpret_cast<LockHandle>(in_data->utils->host_lock_handle)(nullptr)
             ? PF_Err_NONE
             : PF_Err_OUT_OF_MEMORY;
}

PF_Err WritesOutDataWidth(PF_Cmd, PF_InData*, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*,
                          void*) {
  out_data->width = 5;
  return PF_Err_NONE;
}

PF_Err WritesInDataTime(PF_Cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*,
                        void*) {
  // Incremented rather than assigned, so the bytes change whatever time the host had put there.
  ++in_data->current_time;
  return PF_Err_NONE;
}

PF_Err WritesAParameter(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*,
                        void*) {
  params[2]->u.fd.value = 0;
  return PF_Err_NONE;
}

PF_Err SetsVersionOutsideGlobalSetup(PF_Cmd, PF_InData*, PF_OutData* out_data, PF_ParamDef*[],
                                     PF_LayerDef*, void*) {
  out_data->my_version = 1;
  return PF_Err_NONE;
}

struct FaultCase {
  const char* name;
  PF_EntryPointFunc entry;
  PF_Cmd cmd;
  PF_Err err;
  // The exact text reported. The command number is that of cmd, and the offset is the first byte
  // found changed, which need not start a field: in little-endian order, setting a fixed-point
  // value with a zero low half to 0 leaves its first two bytes alone, hence byte 58 for
  // WritesAParameter.
  const char* fault;
};

class ProtocolFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(ProtocolFaultTest, FailsTheCommandAndSaysWhatHappened) {
  const FaultCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  // Without this the host would fail the test when it ends.
  probe.ExpectProtocolFaults();
  sim::Effect effect(host, MainEntry);
  // The setup goes through the real entry point, so a fault can only be blamed on the command sent
  // below.
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);

  EXPECT_EQ(host.Send(c.entry, c.cmd, nullptr, nullptr), c.err);
  // The whole list is compared, so a second fault would fail the case too.
  EXPECT_EQ(probe.ProtocolFaults(), std::vector<std::string>{c.fault});
}

// A host whose faults nobody expected fails the test it ends in.
TEST(UnexpectedProtocolFaultTest, FailsTheTestTheHostEndsIn) {
  // The host lives inside the braces, so it ends, and reports, while the macro is still catching
  // failures. The text is matched as a part of the message, laid out as UnexpectedProtocolFaults
  // writes it: a heading, then one indented line per fault.
  EXPECT_NONFATAL_FAILURE(
      {
        sim::Host host;
        sim::Effect effect(host, MainEntry);
        effect.ParamsSetup();
        host.Send(CallsProgress, PF_Cmd_USER_CHANGED_PARAM, nullptr, nullptr);
      },
      "protocol faults:\n  called inter.progress");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProtocolFaultTest,
    testing::Values(
        FaultCase{"CallsProgress", CallsProgress, PF_Cmd_USER_CHANGED_PARAM,
                  PF_Err_INVALID_CALLBACK, "called inter.progress"},
        FaultCase{"CallsAnsiPow", CallsAnsiPow, PF_Cmd_RENDER, PF_Err_INVALID_CALLBACK,
                  "called utils->ansi.pow"},
        FaultCase{"CallsHostDisposeHandle", CallsHostDisposeHandle, PF_Cmd_RENDER,
                  PF_Err_INVALID_CALLBACK, "called utils->host_dispose_handle"},
        FaultCase{"CallsLockHandle", CallsLockHandle, PF_Cmd_RENDER, PF_Err_INVALID_CALLBACK,
                  "called utils->host_lock_handle"},
        FaultCase{"WritesOutDataWidth", WritesOutDataWidth, PF_Cmd_RENDER,
                  PF_Err_INTERNAL_STRUCT_DAMAGED, "command 11 wrote PF_OutData byte 80"},
        FaultCase{"WritesInDataTime", WritesInDataTime, PF_Cmd_SMART_RENDER,
                  PF_Err_INTERNAL_STRUCT_DAMAGED, "command 24 wrote PF_InData byte 224"},
        FaultCase{"WritesAParameter", WritesAParameter, PF_Cmd_UPDATE_PARAMS_UI,
                  PF_Err_INTERNAL_STRUCT_DAMAGED, "command 14 wrote PF_ParamDef byte 58"},
        FaultCase{"SetsVersionOutsideGlobalSetup", SetsVersionOutsideGlobalSetup, PF_Cmd_ABOUT,
                  PF_Err_INTERNAL_STRUCT_DAMAGED, "command 0 wrote PF_OutData byte 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

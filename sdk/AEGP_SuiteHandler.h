// Acquires host suites on first request, keeps them, and releases every suite
// it holds when destroyed (also while an exception unwinds). A suite the host
// cannot supply calls MissingSuiteError(), which the plug-in defines; it must
// throw. A release the host throws from does not stop the others; the first
// such exception then leaves the destructor, unless another one is already
// leaving the handler's scope.
#pragma once

// The SDK's headers by search path, not from this folder first, so that a
// build against the host SDK's own headers takes theirs.
#include <AE_EffectCBSuites.h>
#include <AE_EffectSuites.h>
#include <SPBasic.h>

#include <cstdint>

class AEGP_SuiteHandler {
 public:
  // An absent basic suite is a missing suite.
  explicit AEGP_SuiteHandler(const SPBasicSuite* pica_basicP);
  ~AEGP_SuiteHandler() noexcept(false);
  AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
  AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

  const PF_Sampling8Suite1* Sampling8Suite1();
  const PF_Sampling16Suite1* Sampling16Suite1();
  const PF_SamplingFloatSuite1* SamplingFloatSuite1();
  const PF_IterateFloatSuite1* IterateFloatSuite1();
  const PF_ColorParamSuite1* ColorParamSuite1();
  const PF_ParamUtilsSuite1* ParamUtilsSuite1();

 private:
  struct HeldSuite {
    const char* name;
    int32_t version;
    const void* suite;
  };
  enum { kSampling8, kSampling16, kSamplingFloat, kIterateFloat, kColorParam, kParamUtils, kCount };

  const void* Load(int slot);
  [[noreturn]] void MissingSuiteError() const;

  const SPBasicSuite* basic_;
  int uncaught_;  // exceptions already under way when the handler was made
  HeldSuite held_[kCount];
};

/*
 * Fetches the host's function suites on demand and gives them back together. The constructor fills
 * a table with each suite's name and version but no pointer. A typed accessor passes its slot to
 * Load, which acquires the suite on the first request and returns the stored pointer afterwards.
 * The destructor walks the same table and releases the filled entries.
 */
#include "AEGP_SuiteHandler.h"

#include <exception>

// The rows must stand in the order of the slot enum, because Load indexes the table with it; an
// exchanged row would be cast to the wrong suite type.
AEGP_SuiteHandler::AEGP_SuiteHandler(const SPBasicSuite* pica_basicP)
    : basic_(pica_basicP),
      uncaught_(std::uncaught_exceptions()),
      held_{{kPFSampling8Suite, kPFSampling8SuiteVersion1, nullptr},
            {kPFSampling16Suite, kPFSampling16SuiteVersion1, nullptr},
            {kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1, nullptr},
            {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, nullptr},
            {kPFColorParamSuite, kPFColorParamSuiteVersion1, nullptr},
            {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1, nullptr}} {
  // If this throws, the destructor does not run, since construction never finished; nothing is
  // held yet.
  if (!basic_) MissingSuiteError();
}

AEGP_SuiteHandler::~AEGP_SuiteHandler() noexcept(false) {
  std::exception_ptr first;
  for (const HeldSuite& held : held_) {
    if (!held.suite) continue;
    try {
      basic_->ReleaseSuite(held.name, held.version);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  // A second exception would end the program.
  if (first && std::uncaught_exceptions() == uncaught_) std::rethrow_exception(first);
}

const void* AEGP_SuiteHandler::Load(int slot) {
  HeldSuite& held = held_[slot];
  if (!held.suite) {
    const void* suite = nullptr;
    const SPErr err = basic_->AcquireSuite(held.name, held.version, &suite);
    // A suite handed over together with an error is still ours to release.
    if (suite) held.suite = suite;
    // A null pointer counts as missing even when the host reports no error.
    if (err != kSPNoError || !suite) MissingSuiteError();
  }
  return held.suite;
}

const PF_Sampling8Suite1* AEGP_SuiteHandler::Sampling8Suite1() {
  return static_cast<const PF_Sampling8Suite1*>(Load(kSampling8));
}
const PF_Sampling16Suite1* AEGP_SuiteHandler::Sampling16Suite1() {
  return static_cast<const PF_Sampling16Suite1*>(Load(kSampling16));
}
const PF_SamplingFloatSuite1* AEGP_SuiteHandler::SamplingFloatSuite1() {
  return static_cast<const PF_SamplingFloatSuite1*>(Load(kSamplingFloat));
}
const PF_IterateFloatSuite1* AEGP_SuiteHandler::IterateFloatSuite1() {
  return static_cast<const PF_IterateFloatSuite1*>(Load(kIterateFloat));
}
const PF_ColorParamSuite1* AEGP_SuiteHandler::ColorParamSuite1() {
  return static_cast<const PF_ColorParamSuite1*>(Load(kColorParam));
}
const PF_ParamUtilsSuite1* AEGP_SuiteHandler::ParamUtilsSuite1() {
  return static_cast<const PF_ParamUtilsSuite1*>(Load(kParamUtils));
}

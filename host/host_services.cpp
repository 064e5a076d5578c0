#include "host_services.h"

#include <cstring>
#include <exception>

#include "AEGP_SuiteHandler.h"

// Every suite the host cannot supply ends the command with this code.
void AEGP_SuiteHandler::MissingSuiteError() const { throw PF_Err{PF_Err_BAD_CALLBACK_PARAM}; }

ParamCheckout::ParamCheckout(PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step,
                             A_u_long time_scale)
    : in_data_(in_data), uncaught_(std::uncaught_exceptions()) {
  std::memset(&def_, 0, sizeof def_);
  in_data_->inter.checkout_param(in_data_->effect_ref, index, time, time_step, time_scale, &def_);
}

ParamCheckout::~ParamCheckout() noexcept(false) {
  if (std::uncaught_exceptions() == uncaught_) {
    in_data_->inter.checkin_param(in_data_->effect_ref, &def_);
    return;
  }
  // A second exception would end the program.
  try {
    in_data_->inter.checkin_param(in_data_->effect_ref, &def_);
  } catch (...) {
  }
}

ScopedSuite::ScopedSuite(const SPBasicSuite* basic, const char* name, int32_t version)
    : basic_(basic), name_(name), version_(version), uncaught_(std::uncaught_exceptions()) {
  granted_ = basic_->AcquireSuite(name_, version_, &suite_) == kSPNoError;
}

ScopedSuite::~ScopedSuite() noexcept(false) {
  // A suite handed over together with an error is still ours to release.
  if (!suite_) return;
  if (std::uncaught_exceptions() == uncaught_) {
    basic_->ReleaseSuite(name_, version_);
    return;
  }
  try {
    basic_->ReleaseSuite(name_, version_);
  } catch (...) {
  }
}

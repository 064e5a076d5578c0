// Thin owners of the host resources a command borrows: a parameter checkout
// and a suite acquired for one call. Each gives its resource back when it goes
// out of scope, also while an exception passes.
#pragma once

#include "AE_Effect.h"
#include "SPBasic.h"

// One parameter checked out at a time; the record starts cleared, so a refused
// checkout reads as zeros. The checkin is made in every case. An exception the
// host throws from the checkin leaves the destructor, unless another one is
// already leaving the checkout's scope: that one is then reported.
class ParamCheckout {
 public:
  ParamCheckout(PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step,
                A_u_long time_scale);
  ~ParamCheckout() noexcept(false);
  ParamCheckout(const ParamCheckout&) = delete;
  ParamCheckout& operator=(const ParamCheckout&) = delete;

  const PF_ParamDef& def() const { return def_; }

 private:
  PF_InData* in_data_;
  int uncaught_;  // exceptions already under way when the checkout was made
  PF_ParamDef def_;
};

// A suite acquired straight from the basic suite for one call, not through a
// suite handler. A refused suite is no error here: get() is then nullptr. An
// exception the host throws from the release leaves the destructor as for a
// checkin.
class ScopedSuite {
 public:
  ScopedSuite(const SPBasicSuite* basic, const char* name, int32_t version);
  ~ScopedSuite() noexcept(false);
  ScopedSuite(const ScopedSuite&) = delete;
  ScopedSuite& operator=(const ScopedSuite&) = delete;

  // The suite when the host granted it without error, else nullptr.
  const void* get() const { return granted_ ? suite_ : nullptr; }

 private:
  const SPBasicSuite* basic_;
  const char* name_;
  int32_t version_;
  int uncaught_;
  const void* suite_ = nullptr;
  bool granted_ = false;
};

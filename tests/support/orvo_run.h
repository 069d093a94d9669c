// An orvo session together with the records the commands keep between calls, as the
// program owns them: one fresh run per test.
#pragma once
#include "orvo/exafs/state.h"
#include "orvo/fit/state.h"
#include "orvo/import/state.h"
#include "support/orvo_session.h"

namespace testing_support {

struct OrvoRun : OrvoSession {
  using OrvoSession::OrvoSession;
  orvo::FitState fit;
  orvo::FftState forward;
  orvo::BftState back;
  orvo::SpliceState splice;
  orvo::ImportState import;
};

}  // namespace testing_support

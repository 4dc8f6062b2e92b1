// The moment that the clocks of the test platforms show, so that a dated announcement does
// not depend on the time of day: Sunday, 3 March 2024, 14:05:09 central European time.
#pragma once

#include "platform/platform.h"

namespace kestrune::testing {

inline const LocalTime kTestMoment{2024, 3, 3, 14, 5, 9, 60, "CET"};

}  // namespace kestrune::testing

#pragma once

// The fixture walker and readers live with the other shared test helpers.
#include "tests/support/FixtureFiles.h"

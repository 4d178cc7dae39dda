#pragma once

#include "tests/support/FileBytes.h"
#include "tests/support/TestDatabase.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace ats::cnst::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
using TempFolder = ats::test::TempDir;

using ats::test::readFile;
using ats::test::writeFile;

} // namespace ats::cnst::test

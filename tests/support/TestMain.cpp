// The main of every test program: GoogleTest's own, with one environment that
// turns file logging off for the whole run. The tests log (the ring and the
// network sink still see every line) but write no log file; a test that checks
// the file turns it on for itself.
#include "core/Log.h"

#include <gtest/gtest.h>

namespace {
class NoLogFile : public ::testing::Environment {
  public:
    void SetUp() override { logSetFileLogging(false); }
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new NoLogFile);
    return RUN_ALL_TESTS();
}

// The service test program. Inside the harness's systemd it also runs a private CUPS daemon of its
// own (the namespaces have their own loopback, so the suite's daemon outside is out of reach).
#include <gtest/gtest.h>

#include <cstdlib>

#include "SystemdSupport.h"

namespace {

class PrivateCupsd : public ::testing::Environment {
 public:
  void SetUp() override {
    started_ =
        RunTool({"bash", SPOOLWATCH_CUPSD_SCRIPTS "/start-cupsd.sh", SPOOLWATCH_TEST_CUPSD_DIR},
                &output_) == 0;
    if (!started_) std::fprintf(stderr, "private cupsd did not start:\n%s\n", output_.c_str());
  }
  void TearDown() override {
    if (started_) {
      RunTool({"bash", SPOOLWATCH_CUPSD_SCRIPTS "/stop-cupsd.sh", SPOOLWATCH_TEST_CUPSD_DIR},
              &output_);
    }
  }

 private:
  bool started_ = false;
  std::string output_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (std::getenv("SPOOLWATCH_AS_UNIT") != nullptr) {
    // The process systemd starts as the unit runs the unit's own test only.
    GTEST_FLAG_SET(filter, "UnitProcess.*");
  } else {
    // The fault campaigns and the security suite run as ctest entries of their own.
    if (GTEST_FLAG_GET(filter) == "*")
      GTEST_FLAG_SET(filter, "-UnitProcess.*:FaultCampaign*:SecuritySuite*");
    if (InsideTestSystemd()) testing::AddGlobalTestEnvironment(new PrivateCupsd);
  }
  return RUN_ALL_TESTS();
}

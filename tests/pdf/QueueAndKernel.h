#pragma once
// A fixture of the PDF printing tests: a queue of the test's own on the private spooler, and a
// kernel on a fresh application directory without the SQ engine's library.
#include <gtest/gtest.h>

#include "PdfKernel.h"
#include "TestSpooler.h"

class QueueAndKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    ASSERT_TRUE(queue.Created());
  }

  testspooler::ScopedQueue queue{testspooler::ScopedQueue::Kind::Raw};
  PdfKernel k{false};
};

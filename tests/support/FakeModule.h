// The process of a stand-in load module, for tests of the host side: the
// signal exchange around an algorithm object of the test's own.
//
//   FakeAlgorithm fake;                         // a FlashAlg64 of the test
//   void fake_main() { test::ServeAsModule(fake); }
//   driver.Load(record.data(), record.size(), fake_main);
//
// Waits for signal 3, hands the host API to the algorithm (ProgApiPtrSet),
// answers with its OLAlgorithm view, then answers every signal 4 (calling
// `on_destroy` first) and drops other signals. Never returns.
#pragma once

#include <functional>

class FlashAlg;

namespace test {

[[noreturn]] void ServeAsModule(FlashAlg& alg, const std::function<void()>& on_destroy = {});

} // namespace test

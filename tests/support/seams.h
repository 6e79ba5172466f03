// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Global seams (the workbook opener, the folder chooser, the message sink, the print runners,
// the gate listener…) replaced for one test and given back when the test ends, however it ends:
// after its fixture's TearDown and destruction, so a screen closed there still sees the test's
// double. A seam left replaced would otherwise leak into every later test of the program.
//
//     test::replaceForTest(queries::setWorkbookOpener, [this](const QString& p) { … });
//     test::replaceForTest(report::printRunner(), recordingRunner);
//
// Call it from a test or its SetUp, not from SetUpTestSuite.

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tess::test {

namespace seamdetail {

inline std::vector<std::function<void()>>& pending() {
    static std::vector<std::function<void()>> resets;
    return resets;
}

class ResetAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        auto& resets = pending();
        while (!resets.empty()) {
            auto reset = std::move(resets.back());
            resets.pop_back();
            reset();
        }
    }
};

} // namespace seamdetail

// Runs `reset` when the running test ends (the last registered first).
inline void afterTest(std::function<void()> reset) {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new seamdetail::ResetAtTestEnd);
        return true;
    }();
    (void)listening;
    seamdetail::pending().push_back(std::move(reset));
}

// A seam set through a setter: `set(value)` now, `set({})` (its default) when the test ends.
template <class Arg>
void replaceForTest(void (*set)(Arg), std::type_identity_t<std::decay_t<Arg>> value) {
    set(std::move(value));
    afterTest([set] { set(std::decay_t<Arg>{}); });
}

// A seam held in a variable: assigned now, its previous value put back when the test ends.
template <class T>
void replaceForTest(T& seam, std::type_identity_t<T> value) {
    afterTest([&seam, previous = seam] { seam = previous; });
    seam = std::move(value);
}

} // namespace tess::test

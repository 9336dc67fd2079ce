// What the tools say when a run fails, as the end-to-end tests expect it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "messages.h"

/// The window-handle error, as a tool writes it on standard error.
const std::string kWindowHandleError = std::string(MSG_WINDOW_HANDLE_ERROR) + "\r\n";

/// A run ended by the unhandled-failure ending: exit status 1, and a report
/// whose first line is `firstLine` (with its LF) on standard error when
/// `onStandardError`, else on standard output; nothing on the other channel.
/// nvfeed writes its report on standard output; nvfetch, whose standard
/// output carries the text, on standard error unless that output is a console.
inline void ExpectFailureReport(const RunResult &r, const std::string &firstLine,
                                bool onStandardError) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1u) << std::hex << "exit code 0x" << r.exitCode;
  const std::string &report = onStandardError ? r.err : r.out;
  const std::string &other = onStandardError ? r.out : r.err;
  EXPECT_EQ(report.substr(0, firstLine.size()), firstLine) << report;
  EXPECT_EQ(other, "") << other.size() << " bytes beside the report";
}

/// The window-handle error and nothing else, with exit status 0.
inline void ExpectWindowHandleErrorAlone(const RunResult &r) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kWindowHandleError);
}

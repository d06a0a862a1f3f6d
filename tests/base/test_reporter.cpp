#include <gtest/gtest.h>

#include <string>

#include "base/reporter.h"

namespace veltrana {
namespace {

// A text of `n` characters whose every character tells its position, so a wrong cut shows.
std::string Numbered(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

TEST(StatusForm, KeepsTextsOfUpToNinetyCharactersWhole) {
  EXPECT_EQ(StatusForm(""), "");
  EXPECT_EQ(StatusForm("Input file read"), "Input file read");
  EXPECT_EQ(StatusForm(Numbered(90)), Numbered(90));
}

TEST(StatusForm, ShortensLongerTextsToTheFirst44AndTheLast43Characters) {
  for (const std::size_t n : {91u, 92u, 200u}) {
    const std::string text = Numbered(n);
    const std::string shown = StatusForm(text);
    EXPECT_EQ(shown.size(), 90u) << n;
    EXPECT_EQ(shown, text.substr(0, 44) + "..." + text.substr(n - 43)) << n;
  }
  const std::string text91 =
      std::string(44, 'a') + "MIDDLE" + std::string(41, 'z');  // 91 characters
  ASSERT_EQ(text91.size(), 91u);
  EXPECT_EQ(StatusForm(text91), std::string(44, 'a') + "..." + "LE" + std::string(41, 'z'));
}

TEST(StatusForm, CountsCharactersNotBytes) {
  std::string ninety;
  for (int i = 0; i < 90; ++i) ninety += "\xC3\xA9";  // é, two bytes in UTF-8
  EXPECT_EQ(StatusForm(ninety), ninety);

  const std::string text = "\xC3\xA9" + ninety;  // 91 characters, 182 bytes
  std::string expected;
  for (int i = 0; i < 44; ++i) expected += "\xC3\xA9";
  expected += "...";
  for (int i = 0; i < 43; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(StatusForm(text), expected);
}

TEST(ProgressState, StartsAtZeroOfAHundredInStepsOfOne) {
  const ProgressState progress;
  EXPECT_EQ(progress.position(), 0);
  EXPECT_EQ(progress.max(), 100);
  EXPECT_EQ(progress.step(), 1);
}

TEST(ProgressState, ResetSetsPositionThenMaximumThenStep) {
  struct Case {
    int position, max, step;
    int expectedPosition;
  };
  // Each case starts from the bar's first state: position 0, maximum 100.
  const Case cases[] = {
      {5, 10, 2, 5},
      {150, 200, 1, 100},  // above the previous maximum: ends at the previous maximum
      {50, 40, 1, 40},     // within the old maximum, then clamped by the new one
      {-5, 10, 1, 0},
      {100, 100, 1, 100},
  };
  for (const Case& c : cases) {
    ProgressState progress;
    progress.Reset(c.position, c.max, c.step);
    EXPECT_EQ(progress.position(), c.expectedPosition) << c.position << " of " << c.max;
    EXPECT_EQ(progress.max(), c.max);
    EXPECT_EQ(progress.step(), c.step);
  }
}

TEST(ProgressState, StepsStayWithinZeroAndTheMaximum) {
  ProgressState progress;
  progress.Reset(0, 3, 2);
  progress.Step();
  EXPECT_EQ(progress.position(), 2);
  progress.Step();
  EXPECT_EQ(progress.position(), 3);
  progress.Step();
  EXPECT_EQ(progress.position(), 3);

  progress.Reset(1, 3, -5);
  progress.Step();
  EXPECT_EQ(progress.position(), 0);
}

TEST(ProgressState, PercentIsTheWholeShareOfTheMaximum) {
  ProgressState progress;
  progress.Reset(1, 3, 1);
  EXPECT_EQ(progress.Percent(), 33);
  progress.Reset(0, 0, 1);
  EXPECT_EQ(progress.Percent(), 0);
}

}  // namespace
}  // namespace veltrana

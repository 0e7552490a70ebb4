// The two programs together: framesolver on the bundled portal frame, then Lumetrax on its
// results, as a user runs them one after the other in one directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "window_session.h"

using gui_test::Rgb;
using gui_test::WindowSession;

namespace {

constexpr Rgb kBandLow{0, 0, 255};    // yield-function values below 0.2
constexpr Rgb kBandYield{255, 0, 0};  // points on the yield surface

TEST(SolverToViewer, PortalFrameYieldsInItsLastStage) {
  WindowSession session(EXAMPLES_DIR "/portal_frame");
  ASSERT_TRUE(session.ServerUp()) << "no X server";
  ASSERT_EQ(session.RunSolver(), 0) << gui_test::ReadText(session.Dir() / "solver.txt");

  session.StartViewer();
  ASSERT_TRUE(session.WaitForWindow()) << session.Console();
  // Seen from -Y and magnified 1.05^50 times, the 6 m portal stands about 80 x 40 pixels on
  // the axes' origin (572, 152).
  ASSERT_TRUE(session.Keys("2 I I I I I I I I I I"));
  const auto frameHas = [&](const Rgb& c) {
    for (int y = 100; y <= 156; ++y)
      if (session.RowHas(566, 664, y, c, 40)) return true;
    return false;
  };
  // Step 0 carries no load: every point is elastic with the value 0.
  EXPECT_TRUE(session.WaitFor([&] { return frameHas(kBandLow); })) << "stage 0 not drawn";
  EXPECT_FALSE(frameHas(kBandYield));
  // The last stage (one step back from the first) has points on the yield surface.
  ASSERT_TRUE(session.Keys("b"));
  EXPECT_TRUE(session.WaitFor([&] { return frameHas(kBandYield); }))
      << "no yielded point in the last stage";

  ASSERT_TRUE(session.Keys("q"));
  EXPECT_EQ(session.WaitForExit(), 0) << session.Console();
  EXPECT_FALSE(std::filesystem::exists(session.Dir() / "zeq.tmp"));
}

}  // namespace

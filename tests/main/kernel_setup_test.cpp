#include "main/kernel_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kernel/kernels.h"
#include "config/config.h"
#include "platform/system.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

TEST(KernelSetup, CopiesTheConfigurationAndMakesThePlotDirectory) {
  std::string pattern = (fs::temp_directory_path() / "quern-kernel-setup-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // SDL finds the per-user directory through its own copy of the environment.
  bool old = hasEnvironmentValue("XDG_DATA_HOME");
  std::string saved = environmentValue("XDG_DATA_HOME");
  setEnvironmentValue("XDG_DATA_HOME", pattern);

  Config config;
  config.r_path = "/opt/R/bin/Rscript";
  config.python_path = "python3.12";
  config.julia_path = "julia-1.10";
  config.kernel_timeout = 1234;
  config.plot_width = 300;
  config.plot_height = 200;
  Kernels kernels;
  setupKernels(config, &kernels);

  std::string base = executableDirectory();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(kernels.kernelDir, base + "kernels");
  EXPECT_EQ(kernels.rPath, "/opt/R/bin/Rscript");
  EXPECT_EQ(kernels.pythonPath, "python3.12");
  EXPECT_EQ(kernels.juliaPath, "julia-1.10");
  EXPECT_EQ(kernels.timeoutMs, 1234);
  EXPECT_EQ(kernels.plotWidth, 300);
  EXPECT_EQ(kernels.plotHeight, 200);
  EXPECT_FALSE(kernels.plotLight);
  // Each run draws into a folder of its own under plots.
  const std::string plots = pattern + "/velmarsh/quern-sheets/plots/";
  EXPECT_EQ(kernels.plotDir.substr(0, plots.size()), plots);
  EXPECT_TRUE(fs::is_directory(kernels.plotDir));

  // A second run beside it gets another, and leaves the first alone.
  Kernels again;
  setupKernels(config, &again);
  EXPECT_EQ(again.plotDir.substr(0, plots.size()), plots);
  EXPECT_NE(again.plotDir, kernels.plotDir);
  EXPECT_TRUE(fs::is_directory(kernels.plotDir));
  if (old) {
    setEnvironmentValue("XDG_DATA_HOME", saved);
  } else {
    unsetEnvironmentValue("XDG_DATA_HOME");
  }
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace quern

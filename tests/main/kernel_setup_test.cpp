#include "main/kernel_setup.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>

#include "kernel/kernels.h"
#include "config/config.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

TEST(KernelSetup, CopiesTheConfigurationAndMakesThePlotDirectory) {
  std::string pattern = (fs::temp_directory_path() / "quern-kernel-setup-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // SDL finds the per-user directory through its own copy of the environment.
  SDL_Environment* env = SDL_GetEnvironment();
  const char* old = SDL_GetEnvironmentVariable(env, "XDG_DATA_HOME");
  std::string saved = old ? old : "";
  SDL_SetEnvironmentVariable(env, "XDG_DATA_HOME", pattern.c_str(), true);

  Config config;
  config.r_path = "/opt/R/bin/Rscript";
  config.python_path = "python3.12";
  config.julia_path = "julia-1.10";
  config.kernel_timeout = 1234;
  config.plot_width = 300;
  config.plot_height = 200;
  Kernels kernels;
  setupKernels(config, &kernels);

  const char* base = SDL_GetBasePath();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(kernels.kernelDir, std::string(base) + "kernels");
  EXPECT_EQ(kernels.rPath, "/opt/R/bin/Rscript");
  EXPECT_EQ(kernels.pythonPath, "python3.12");
  EXPECT_EQ(kernels.juliaPath, "julia-1.10");
  EXPECT_EQ(kernels.timeoutMs, 1234);
  EXPECT_EQ(kernels.plotWidth, 300);
  EXPECT_EQ(kernels.plotHeight, 200);
  EXPECT_FALSE(kernels.plotLight);
  EXPECT_EQ(kernels.plotDir, pattern + "/velmarsh/quern-sheets/plots");
  EXPECT_TRUE(fs::is_directory(kernels.plotDir));

  // A second run finds the directory already there.
  Kernels again;
  setupKernels(config, &again);
  EXPECT_EQ(again.plotDir, kernels.plotDir);
  if (old) {
    SDL_SetEnvironmentVariable(env, "XDG_DATA_HOME", saved.c_str(), true);
  } else {
    SDL_UnsetEnvironmentVariable(env, "XDG_DATA_HOME");
  }
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace quern

// quern-sheets: decides once between the window and a headless run, and runs
// the headless stages in their fixed order.
#include <exception>
#include <new>
#include <string>

#include "app/app.h"
#include "kernel/kernels.h"
#include "main/check_mode.h"
#include "main/csv_mode.h"
#include "main/eval_mode.h"
#include "main/functions_mode.h"
#include "main/kernel_setup.h"
#include "main/load_file.h"
#include "main/options.h"
#include "main/pdf_mode.h"
#include "main/repl.h"
#include "main/setup.h"
#include "main/translate.h"
#include "main/xlsx_mode.h"
#include "platform/system.h"
#include "config/config.h"
#include "sheet/sheet.h"

using namespace quern;

namespace {

ExitCode runHeadless(const Options& options) {
  if (options.functions) return runFunctionListing();  // before any platform start
  if (!startPlatform()) return ExitCode::PlatformFailed;

  if (options.toExcel || options.fromExcel) {  // no configuration, no file
    ExitCode c = runTranslation(options);
    stopPlatform();
    return c;
  }

  Config config;
  loadUserConfig(&config);
  Kernels kernels;  // outlives the sheet, which points at it
  setupKernels(config, &kernels);
  Sheet sheet;
  applySheetSettings(config, &kernels, &sheet);
  sheet.runKernels = !options.noKernels;  // a command typed by the user runs kernels unless told not to

  if (options.replLang) {
    ExitCode c = runRepl(*options.replLang, &kernels, sheet.decimals);
    kernels.stopAll();
    stopPlatform();
    return c;
  }

  if (!options.file.empty() && loadNamedFile(options.file, &kernels, &sheet) != ExitCode::Ok) {
    kernels.stopAll();
    stopPlatform();
    return ExitCode::LoadFailed;
  }

  ExitCode code = ExitCode::Ok;
  if (options.eval) {
    ExitCode c = runEval(*options.eval, sheet);
    if (c != ExitCode::Ok) code = c;
  }
  if (options.csvPath) {
    ExitCode c = runCsv(sheet, *options.csvPath, options.formulas);
    if (c != ExitCode::Ok) code = c;
  }
  if (options.xlsxPath) {
    ExitCode c = runXlsx(sheet, *options.xlsxPath);
    if (c != ExitCode::Ok) code = c;
  }
  if (options.pdfPath) {
    ExitCode c = runPdf(&sheet, &kernels, config, *options.pdfPath);
    if (c != ExitCode::Ok) code = c;
  }
  if (options.check) {
    ExitCode c = runCheck(sheet);
    if (c != ExitCode::Ok) code = c;
  }

  kernels.stopAll();
  stopPlatform();
  return code;
}

int run(int argc, char** argv) {
  switch (decideMode(argc, argv)) {
    case RunMode::Help:
      logLine(helpText());
      return int(ExitCode::Ok);
    case RunMode::Windowed: {
      App app;
      return app.run(argc, argv);
    }
    case RunMode::Headless:
      break;
  }
  return int(runHeadless(scanArguments(argc, argv)));
}

}  // namespace

// Nothing is meant to throw; should anything still do (memory running out
// where no refusal catches it), the run ends with a message, not an abort.
int main(int argc, char** argv) {
  std::string why;
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "an unexpected failure";
  }
  logLine("quern-sheets stopped: " + why);
  return int(ExitCode::Stopped);
}

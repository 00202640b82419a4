// quern-sheets: decides once between the window and a headless run, and runs
// the headless stages in their fixed order.
#include <SDL3/SDL.h>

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
#include "config/config.h"
#include "sheet/sheet.h"

using namespace quern;

namespace {

// Headless output is the log itself, so messages go out without a level tag.
void plainLog() {
  SDL_SetLogPriorityPrefix(SDL_LOG_PRIORITY_INFO, "");
}

int runHeadless(const Options& options) {
  if (options.functions) return runFunctionListing();  // before any platform start
  if (!SDL_Init(0)) return 3;

  if (options.toExcel || options.fromExcel) {  // no configuration, no file
    int c = runTranslation(options);
    SDL_Quit();
    return c;
  }

  Config config;
  loadUserConfig(&config);
  Kernels kernels;  // outlives the sheet, which points at it
  setupKernels(config, &kernels);
  Sheet sheet;
  applySheetSettings(config, &kernels, &sheet);

  if (options.replLang) {
    int c = runRepl(*options.replLang, &kernels, sheet.decimals);
    kernels.stopAll();
    SDL_Quit();
    return c;
  }

  if (!options.file.empty() && loadNamedFile(options.file, &kernels, &sheet) != 0) {
    kernels.stopAll();
    SDL_Quit();
    return 4;
  }

  int code = 0;
  if (options.eval) {
    int c = runEval(*options.eval, sheet);
    if (c != 0) code = c;
  }
  if (options.csvPath) {
    int c = runCsv(sheet, *options.csvPath, options.formulas);
    if (c != 0) code = c;
  }
  if (options.xlsxPath) {
    int c = runXlsx(sheet, *options.xlsxPath);
    if (c != 0) code = c;
  }
  if (options.pdfPath) {
    int c = runPdf(&sheet, &kernels, config, *options.pdfPath);
    if (c != 0) code = c;
  }
  if (options.check) {
    int c = runCheck(sheet);
    if (c != 0) code = c;
  }

  kernels.stopAll();
  SDL_Quit();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  plainLog();
  switch (decideMode(argc, argv)) {
    case RunMode::Help:
      SDL_Log("%s", helpText());
      return 0;
    case RunMode::Windowed: {
      App app;
      return app.run(argc, argv);
    }
    case RunMode::Headless:
      break;
  }
  return runHeadless(scanArguments(argc, argv));
}

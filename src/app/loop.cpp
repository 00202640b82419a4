/*
 * Runs the window's main loop. Each pass first replays events that settleKernels held back, then
 * waits for new events and drains them. It then takes a finished file dialog's result, collects
 * kernel answers, runs keepStep, and draws a frame if something asked for one or frameDue says the
 * screen is stale. waitTimeout decides how long a pass may block: it idles at 250 ms but polls
 * quickly while kernels work or the start-up mark plays. dispatch asks for a redraw on every
 * event, and onMouseMotion takes that back when only the pointer shape changed.
 */
#include <algorithm>
#include <cmath>

#include "app/app.h"

namespace quern {

// A pass can block for at most waitTimeout() milliseconds, so clearing running ends the loop once
// the current pass finishes.
void App::loop() {
  while (running) loopPass(waitTimeout());
}

// A splashEnd of 0 means no start-up mark. Otherwise the mark shows until the clock reaches
// splashEnd.
bool App::splashShowing() const { return splashEnd != 0 && nowMs() < splashEnd; }

// A keep being put together goes on at once, a slice a pass.
// While a kernel works, answers are looked for every few frames' time.
int App::waitTimeout() const {
  // Zero makes waitEvent return at once, so keepStep gets a pass without waiting for input.
  if (keepSlicing) return 0;
  // At 16 ms the splash animation gets roughly 62 passes a second.
  if (splashShowing()) return 16;
  // While kernels are busy, 20 ms lets pumpKernels look for answers often. When idle, 250 ms still
  // lets frameDue catch an expiring note within a quarter second.
  return kernels.busy() ? 20 : 250;
}

void App::loopPass(int waitMs) {
  // Events that came while a wait for the kernels held the loop go first.
  std::vector<Event> held;
  // The swap empties deferred before replaying it. Events deferred by a settleKernels call made
  // during these dispatches land in a fresh list for the next pass.
  held.swap(deferred);
  for (const Event& e : held) dispatch(e);
  Event event;
  // If held events were replayed, the pass does not block, so their effects are drawn without
  // waiting out a full timeout.
  bool any = waitEvent(&event, held.empty() ? waitMs : 0);
  if (any) {
    dispatch(event);
    while (pollEvent(&event)) dispatch(event);
  }
  // Dialog results and kernel answers are taken before render, so this pass's frame already shows
  // them.
  takeDialogResult();
  pumpKernels();
  keepStep();
  // redraw is set by dispatch, pumpKernels and takeDialogResult. frameDue covers changes that come
  // with no event.
  if (redraw || frameDue()) render();
}

bool App::frameDue() const {
  if (splashEnd != 0) return true;  // animating, or its last frame clears it
  // working is true only while settleKernels waits, which keeps its indicator drawn.
  if (working) return true;
  if (kernels.busy() && kernelStatusText() != kernelTextShown) return true;  // the seconds moved
  if (statusShown && nowMs() >= statusUntil) return true;  // a note just expired
  return false;
}

void App::dispatch(const Event& event) {
  // Every event asks for a frame. onMouseMotion clears the request again for pure hovering.
  redraw = true;
  switch (event.kind) {
    case Event::Kind::Quit:
      onQuitRequest();
      break;
    case Event::Kind::CloseRequest:
      onCloseRequest();
      break;
    case Event::Kind::DisplayScale:
      onDisplayScale();
      break;
    case Event::Kind::KeyDown:
      onKey(event);
      break;
    case Event::Kind::TextInput:
      onText(event.text);
      break;
    case Event::Kind::MouseMotion:
      onMouseMotion(event);
      break;
    case Event::Kind::MouseDown:
      onMouseDown(event);
      break;
    case Event::Kind::MouseUp:
      onMouseUp(event);
      break;
    case Event::Kind::Wheel:
      onWheel(event);
      break;
    case Event::Kind::Redraw:
    case Event::Kind::None:
      break;
  }
}

void App::onDisplayScale() {
  float s = window.displayScale();
  // The fonts are rebuilt only for scales between 0.5 and 8 that differ from the current one by
  // more than 0.01. For example, a move from 1.0 to 1.005 is ignored, while 1.0 to 2.0 sets scale
  // to 2 * zoom.
  if (s > 0.5f && s < 8 && std::abs(s - displayScale) > 0.01f) {
    displayScale = s;
    scale = displayScale * zoom;
    std::string err;
    initFonts(&err);
  }
}

void App::onMouseMotion(const Event& event) {
  // mouseScale converts window coordinates into output pixels, which is the space the layout
  // functions use.
  float x = event.x * mouseScale, y = event.y * mouseScale;
  // While a menu is open, sliding onto another title switches menus and any other motion only
  // updates the hovered item.
  if (openMenu >= 0) {
    int title = menuTitleAtPoint(x, y);
    if (title >= 0 && title != openMenu) {
      openMenu = title;
      hoverItem = -1;
    } else {
      hoverItem = menuItemAtPoint(x, y);
    }
    return;
  }
  if (drag == kDragColumns || drag == kDragRows) {
    bool cols = drag == kDragColumns;
    // The new size is in sheet units. For example, a start width of 80 with the pointer moved 40
    // px right at scale 2 gives 100, applied to every index from dragFirst to dragLast.
    float size = dragStartSize + ((cols ? x : y) - dragStart) / scale;
    for (int32_t i = dragFirst; i <= dragLast; ++i) putSize(cols, i, size);
    sheet.reflowPlots();
    return;
  }
  if (drag == kDragSelect) {
    // Dragging over the headers or the bar does not move the selection.
    if (x > rowHeaderWidth && y > gridTop()) moveTo(Ref{rowAtScreenY(y), colAtScreenX(x)}, true);
    return;
  }
  if (colEdgeAt(x, y) >= 0)
    window.setCursor(CursorShape::ColResize);
  else if (rowEdgeAt(x, y) >= 0)
    window.setCursor(CursorShape::RowResize);
  else
    window.setCursor(CursorShape::Arrow);
  redraw = false;  // only the pointer's shape changed
}

void App::onMouseUp(const Event&) {
  // This closes the step that onEdge opened with beginStep when the resize drag started.
  if (drag == kDragColumns || drag == kDragRows) endStep();
  drag = kDragNone;
}

void App::onWheel(const Event& event) {
  if (event.ctrl) {
    // Each notch zooms by a factor of 1.1.
    if (event.y > 0) setZoom(zoom * 1.1f);
    else if (event.y < 0) setZoom(zoom / 1.1f);
    return;
  }
  // A notch scrolls three rows' worth of pixels. Shift turns vertical wheel motion sideways, and
  // horizontal wheel motion always scrolls sideways.
  float step = 3 * rowPx;
  if (event.shift)
    scrollX -= event.y * step;
  else
    scrollY -= event.y * step;
  scrollX -= event.x * step;
  clampScroll();
}

void App::pumpKernels() {
  // Nothing is polled when no call is running, so idle passes skip the kernels entirely.
  if (!kernels.busy()) return;
  std::vector<uint64_t> done = kernels.poll();
  if (done.empty()) return;
  KernelResult answer;
  // The console's answer is claimed by its request id before the sheet takes the rest of the
  // finished calls.
  if (consoleRequest != 0 && kernels.takeAnswer(consoleRequest, &answer)) consoleAnswer(answer);
  sheet.takeAnswers(done);
  // Stored answers are dropped only once no call is still running.
  if (!kernels.busy()) kernels.forgetAnswers();
  redraw = true;
}

void App::stopKernelCalls() {
  // stopRequests reports how many calls it stopped, and zero means there was nothing to stop.
  int stopped = kernels.stopRequests();
  if (stopped == 0) {
    note("no kernel call is running");
    return;
  }
  note("stopping " + std::to_string(stopped) + (stopped == 1 ? " kernel call" : " kernel calls"));
  pumpKernels();  // the calls that never went out end at once
}

void App::settleKernels() {
  if (!kernels.busy()) return;
  working = true;  // the indicator shows while this waits
  // One frame is drawn before the blocking wait, because nothing renders inside it.
  render();
  bool stopped = false;
  // takeAnswers may start new calls, which keeps busy() true and the wait going until those calls
  // finish too.
  while (kernels.busy()) {
    std::vector<uint64_t> done = kernels.poll();
    KernelResult answer;
    if (consoleRequest != 0 && kernels.takeAnswer(consoleRequest, &answer)) consoleAnswer(answer);
    sheet.takeAnswers(done);  // may ask again, for formulas reading the answers
    // Esc stops the wait; every other event waits its turn.
    Event event;
    while (pollEvent(&event)) {
      // Only the first Esc stops the calls. Any later Esc is deferred like every other event.
      if (event.kind == Event::Kind::KeyDown && event.key == Key::Escape && !stopped) {
        kernels.stopRequests();
        stopped = true;
      } else {
        deferred.push_back(std::move(event));
      }
    }
    // The loop sleeps only when a poll found nothing, so a burst of answers is drained without
    // pauses.
    if (done.empty()) sleepMs(2);
  }
  kernels.forgetAnswers();
  working = false;
  redraw = true;
}

void App::takeDialogResult() {
  std::string path;
  int kind = kDialogOpen;
  {
    // dialogPending, dialogPath and dialogKind are read and cleared together under dialogMutex.
    // actOnDialog runs only after the lock is released.
    MutexLock lock(dialogMutex);
    if (!dialogPending) return;
    path = dialogPath;
    kind = dialogKind;
    dialogPending = false;
  }
  redraw = true;
  actOnDialog(kind, path);
}

}  // namespace quern

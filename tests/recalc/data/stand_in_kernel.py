#!/usr/bin/env python3
# A stand-in kernel for tests: speaks the kernel line protocol, and misbehaves
# on request. Configured as an interpreter, it is started as
#   stand_in_kernel.py <interpreter flag> <shim path>
# and ignores both. QUERN_STAND_IN_GREETING chooses how it greets:
#   ok (default), silent, junk, fail, exit. An eval's code chooses the answer:
#   echo:TEXT   TEXT as a text cell, with the bindings' shapes in "out"
#   count       how many eval requests this process has seen
#   pid         this process's id
#   sleep       never answers (until stopped)
#   crash       writes to standard error and exits
#   junk        a line that is not JSON
#   huge        17 MiB of bytes with no line end
#   deep        an answer nested 100 levels deep
#   bare        a JSON array instead of an object
#   rows        cells that are not rows
#   nocells     ok without cells
#   fail        ok false with an error
#   deaf        stops reading its input, and ignores the farewell and SIGTERM
#   wide        a 3 by 2 block with names and an error cell
#   chatter     writes 1 MiB to standard error, then answers
import json
import os
import signal
import sys
import time

out = sys.stdout


def send(text):
    out.write(text + "\n")
    out.flush()


def greet(req):
    mode = os.environ.get("QUERN_STAND_IN_GREETING", "ok")
    if mode == "silent":
        time.sleep(3600)
    elif mode == "junk":
        send("hello there")
    elif mode == "fail":
        send(json.dumps({"ok": False, "error": "no greeting today"}))
    elif mode == "exit":
        sys.stderr.write("stand-in:\n  refusing   to start\n")
        sys.stderr.flush()
        sys.exit(3)
    else:
        send(json.dumps({"id": req.get("id"), "ok": True, "banner": "Stand-in 1.0"}))


evals = 0


def answer(req):
    global evals
    evals += 1
    code = req.get("code", "")
    if code.startswith("echo:"):
        shapes = " ".join("%s:%dx%d%s" % (b["name"], b["rows"], b["cols"], "h" if b["header"] else "")
                          for b in req.get("bind", []))
        return json.dumps({"ok": True, "cells": [[code[5:]]], "out": shapes})
    if code == "count":
        return json.dumps({"ok": True, "cells": [[evals]]})
    if code == "pid":
        return json.dumps({"ok": True, "cells": [[os.getpid()]]})
    if code == "sleep":
        time.sleep(3600)
    if code == "crash":
        sys.stderr.write("stand-in crashed\n\twith   a message\n")
        sys.stderr.flush()
        os._exit(7)
    if code == "junk":
        return "this is not json"
    if code == "huge":
        chunk = "x" * (1 << 20)
        for _ in range(17):
            out.write(chunk)
        out.flush()
        time.sleep(3600)
    if code == "deep":
        return "{\"ok\":true,\"cells\":" + "[" * 100 + "]" * 100 + "}"
    if code == "bare":
        return "[1]"
    if code == "rows":
        return json.dumps({"ok": True, "cells": [1, 2]})
    if code == "nocells":
        return json.dumps({"ok": True})
    if code == "fail":
        return json.dumps({"ok": False, "error": "it went wrong"})
    if code == "deaf":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        send(json.dumps({"ok": True, "cells": [[os.getpid()]]}))
        time.sleep(3600)
    if code == "chatter":
        for _ in range(1024):
            sys.stderr.write("e" * 1023 + "\n")
        sys.stderr.flush()
        return json.dumps({"ok": True, "cells": [["chatted"]]})
    if code == "wide":
        return json.dumps({"ok": True, "cells": [[1, "a"], [True, None], [{"e": "#N/A"}, 2.5]],
                           "names": ["n", "s"]})
    return json.dumps({"ok": False, "error": "unknown code " + code})


for line in sys.stdin:
    req = json.loads(line)
    op = req.get("op")
    if op == "bye":
        break
    if op == "hello":
        greet(req)
    else:
        send(answer(req))

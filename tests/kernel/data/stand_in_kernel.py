#!/usr/bin/env python3
# A stand-in kernel for tests: speaks the kernel line protocol, and misbehaves
# on request. Configured as an interpreter, it is started as
#   stand_in_kernel.py <interpreter flag> <shim path>
# and ignores both. QUERN_STAND_IN_GREETING chooses how it greets:
#   ok (default), silent, junk (a stray line, then it exits), fail, exit.
# Answers carry the request's id. An eval's code chooses the answer:
#   echo:TEXT   TEXT as a text cell, with the bindings' shapes in "out"
#   count       how many eval requests this process has seen
#   pid         this process's id
#   sleep       never answers (until stopped)
#   crash       writes to standard error and exits
#   junk        a line that is not JSON, then the answer "after junk"
#   deep        a line nested 100 levels deep, then the answer "after deep"
#   bare        a JSON array, then the answer "after bare"
#   impostor    answers without an id and with the previous id, then the
#               answer "real"
#   child       a child process prints an answer-like line to the shared
#               standard output, then the answer "after child"
#   strays      only answers without the request's id (waits for the time-out)
#   spawn       starts "sleep 303" in the background and answers its pid
#   huge        17 MiB of bytes with no line end
#   rows        cells that are not rows
#   nocells     ok without cells
#   fail        ok false with an error
#   deaf        stops reading its input, and ignores the farewell and SIGTERM
#   wide        a 3 by 2 block with names and an error cell
#   chatter     writes 1 MiB to standard error, then answers
#   nap:SECS    sleeps SECS seconds, then answers "napped SECS"
#   stubborn    ignores interrupts and never answers (until stopped)
# An interrupt (SIGINT) during an eval fails it with "interrupted"; the
# stand-in lives on.
import json
import os
import signal
import subprocess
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
        sys.exit(0)
    elif mode == "fail":
        send(json.dumps({"id": req.get("id"), "ok": False, "error": "no greeting today"}))
    elif mode == "exit":
        sys.stderr.write("stand-in:\n  refusing   to start\n")
        sys.stderr.flush()
        sys.exit(3)
    else:
        send(json.dumps({"id": req.get("id"), "ok": True, "banner": "Stand-in 1.0"}))


evals = 0


def reply(req, obj):
    obj["id"] = req.get("id")
    return json.dumps(obj)


def answer(req):
    global evals
    evals += 1
    code = req.get("code", "")
    rid = req.get("id")
    if code in ("junk", "deep", "bare"):
        stray = {"junk": "this is not json", "deep": "{\"ok\":true,\"cells\":" + "[" * 100 + "]" * 100 + "}",
                 "bare": "[1]"}[code]
        send(stray)
        return reply(req, {"ok": True, "cells": [["after " + code]]})
    if code == "impostor":
        send(json.dumps({"ok": True, "cells": [[666]]}))
        send(json.dumps({"id": rid - 1, "ok": True, "cells": [[665]]}))
        send(json.dumps({"id": str(rid), "ok": True, "cells": [[664]]}))
        return reply(req, {"ok": True, "cells": [["real"]]})
    if code == "child":
        out.flush()
        subprocess.run(["sh", "-c", "echo '{\"ok\":true,\"cells\":[[1]]}'"], stdout=out)
        return reply(req, {"ok": True, "cells": [["after child"]]})
    if code == "strays":
        send(json.dumps({"ok": True, "cells": [[1]]}))
        time.sleep(3600)
    if code == "spawn":
        child = subprocess.Popen(["sleep", "303"])
        return reply(req, {"ok": True, "cells": [[os.getpid(), child.pid]]})
    if code.startswith("echo:"):
        shapes = " ".join("%s:%dx%d%s" % (b["name"], b["rows"], b["cols"], "h" if b["header"] else "")
                          for b in req.get("bind", []))
        return reply(req, {"ok": True, "cells": [[code[5:]]], "out": shapes})
    if code == "count":
        return reply(req, {"ok": True, "cells": [[evals]]})
    if code == "pid":
        return reply(req, {"ok": True, "cells": [[os.getpid()]]})
    if code == "sleep":
        time.sleep(3600)
    if code == "crash":
        sys.stderr.write("stand-in crashed\n\twith   a message\n")
        sys.stderr.flush()
        os._exit(7)
    if code == "huge":
        chunk = "x" * (1 << 20)
        for _ in range(17):
            out.write(chunk)
        out.flush()
        time.sleep(3600)
    if code == "rows":
        return reply(req, {"ok": True, "cells": [1, 2]})
    if code == "nocells":
        return reply(req, {"ok": True})
    if code == "fail":
        return reply(req, {"ok": False, "error": "it went wrong"})
    if code == "deaf":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        send(reply(req, {"ok": True, "cells": [[os.getpid()]]}))
        time.sleep(3600)
    if code.startswith("nap:"):
        time.sleep(float(code[4:]))
        return reply(req, {"ok": True, "cells": [["napped " + code[4:]]]})
    if code == "stubborn":
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        time.sleep(3600)
    if code == "chatter":
        for _ in range(1024):
            sys.stderr.write("e" * 1023 + "\n")
        sys.stderr.flush()
        return reply(req, {"ok": True, "cells": [["chatted"]]})
    if code == "wide":
        return reply(req, {"ok": True, "cells": [[1, "a"], [True, None], [{"e": "#N/A"}, 2.5]],
                           "names": ["n", "s"]})
    return reply(req, {"ok": False, "error": "unknown code " + code})


evaluating = False


def on_interrupt(signum, frame):
    if evaluating:
        raise KeyboardInterrupt()


signal.signal(signal.SIGINT, on_interrupt)
for line in sys.stdin:
    req = json.loads(line)
    op = req.get("op")
    if op == "bye":
        break
    if op == "hello":
        greet(req)
    else:
        evaluating = True
        try:
            text = answer(req)
        except KeyboardInterrupt:
            text = reply(req, {"ok": False, "error": "interrupted"})
        evaluating = False
        send(text)

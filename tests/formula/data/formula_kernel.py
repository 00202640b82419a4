#!/usr/bin/env python3
# A stand-in kernel for the kernel-call tests: speaks the kernel line protocol
# and answers by the code it is sent. Configured as an interpreter, it is
# started as  formula_kernel.py <interpreter flag> <shim path>  and ignores both.
#   bindings     one text cell describing every binding: name:RxC, "h" for a
#                header, then the cells in JSON (for example x:2x1[[1],[2]])
#   shapes       the same without the cells (x:2x1)
#   block:RxC    an R by C block numbered 1, 2, ... row by row, names c1, c2, ...
#   empty        "cells": [] (a 1 by 1 empty block)
#   norows       an empty row, which decodes as a 1 by 1 empty block too
#   plot         names the request's plot file (it writes no image)
#   say:TEXT     the number 1, with TEXT as printed output
#   fail         ok false with the error "it went wrong"
#   failsay      ok false with the error "no" and printed output "partial"
#   count        how many eval requests this process has answered
#   anything else: the code itself as a text cell
import json
import sys

evals = 0


def describe(bind, with_cells):
    parts = []
    for b in bind:
        cells = json.dumps(b["cells"], separators=(",", ":")) if with_cells else ""
        parts.append("%s:%dx%d%s%s" % (b["name"], b["rows"], b["cols"], "h" if b["header"] else "", cells))
    return " ".join(parts)


def answer(req):
    global evals
    evals += 1
    code = req.get("code", "")
    if code in ("bindings", "shapes"):
        return {"ok": True, "cells": [[describe(req.get("bind", []), code == "bindings")]]}
    if code.startswith("block:"):
        rows, cols = (int(n) for n in code[6:].split("x"))
        cells = [[r * cols + c + 1 for c in range(cols)] for r in range(rows)]
        return {"ok": True, "cells": cells, "names": ["c%d" % (c + 1) for c in range(cols)]}
    if code == "empty":
        return {"ok": True, "cells": []}
    if code == "norows":
        return {"ok": True, "cells": [[]]}
    if code == "plot":
        if "plot" not in req:
            return {"ok": True, "cells": [["no plot path"]]}
        return {"ok": True, "plot": req["plot"], "plotw": req["plotw"], "ploth": req["ploth"],
                "cells": [[None]]}
    if code.startswith("say:"):
        return {"ok": True, "cells": [[1]], "out": code[4:]}
    if code == "fail":
        return {"ok": False, "error": "it went wrong"}
    if code == "failsay":
        return {"ok": False, "error": "no", "out": "partial"}
    if code == "count":
        return {"ok": True, "cells": [[evals]]}
    return {"ok": True, "cells": [[code]]}


for line in sys.stdin:
    req = json.loads(line)
    op = req.get("op")
    if op == "bye":
        break
    if op == "hello":
        reply = {"id": 0, "ok": True, "banner": "formula stand-in"}
    else:
        reply = answer(req)
        reply["id"] = req.get("id")  # an answer names the request it answers
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()

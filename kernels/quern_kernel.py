# quern sheets: the Python kernel. Reads one JSON request per line on standard
# input and answers each with exactly one JSON line on standard output.
# Blocks of cells are bound as NumPy arrays (data-frame blocks as pandas
# DataFrames); printed output is captured and returned as "out". NumPy,
# pandas and matplotlib are optional: plain code runs without them, and code
# that needs a missing one is told which.
import ast
import datetime
import io
import json
import math
import os
import re
import sys
import traceback

os.environ.setdefault("MPLBACKEND", "Agg")

# The protocol owns the real standard output; anything else written to file
# descriptor 1 (native libraries, child processes) goes to standard error.
_proto = os.fdopen(os.dup(1), "w", encoding="utf-8", newline="\n")
os.dup2(2, 1)
sys.stdout = io.TextIOWrapper(os.fdopen(os.dup(2), "wb"), encoding="utf-8", line_buffering=True)

DARK = {"bg": "#1d1a17", "ink": "#cfc6b6"}
LIGHT = {"bg": "#f5efe2", "ink": "#2b251f"}


class Missing:
    """Stands in for a module this Python cannot import."""

    def __init__(self, name, reason):
        self._name = name
        self._reason = reason

    def __getattr__(self, attr):
        raise ModuleNotFoundError(
            "the %s module is not available to this Python (%s)" % (self._name, self._reason))

    def __call__(self, *args, **kwargs):
        self.__getattr__("__call__")


def optional(name):
    try:
        return __import__(name), None
    except Exception as e:  # an ImportError, or a broken installation
        return None, "%s: %s" % (type(e).__name__, e)


np, np_reason = optional("numpy")
pd, pd_reason = (None, np_reason) if np is None else optional("pandas")


class LazyPyplot:
    """matplotlib.pyplot, imported on first use since it is slow to load."""

    def __getattr__(self, attr):
        try:
            import matplotlib.pyplot as real
        except Exception as e:
            raise ModuleNotFoundError(
                "the matplotlib module is not available to this Python (%s: %s)"
                % (type(e).__name__, e))
        env["plt"] = real
        return getattr(real, attr)


env = {"__name__": "__main__", "__builtins__": __builtins__, "math": math}
env["np"] = np if np is not None else Missing("numpy", np_reason)
env["pd"] = pd if pd is not None else Missing("pandas", pd_reason)
env["plt"] = LazyPyplot()


# Lone surrogates (bytes that were not UTF-8, decoded with
# "surrogateescape", as file names and some libraries give them) cannot be
# written as UTF-8: each goes out as U+FFFD.
_SURROGATE = re.compile("[\ud800-\udfff]")


def send(obj):
    text = json.dumps(obj, ensure_ascii=False, allow_nan=False)
    _proto.write(_SURROGATE.sub("\ufffd", text) + "\n")
    _proto.flush()


# ---- cells to Python values ------------------------------------------------

# Dates count days from 1899-12-30, as workbooks do.
EPOCH = datetime.datetime(1899, 12, 30)
MS_PER_DAY = 86400000


class DateCell:
    """A date cell as it arrives: its serial, and whether it has a time."""

    __slots__ = ("serial", "timed")

    def __init__(self, serial, timed):
        self.serial = serial
        self.timed = timed

    def as_datetime(self):
        moment = EPOCH + datetime.timedelta(milliseconds=round(self.serial * MS_PER_DAY))
        if pd is not None:
            return pd.Timestamp(moment)
        return moment


def cell_value(c):
    if isinstance(c, dict):
        serial = c.get("date", c.get("datetime"))
        if isinstance(serial, (int, float)) and not isinstance(serial, bool) and math.isfinite(serial):
            return DateCell(float(serial), "datetime" in c)
        return None  # an error cell arrives as missing
    return c


def date_column(values):
    """datetime64[ns] values for a column of dates and empties, else None."""
    if np is None or not any(isinstance(v, DateCell) for v in values):
        return None
    if not all(v is None or isinstance(v, DateCell) for v in values):
        return None
    epoch = np.datetime64("1899-12-30", "ns")
    return np.array([np.datetime64("NaT", "ns") if v is None
                     else epoch + np.timedelta64(round(v.serial * MS_PER_DAY), "ms")
                     for v in values], dtype="datetime64[ns]")


def column_values(values):
    """A column as NumPy wants it: float when every cell is a number or empty.
    Dates among other cells are their serial numbers."""
    values = [v.serial if isinstance(v, DateCell) else v for v in values]
    if all(v is None or (isinstance(v, (int, float)) and not isinstance(v, bool)) for v in values):
        return [math.nan if v is None else float(v) for v in values], True
    return values, False


def bind_block(b):
    rows, cols = int(b.get("rows", 0)), int(b.get("cols", 0))
    grid = [[cell_value(c) for c in row] for row in b.get("cells", [])]
    grid = [row + [None] * (cols - len(row)) for row in grid][:rows]
    if b.get("header"):
        return bind_frame(grid)
    flat = [v for row in grid for v in row]
    if rows * cols == 1:
        return flat[0].as_datetime() if isinstance(flat[0], DateCell) else flat[0]
    if np is None:
        if rows == 1 or cols == 1:
            return [v.as_datetime() if isinstance(v, DateCell) else v for v in flat]
        return [[v.serial if isinstance(v, DateCell) else v for v in row] for row in grid]
    dates = date_column(flat) if rows == 1 or cols == 1 else None
    if dates is not None:
        return dates
    values, numeric = column_values(flat)
    arr = np.array(values, dtype=float if numeric else object)
    if rows == 1 or cols == 1:
        return arr
    return arr.reshape(rows, cols)


def bind_frame(grid):
    if pd is None:
        raise ModuleNotFoundError(
            "a data-frame block needs the pandas module, which is not available to this Python (%s)"
            % pd_reason)
    if not grid:
        return pd.DataFrame()
    names = [("" if v is None else str(v)) for v in grid[0]]
    body = grid[1:]
    data = {}
    for j, name in enumerate(names):
        column = [row[j] for row in body]
        key = name or "V%d" % (j + 1)
        while key in data:
            key += "_"
        dates = date_column(column)
        if dates is not None:
            data[key] = pd.Series(dates)
            continue
        values, numeric = column_values(column)
        data[key] = pd.Series(values, dtype=float if numeric else object)
    return pd.DataFrame(data)


# ---- Python values to cells ------------------------------------------------

def date_cell(v):
    """A date or date-time as the sheet's date cell; an aware one in UTC."""
    if isinstance(v, datetime.datetime):
        if v.tzinfo is not None:
            v = v.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        serial = (v - EPOCH) / datetime.timedelta(days=1)
        midnight = v.hour == v.minute == v.second == v.microsecond == 0
        if pd is not None and isinstance(v, pd.Timestamp):
            midnight = midnight and v.nanosecond == 0
        return {"date" if midnight else "datetime": serial}
    return {"date": (v - EPOCH.date()).days}


def to_cell(v):
    if v is None:
        return None
    if np is not None and isinstance(v, np.datetime64):
        if np.isnat(v):
            return {"e": "#N/A"}
        v = v.astype("datetime64[us]").item()  # a datetime (a date for whole days)
    if np is not None and isinstance(v, np.generic):
        v = v.item()
    if pd is not None and (v is pd.NA or v is pd.NaT):
        return {"e": "#N/A"}
    if isinstance(v, (datetime.datetime, datetime.date)):
        return date_cell(v)
    if isinstance(v, bool):
        return v
    if isinstance(v, int):
        return v if abs(v) < 2 ** 53 else float(v)
    if isinstance(v, float):
        if math.isnan(v):
            return {"e": "#N/A"}
        if math.isinf(v):
            return {"e": "#NUM!"}
        return v
    if isinstance(v, complex):
        return str(v)
    if isinstance(v, str):
        return v
    if isinstance(v, bytes):
        return v.decode("utf-8", "replace")
    return str(v)


def cells_of(value):
    """(rows of cells, column names) for a result value."""
    if pd is not None and isinstance(value, pd.DataFrame):
        names = [str(c) for c in value.columns]
        labelled = not isinstance(value.index, pd.RangeIndex)
        if labelled:  # row labels such as describe()'s are worth a column
            names.insert(0, "" if value.index.name is None else str(value.index.name))
        rows = [[to_cell(v) for v in row] for row in value.itertuples(index=labelled, name=None)]
        return rows, names
    if pd is not None and isinstance(value, pd.Series):
        name = [] if value.name is None else [str(value.name)]
        if isinstance(value.index, pd.RangeIndex):
            return [[to_cell(v)] for v in value.tolist()], name
        names = ["", name[0]] if name else []
        return [[to_cell(k), to_cell(v)] for k, v in value.items()], names
    if np is not None and isinstance(value, np.ndarray):
        if value.dtype.kind == "M":  # datetime64: as datetimes, not counts of nanoseconds
            value = value.astype("datetime64[us]").astype(object)
        if value.ndim == 0:
            return [[to_cell(value.item())]], []
        if value.ndim == 1:
            return [[to_cell(v)] for v in value.tolist()], []
        if value.ndim == 2:
            return [[to_cell(v) for v in row] for row in value.tolist()], []
        return [[str(value)]], []
    if isinstance(value, dict):
        return [[to_cell(k), to_cell(v)] for k, v in value.items()], []
    if isinstance(value, (list, tuple, range, set, frozenset)):
        items = list(value)
        if items and all(isinstance(r, (list, tuple)) for r in items):
            return [[to_cell(v) for v in r] for r in items], []
        return [[to_cell(v)] for v in items], []
    return [[to_cell(value)]], []


# ---- plots -------------------------------------------------------------------

def open_figures():
    plt = sys.modules.get("matplotlib.pyplot")
    return (plt, plt.get_fignums()) if plt is not None else (None, [])


def save_plot(req, before):
    plt, nums = open_figures()
    new = [n for n in nums if n not in before]
    if plt is None or not nums:
        return None
    if not req.get("plot"):
        plt.close("all")
        return None
    if not new and not plt.gcf().get_axes():
        return None
    w, h = int(req.get("plotw", 720)), int(req.get("ploth", 460))
    colours = LIGHT if req.get("plotlight") else DARK
    fig = plt.gcf()
    tint(fig, colours)
    fig.set_size_inches(w / 100.0, h / 100.0)
    fig.savefig(req["plot"], dpi=100, facecolor=colours["bg"])
    plt.close("all")
    return {"plot": req["plot"], "plotw": w, "ploth": h}


def tint(fig, colours):
    ink, bg = colours["ink"], colours["bg"]
    fig.set_facecolor(bg)
    for ax in fig.get_axes():
        ax.set_facecolor(bg)
        ax.tick_params(colors=ink, which="both")
        for spine in ax.spines.values():
            spine.set_color(ink)
        for text in (ax.title, ax.xaxis.label, ax.yaxis.label):
            text.set_color(ink)
        legend = ax.get_legend()
        if legend is not None:
            legend.get_frame().set_facecolor(bg)
            for text in legend.get_texts():
                text.set_color(ink)


# ---- evaluation --------------------------------------------------------------

def run_code(code):
    """Runs code; returns (value, visible). A last expression gives the value."""
    tree = ast.parse(code, "<cell>", "exec")
    last = None
    if tree.body and isinstance(tree.body[-1], ast.Expr):
        last = ast.Expression(tree.body.pop().value)
    if tree.body:
        exec(compile(tree, "<cell>", "exec"), env)
    if last is None:
        return None, False
    value = eval(compile(last, "<cell>", "eval"), env)
    return value, not code.rstrip().endswith(";")


def error_text(e):
    if isinstance(e, SyntaxError):
        return "SyntaxError: %s (line %s)" % (e.msg, e.lineno)
    text = "".join(traceback.format_exception_only(type(e), e)).strip()
    return text.splitlines()[-1] if text else type(e).__name__


def evaluate(req):
    captured = io.StringIO()
    saved_out, saved_err, saved_in = sys.stdout, sys.stderr, sys.stdin
    _, before = open_figures()
    answer = {"id": req.get("id"), "ok": True}
    try:
        sys.stdout = sys.stderr = captured
        sys.stdin = io.StringIO()  # input() must not eat the next request
        for b in req.get("bind", []):
            env[str(b.get("name", "x"))] = bind_block(b)
        value, visible = run_code(str(req.get("code", "")))
        plot = save_plot(req, before)
        if plot:
            answer.update(plot)
            answer["cells"] = [[None]]
        else:
            rows, names = cells_of(value)
            answer["cells"] = rows
            if names:
                answer["names"] = names
        if not visible:
            answer["visible"] = False
    except BaseException as e:  # SystemExit and KeyboardInterrupt included: the kernel lives on
        answer = {"id": req.get("id"), "ok": False, "error": error_text(e)}
        plt = sys.modules.get("matplotlib.pyplot")
        if plt is not None:
            plt.close("all")
    finally:
        sys.stdout, sys.stderr, sys.stdin = saved_out, saved_err, saved_in
    out = captured.getvalue()
    if out:
        answer["out"] = out
    return answer


def banner():
    parts = ["Python %d.%d.%d" % sys.version_info[:3]]
    parts.append("numpy %s" % np.__version__ if np is not None else "no numpy")
    parts.append("pandas %s" % pd.__version__ if pd is not None else "no pandas")
    return ", ".join(parts)


def main():
    for raw in sys.stdin.buffer:
        line = raw.decode("utf-8", "replace").strip()
        if not line:
            continue
        try:
            req = json.loads(line)
        except ValueError as e:
            send({"ok": False, "error": "the kernel could not read the request: %s" % e})
            continue
        op = req.get("op") if isinstance(req, dict) else None
        if op == "bye":
            break
        if op == "hello":
            send({"id": req.get("id"), "ok": True, "banner": banner()})
        elif op == "eval":
            answer = evaluate(req)
            try:
                send(answer)
            except (TypeError, ValueError) as e:
                send({"id": req.get("id"), "ok": False, "error": "the result cannot be sent: %s" % e})
        else:
            send({"id": req.get("id"), "ok": False, "error": "unknown request %r" % (op,)})


if __name__ == "__main__":
    main()

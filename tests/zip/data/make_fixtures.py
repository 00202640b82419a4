#!/usr/bin/env python3
"""Makes the zip fixtures of this folder once, with Info-ZIP's zip and
Python's zipfile, and lists every fixture's members in <fixture>.expected
(name, size, CRC-32 as Python's zipfile reads them). libreoffice.xlsx and
libreoffice.ods were converted from a small CSV by LibreOffice 7.4 and are
only listed here."""
import io, os, random, subprocess, tempfile, zipfile

here = os.path.dirname(os.path.abspath(__file__))


def contents():
    rng = random.Random(7)
    text = "".join("line %d: the quick brown fox, %f\n" % (i, rng.random()) for i in range(1000))
    numbers = "\n".join(",".join(str(rng.randint(-9999, 9999)) for _ in range(8)) for _ in range(800))
    noise = bytes(rng.randrange(256) for _ in range(20000))
    runs = b"a" * 40000 + b"b" * 3 + b"a" * 2000
    return {"docs/readme.txt": text.encode(), "data/numbers.csv": numbers.encode(),
            "data/noise.bin": noise, "runs.txt": runs, "empty.txt": b"",
            "deep/er/still/x.xml": b"<x>\xc3\xa9t\xc3\xa9</x>"}


def info_zip(name, options):
    with tempfile.TemporaryDirectory() as tmp:
        for path, data in contents().items():
            os.makedirs(os.path.dirname(os.path.join(tmp, path)) or tmp, exist_ok=True)
            with open(os.path.join(tmp, path), "wb") as f:
                f.write(data)
        out = os.path.join(here, name)
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["zip", "-q", "-r", "-X"] + options + [out, "."], cwd=tmp, check=True)


def python_zip(name, compression, level=None, stream=False):
    buf = io.BytesIO()
    class Unseekable(io.RawIOBase):
        def writable(self): return True
        def write(self, b): return buf.write(b)
    target = Unseekable() if stream else buf
    with zipfile.ZipFile(target, "w", compression, compresslevel=level) as z:
        z.writestr("folder/", b"")
        for path, data in contents().items():
            z.writestr(path, data)
    with open(os.path.join(here, name), "wb") as f:
        f.write(buf.getvalue())


info_zip("info-zip-9.zip", ["-9"])
info_zip("info-zip-1.zip", ["-1"])
info_zip("info-zip-stored.zip", ["-0"])
python_zip("python-deflated.zip", zipfile.ZIP_DEFLATED, 6)
python_zip("python-stored.zip", zipfile.ZIP_STORED)
python_zip("python-stream.zip", zipfile.ZIP_DEFLATED, 9, stream=True)
subprocess.run(["zip", "-q", "-z", os.path.join(here, "info-zip-1.zip")],
               input=b"a comment after the central directory\n.\n", check=True)

for fixture in sorted(os.listdir(here)):
    if not fixture.endswith((".zip", ".xlsx", ".ods")):
        continue
    with zipfile.ZipFile(os.path.join(here, fixture)) as z, \
            open(os.path.join(here, fixture + ".expected"), "w") as out:
        for info in z.infolist():
            if not info.is_dir():
                out.write("%s\t%d\t%08x\n" % (info.filename, info.file_size, info.CRC))

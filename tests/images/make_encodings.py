#!/usr/bin/env python3
"""Writes one real CT slice in several DICOM encodings of the same CT values.

The values are the slice's CT numbers (stored value x slope + intercept, as pydicom
reads them), raised to at least FLOOR (default -924, so that the unsigned encoding
with intercept -1024 has the smallest stored value 100), or a crop of them when
Y X SIZE are given. Each encoding is written with pydicom as FOLDER/<name>.dcm:

  u-1024   unsigned, intercept -1024
  s-1024   signed,   intercept -1024
  s0       signed,   intercept 0
  s-924    signed,   intercept -924
  s+1000   signed,   intercept +1000

Every file is read back with pydicom; the CT values it gives (pixel_array x slope +
intercept) must equal the values meant, and are written once as FOLDER/values.raw
(signed 16-bit little endian, row by row). FOLDER/minima.txt lists each file with the
smallest stored value that pydicom reads from it.

Usage: make_encodings.py SOURCE FOLDER [Y X SIZE] [--floor N]
Exit code 77 when pydicom or numpy is missing (tests then skip).
"""
import os
import sys

try:
    import numpy as np
    import pydicom
    from pydicom.uid import generate_uid
except ImportError:
    sys.exit(77)

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pipeline"))
from make_phantom_study import write_ct  # noqa: E402  (the phantom study's writer)

ENCODINGS = [("u-1024", 0, -1024), ("s-1024", 1, -1024), ("s0", 1, 0), ("s-924", 1, -924), ("s+1000", 1, 1000)]


def ct_values(path):
    ds = pydicom.dcmread(path)
    slope = float(getattr(ds, "RescaleSlope", 1))
    intercept = float(getattr(ds, "RescaleIntercept", 0))
    return ds.pixel_array.astype(np.float64) * slope + intercept


def main():
    args = sys.argv[1:]
    floor = -924
    if "--floor" in args:
        at = args.index("--floor")
        floor = int(args[at + 1])
        del args[at : at + 2]
    if len(args) not in (2, 5):
        sys.stderr.write(__doc__)
        return 2
    source, folder = args[0], args[1]
    values = np.rint(ct_values(source)).astype(np.int64)
    if len(args) == 5:
        y, x, size = (int(a) for a in args[2:])
        values = values[y : y + size, x : x + size]
    values = np.maximum(values, floor)
    os.makedirs(folder, exist_ok=True)
    study_uid, series_uid = generate_uid(), generate_uid()
    minima = []
    for number, (name, signed, intercept) in enumerate(ENCODINGS, 1):
        stored = values - intercept
        low, high = (-32768, 32767) if signed else (0, 65535)
        if stored.min() < low or stored.max() > high:
            sys.stderr.write("%s cannot hold the values\n" % name)
            return 3
        path = os.path.join(folder, name + ".dcm")
        write_ct(path, stored, number, study_uid, series_uid, signed=signed, bits_stored=16, intercept=intercept)
        if not np.array_equal(ct_values(path), values):
            sys.stderr.write("%s reads back other values\n" % name)
            return 3
        minima.append("%s %d\n" % (name, int(pydicom.dcmread(path).pixel_array.min())))
    values.astype("<i2").tofile(os.path.join(folder, "values.raw"))
    with open(os.path.join(folder, "minima.txt"), "w") as f:
        f.writelines(minima)
    return 0


if __name__ == "__main__":
    sys.exit(main())

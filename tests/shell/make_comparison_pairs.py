#!/usr/bin/env python3
"""Writes pairs of images for the image comparison and what numpy measures on them.

From one signed CT slice (SLICE) it writes into FOLDER:
  reference.dcm  the slice's stored values, signed
  lowered.dcm    the same with its smallest pixel lowered by 100 (so its minimum moves)
  lossy.dcm      a lossy JPEG 2000 copy (opj_compress / opj_decompress), signed; the
                 coding's ringing moves its minimum as well
  ref12.pgx      the slice's samples as the reader leaves them (stored value minus the
                 smallest), 12 bits
  test10.pgx     ref12 / 4, 10 bits
and truth.txt, one line per pair: "name key=value ...", measured on the stored values
(DICOM) or samples (PGX): mse, max, psnr (peak 2^bits - 1 from the reference's own
samples; "none" for equal images), ad, and, on the pair lowered by the smaller of the
two images' smallest stored values, if, cq, chi and f1 (picture quality factor 1).

Usage: make_comparison_pairs.py SLICE FOLDER
Exit code 77 when pydicom, numpy or the OpenJPEG tools are missing (tests then skip).
"""
import copy
import glob
import math
import os
import shutil
import subprocess
import sys

try:
    import numpy as np
    import pydicom
except ImportError:
    sys.exit(77)


def write_signed(template, values, path):
    ds = copy.deepcopy(template)
    ds.PixelRepresentation = 1
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    for tag in ("SmallestImagePixelValue", "LargestImagePixelValue"):
        if tag in ds:
            delattr(ds, tag)
    ds.PixelData = values.astype("<i2").tobytes()
    ds.save_as(path, write_like_original=False)


def write_pgx(path, samples, bits):
    rows, columns = samples.shape
    with open(path, "wb") as f:
        f.write(b"PG ML + %d %d %d\n" % (bits, columns, rows))
        f.write(samples.astype(">u2").tobytes())


def read_pgx(path, shape):
    data = open(path, "rb").read()
    body = data[data.index(b"\n") + 1:]
    return np.frombuffer(body, dtype=">u2").astype(np.int64).reshape(shape)


def lossy_copy(values, folder):
    """A JPEG 2000 copy at 40:1, coded with a margin below the values so that the
    decoder's undershoot is kept rather than clipped."""
    margin = 2048
    lowest = int(values.min())
    raised = values - lowest + margin
    bits = int(raised.max()).bit_length()
    source = os.path.join(folder, "lossy_in.pgx")
    coded = os.path.join(folder, "lossy.j2k")
    decoded = os.path.join(folder, "lossy_out.pgx")
    write_pgx(source, raised, bits)
    for argv in (["opj_compress", "-i", source, "-o", coded, "-r", "40"],
                 ["opj_decompress", "-i", coded, "-o", decoded]):
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The decoder names its output by component.
    found = sorted(glob.glob(os.path.join(folder, "lossy_out*.pgx")))
    out = read_pgx(found[0], values.shape) - margin + lowest
    for p in [source, coded] + found:
        os.remove(p)
    return out


def lowpass_energy(error, distance=4.0):
    rows, columns = error.shape
    u = np.array([r if r < rows // 2 else rows - r for r in range(rows)], dtype=np.float64)
    v = np.array([c if c < columns // 2 else columns - c for c in range(columns)], dtype=np.float64)
    rho = np.sqrt(u[:, None] ** 2 + v[None, :] ** 2)
    k = math.pi / (360.0 * math.atan(1.0 / (2.0 * distance)))
    f = rho * k / 5.56
    filtered = np.fft.ifft2(np.fft.fft2(error) / (f * f + 1.0)).real
    return float((filtered * filtered).sum())


def measure(name, ref, ref_offset, test, test_offset, out):
    """ref and test are stored values; each offset is the smallest value the reader takes
    off that image (0 for images read as they are)."""
    floor = min(ref_offset, test_offset)
    l = ref - floor
    t = test - floor
    e = l - t
    n = e.size
    squares = float((e * e).sum())
    bits = int((ref - ref_offset).max()).bit_length()
    peak = (1 << bits) - 1
    psnr = "none" if squares == 0 else repr(10.0 * math.log10(peak * peak * n / squares))
    fields = {
        "mse": repr(squares / n),
        "max": str(int(np.abs(e).max())),
        "psnr": psnr,
        "ad": repr(float(np.abs(e).sum()) / n),
        "if": repr(1.0 - squares / float((l * l).sum())),
        "cq": repr(float((l * t).sum()) / float(l.sum())),
        "chi": repr(float((e * e / (l + 1.0)).sum()) / n),
        "f1": repr(lowpass_energy(e.astype(np.float64)) / float((l * l).sum())),
    }
    out.write(name + "".join(" %s=%s" % kv for kv in fields.items()) + "\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_comparison_pairs.py SLICE FOLDER")
    if not shutil.which("opj_compress") or not shutil.which("opj_decompress"):
        sys.exit(77)
    slice_path, folder = sys.argv[1], sys.argv[2]
    template = pydicom.dcmread(slice_path)
    values = template.pixel_array.astype(np.int64)
    if template.PixelRepresentation != 1:
        values = values + int(template.RescaleIntercept)  # written signed below

    lowered = values.copy()
    lowered.flat[int(np.argmin(lowered))] -= 100
    lossy = lossy_copy(values, folder)
    write_signed(template, values, os.path.join(folder, "reference.dcm"))
    write_signed(template, lowered, os.path.join(folder, "lowered.dcm"))
    write_signed(template, lossy, os.path.join(folder, "lossy.dcm"))

    samples = values - values.min()
    quarter = samples // 4
    write_pgx(os.path.join(folder, "ref12.pgx"), samples, 12)
    write_pgx(os.path.join(folder, "test10.pgx"), quarter, 10)

    lowest = int(values.min())
    with open(os.path.join(folder, "truth.txt"), "w") as out:
        measure("self", values, lowest, values, lowest, out)
        measure("lowered", values, lowest, lowered, int(lowered.min()), out)
        measure("lossy", values, lowest, lossy, int(lossy.min()), out)
        measure("mixed", samples, 0, quarter, 0, out)


if __name__ == "__main__":
    main()

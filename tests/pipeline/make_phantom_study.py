#!/usr/bin/env python3
"""Writes a synthetic head CT study as a folder of DICOM slices.

Each slice is 512 x 512, unsigned 12-bit samples stored in 16 bits, rescale
intercept -1024 (water at sample 1024): air outside, a skull ring at bone
density, brain at 30..40 CT units inside it and, on the middle slices, a faint
hypodense lesion 3..5 units darker than the brain around it, plus a little noise.

Usage: make_phantom_study.py FOLDER [SLICES]   (default 20 slices)
Exit code 77 when pydicom or numpy is missing (tests then skip).
"""
import os
import sys

try:
    import numpy as np
    import pydicom
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
except ImportError:
    sys.exit(77)

SIZE = 512
WATER = 1024
CT_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.2"


def slice_pixels(index, count, rng):
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float64)
    cx = cy = SIZE / 2.0
    # The head narrows towards the top and bottom slices.
    shrink = 1.0 - 0.35 * abs(index - (count - 1) / 2.0) / max(1.0, (count - 1) / 2.0)
    outer = ((x - cx) / (200 * shrink)) ** 2 + ((y - cy) / (235 * shrink)) ** 2
    inner = ((x - cx) / (184 * shrink)) ** 2 + ((y - cy) / (219 * shrink)) ** 2
    hu = np.full((SIZE, SIZE), -1000.0) + 5.0 * rng.standard_normal((SIZE, SIZE))
    skull = (outer <= 1.0) & (inner > 1.0)
    brain = inner <= 1.0
    hu[skull] = 1400.0 + 30.0 * rng.standard_normal(int(skull.sum()))
    tissue = 35.0 + 5.0 * np.sin(x * 0.02) * np.cos(y * 0.017)
    hu[brain] = tissue[brain] + 1.5 * rng.standard_normal(int(brain.sum()))
    if abs(index - count // 2) <= count // 4:
        lesion = brain & (((x - cx - 50) ** 2 + (y - cy + 40) ** 2) <= 32 ** 2)
        hu[lesion] -= 4.0
    return np.clip(np.rint(hu + WATER), 0, 4095).astype(np.uint16)


def write_ct(path, pixels, number, study_uid, series_uid, signed=False, bits_stored=12, intercept=-1024):
    """One CT slice of 16-bit samples, explicit VR little endian; slice `number` counts from 1."""
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CT_IMAGE_STORAGE
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.SOPClassUID = CT_IMAGE_STORAGE
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID = study_uid
    ds.SeriesInstanceUID = series_uid
    ds.Modality = "CT"
    ds.PatientName = "Phantom^Head"
    ds.PatientID = "PHANTOM"
    ds.StudyDate = "20240101"
    ds.StudyTime = "120000"
    ds.InstanceNumber = number
    ds.ImagePositionPatient = [0.0, 0.0, 5.0 * (number - 1)]
    ds.SliceThickness = 5.0
    ds.Rows, ds.Columns = pixels.shape
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16
    ds.BitsStored = bits_stored
    ds.HighBit = bits_stored - 1
    ds.PixelRepresentation = 1 if signed else 0
    ds.RescaleIntercept = intercept
    ds.RescaleSlope = 1
    ds.WindowCenter = 40
    ds.WindowWidth = 90
    ds.PixelData = pixels.astype("<i2" if signed else "<u2").tobytes()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)


def write_slice(folder, index, count, pixels, study_uid, series_uid):
    write_ct(os.path.join(folder, "slice%02d.dcm" % (index + 1)), pixels, index + 1, study_uid, series_uid)


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(12345)
    study_uid, series_uid = generate_uid(), generate_uid()
    for index in range(count):
        write_slice(folder, index, count, slice_pixels(index, count, rng), study_uid, series_uid)
    return 0


if __name__ == "__main__":
    sys.exit(main())

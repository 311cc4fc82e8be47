#!/usr/bin/python3
"""Writes the seed inputs of the DICOM and image loader fuzz targets.

    /usr/bin/python3 fuzzing/make_image_seeds.py <corpus folder> <data folder>

DICOM seeds are 16 x 16 crops of the first head CT slice (anonymised, private elements
dropped) in several transfer syntaxes, plus small synthetic colour images; the loader's
seeds are the small fixtures of tests/data/images behind the target's kind byte.
"""
import copy
import os
import struct
import sys

import numpy as np
import pydicom
from pydicom.dataset import FileMetaDataset
from pydicom.uid import (ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian, RLELossless,
                         generate_uid)

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "data", "images")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(f"{path}: {len(data)} bytes")


def saved(ds, syntax):
    ds = copy.deepcopy(ds)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian if syntax == RLELossless else syntax
    ds.is_little_endian = syntax != ExplicitVRBigEndian
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    if syntax == RLELossless:
        ds.compress(RLELossless)
    elif syntax == ExplicitVRBigEndian and ds.BitsAllocated == 16:
        ds.PixelData = ds.pixel_array.astype(ds.pixel_array.dtype.newbyteorder(">")).tobytes()
    from io import BytesIO
    out = BytesIO()
    ds.save_as(out, write_like_original=False)
    return out.getvalue()


def ct_crop(data_folder):
    ds = pydicom.dcmread(os.path.join(data_folder, "ct-head", "01.dcm"))
    pixels = ds.pixel_array
    r, c = pixels.shape[0] // 2, pixels.shape[1] // 2
    crop = np.ascontiguousarray(pixels[r - 8:r + 8, c - 8:c + 8])
    ds.remove_private_tags()
    for keyword in ("PatientName", "PatientID", "PatientBirthDate", "InstitutionName", "ReferringPhysicianName"):
        if keyword in ds:
            setattr(ds, keyword, "")
    # Our own identifiers: nothing links the seeds to the study.
    for keyword in ("SOPInstanceUID", "StudyInstanceUID", "SeriesInstanceUID", "FrameOfReferenceUID"):
        if keyword in ds:
            setattr(ds, keyword, generate_uid(entropy_srcs=["kestrova fuzz seed", keyword]))
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.Rows, ds.Columns = crop.shape
    ds.PixelData = crop.tobytes()
    return ds


def synthetic(photometric, samples, bits, frames=1):
    ds = pydicom.Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid(entropy_srcs=[photometric])
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.Modality = "OT"
    ds.PatientName = "Seed"
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = photometric
    ds.Rows, ds.Columns = 8, 8
    ds.BitsAllocated = bits
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = 0
    if samples > 1:
        ds.PlanarConfiguration = 0
    if frames > 1:
        ds.NumberOfFrames = frames
    count = 8 * 8 * samples * frames
    values = (np.arange(count) * 7 % (1 << bits)).astype(np.uint8 if bits == 8 else np.uint16)
    ds.PixelData = values.tobytes()
    if photometric == "PALETTE COLOR":
        for colour, shift in (("Red", 0), ("Green", 3), ("Blue", 5)):
            setattr(ds, f"{colour}PaletteColorLookupTableDescriptor", [256, 0, 16])
            table = ((np.arange(256) * (shift + 1) * 257) % 65536).astype("<u2")
            ds.add_new(getattr(pydicom.tag.Tag(f"{colour}PaletteColorLookupTableData"), "real", None)
                       or pydicom.datadict.tag_for_keyword(f"{colour}PaletteColorLookupTableData"), "OW",
                       table.tobytes())
    return ds


def dicom_seeds(corpus, data_folder):
    folder = os.path.join(corpus, "dicom")
    ct = ct_crop(data_folder)
    for name, syntax in (("ct_explicit_le", ExplicitVRLittleEndian), ("ct_implicit_le", ImplicitVRLittleEndian),
                         ("ct_explicit_be", ExplicitVRBigEndian), ("ct_rle", RLELossless)):
        write(os.path.join(folder, name), saved(ct, syntax))
    for name, ds in (("palette", synthetic("PALETTE COLOR", 1, 8)), ("rgb", synthetic("RGB", 3, 8)),
                     ("mono_frames", synthetic("MONOCHROME1", 1, 16, frames=2))):
        write(os.path.join(folder, name), saved(ds, ExplicitVRLittleEndian))


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def loader_seeds(corpus):
    folder = os.path.join(corpus, "image_files")
    for kind, names in ((0, ("diagonal_21x9_BMP3.bmp", "diagonal_7x5_BMP2.bmp", "diagonal_21x9_rgb.bmp")),
                        (1, ("diagonal_7x5.pgm", "diagonal_21x9.pgm", "diagonal_37x5.pgm")),
                        (2, ("diagonal_7x5_8bit.pgx", "diagonal_9x6_12bit.pgx", "diagonal_37x5_8bit.pgx",
                             "ramp_5x3_4bit.pgx", "signed_5x3_8bit.pgx", "signed_5x3_12bit.pgx",
                             "signed_5x3_16bit.pgx"))):
        for name in names:
            write(os.path.join(folder, name), bytes([kind]) + fixture(name))
    # RAW: answers (width, height: two bytes each, one less than the side; offset; 16-bit flag).
    write(os.path.join(folder, "raw_8bit"), bytes([3, 0, 7, 0, 3, 0, 0]) + bytes(range(0, 256, 8)))
    write(os.path.join(folder, "raw_16bit"), bytes([3, 0, 3, 0, 3, 4, 1]) + b"HEAD" + struct.pack("<16H", *range(
        0, 4096, 256)))
    for order in ("le", "be"):
        write(os.path.join(folder, f"analyze_{order}"),
              bytes([4]) + fixture(f"analyze_int16_{order}.hdr") + fixture(f"analyze_int16_{order}.img"))
    # 8-bit samples in little-endian words, as older files of our own writer hold them.
    write(os.path.join(folder, "pgx_8bit_words"), bytes([2]) + b"PG LM  8 5 2\n" + struct.pack("<10H", *range(
        0, 250, 25)))
    # A first sample whose first byte is '#', in a file holding exactly the samples.
    write(os.path.join(folder, "pgx_first_sample_hash"), bytes([2]) + b"PG ML + 16 3 2\n" + struct.pack(
        ">6H", 0x2345, 0x0a0a, 0xffff, 0, 291, 35))
    pgm16 = b"P5\n4 2\n4095\n" + struct.pack(">8H", 0, 1, 4095, 300, 20, 7, 2048, 9)
    write(os.path.join(folder, "pgm_16bit"), bytes([1]) + pgm16)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    dicom_seeds(sys.argv[1], sys.argv[2])
    loader_seeds(sys.argv[1])

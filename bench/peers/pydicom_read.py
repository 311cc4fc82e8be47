# Median seconds of reading every .dcm file of a folder with pydicom, header and
# pixels: python3 pydicom_read.py FOLDER REPEATS
import glob
import statistics
import sys
import time

try:
    import pydicom
except ImportError:
    sys.exit(77)

files = sorted(glob.glob(sys.argv[1] + "/*.dcm"))
times = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    for f in files:
        pydicom.dcmread(f).pixel_array
    times.append(time.perf_counter() - start)
print(statistics.median(times))

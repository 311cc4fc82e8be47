# Median seconds of a 6-level 2-D bior4.4 decomposition and reconstruction of a
# 512 x 512 image with PyWavelets: python3 pywt_dwt.py REPEATS
import statistics
import sys
import time
import warnings

try:
    import numpy as np
    import pywt
except ImportError:
    sys.exit(77)

warnings.simplefilter("ignore")
image = np.random.default_rng(1).integers(-1024, 3072, (512, 512)).astype(np.float64)
times = []
for _ in range(int(sys.argv[1])):
    start = time.perf_counter()
    pywt.waverec2(pywt.wavedec2(image, "bior4.4", level=6), "bior4.4")
    times.append(time.perf_counter() - start)
print(statistics.median(times))

# Median seconds of OpenCV's CLAHE on a 512 x 512 16-bit image, 4 x 4 regions, one
# thread: python3 opencv_clahe.py REPEATS
import statistics
import sys
import time

try:
    import cv2
    import numpy as np
except ImportError:
    sys.exit(77)

cv2.setNumThreads(1)
image = np.random.default_rng(1).integers(0, 4096, (512, 512)).astype(np.uint16)
clahe = cv2.createCLAHE(clipLimit=2.0, tileGridSize=(4, 4))
times = []
for _ in range(int(sys.argv[1])):
    start = time.perf_counter()
    clahe.apply(image)
    times.append(time.perf_counter() - start)
print(statistics.median(times))

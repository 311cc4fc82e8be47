# Median seconds of OpenCV's CLAHE on a 512 x 512 8-bit image (the pattern the
# Kestrova benchmark uses), 4 x 4 regions, one thread:
# python3 opencv_clahe.py REPEATS
import statistics
import sys
import time

try:
    import cv2
    import numpy as np
except ImportError:
    sys.exit(77)

cv2.setNumThreads(1)
y, x = np.mgrid[0:512, 0:512]
image = ((x * 7 + y * 13 + (x * y) % 31) % 256).astype(np.uint8)
clahe = cv2.createCLAHE(clipLimit=4.0, tileGridSize=(4, 4))
times = []
for _ in range(int(sys.argv[1])):
    start = time.perf_counter()
    clahe.apply(image)
    times.append(time.perf_counter() - start)
print(statistics.median(times))

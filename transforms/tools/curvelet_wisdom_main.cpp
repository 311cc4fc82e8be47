// Measures the FFTW plans of the curvelet transform for the slice sizes and
// settings the workbench meets, and prints them as the wisdom the program carries:
//   curvelet_wisdom > transforms/curvelet_wisdom.inc
// Run it on an idle machine of the kind the program runs on.
#include <cstdio>
#include <string>

#include "transforms/curvelet_engine.h"
#include "transforms/curvelet_transform.h"
#include "transforms/transform_threads.h"

int main() {
  set_transform_thread_limit(1);
  curvelet_measure_new_plans();
  struct Size {
    int n1, n2;
  };
  for (const Size size : {Size{512, 512}, Size{256, 256}})
    for (int allcurvelets : {0, 1}) {
      Real_Matrix image(size.n1, size.n2);
      Curvelet_Coefficients c;
      Real_Matrix back;
      const float threshold = 3.0f;
      curvelet_forward(size.n1, size.n2, 6, 8, allcurvelets, image, c, &threshold);
      curvelet_inverse(size.n1, size.n2, 6, 8, allcurvelets, c, back);
    }
  std::printf("R\"wisdom(%s)wisdom\"\n", curvelet_wisdom().c_str());
  return 0;
}

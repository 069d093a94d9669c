// Radix-2 Fourier transforms without normalisation. Arrays are 0-based; the data stay
// 4-byte, the trigonometric recurrences run in 8-byte reals.
#pragma once

namespace kernels {

// data: nn complex points interleaved (re, im), nn a power of 2;
// data_k := sum_j data_j exp(isign 2 pi i j k / nn).
void four1(float* data, int nn, int isign);
// data holds 2n real values x_j (n a power of 2) and room for 2 more.
// isign 1: data := F(0), F(n), Re F(1), Im F(1), ..., Re F(n-1), Im F(n-1),
// F(n), 0 with F(k) = sum_j x_j exp(2 pi i j k / 2n). Any other isign: the
// inverse of that packing, times n.
void realft(int n, float* data, int isign);
// y holds n values (n a power of 2) and room for 2 more;
// y_k := sum_{j=1}^{n-1} y_j sin(pi j k / n), so y_0 becomes 0 and is not read.
// Applied twice it gives n/2 times the input.
void sinft(int n, float* y);

}  // namespace kernels

# From an initial table rmc.rie.ini.N, run with the scale s, the column length L and the
# background position p (degrees): a background parabola through the medians of the
# first, middle and last tenth of the points, the scale that gives the model the data's
# area above it, and the column length that gives the strongest peak the data's width.
#
#   awk -v s=100 -v L=100 -v p=60 -f estimate.awk rmc.rie.ini.1
#
# prints backgr0, backgr1 and backgr2 of x = 2-theta / p - 1, intensity_scale and
# columnlength for rie.par.
NR > 1 { n++; t[n] = $2; y[n] = $3; m[n] = $4 - $5 }
function median(lo, hi,   i, k, v, j, x) {
  k = 0; for (i = lo; i <= hi; i++) v[++k] = y[i]
  for (i = 2; i <= k; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
  return v[int((k + 1) / 2)]
}
function mid(lo, hi) { return ((t[lo] + t[hi]) / 2) / p - 1 }
# Full width at half maximum of the peak at point top of the curve c.
function fwhm(c, top,   i, j, h) {
  h = c[top] / 2
  for (i = top; i > 1 && c[i] > h; i--) ;
  for (j = top; j < n && c[j] > h; j++) ;
  return (t[j] - (c[j] - h) / (c[j] - c[j - 1]) * (t[j] - t[j - 1])) - \
         (t[i] + (h - c[i]) / (c[i + 1] - c[i]) * (t[i + 1] - t[i]))
}
END {
  w = int(n / 10); c = int((n - w) / 2)
  y1 = median(1, w); y2 = median(c + 1, c + w); y3 = median(n - w + 1, n)
  x1 = mid(1, w); x2 = mid(c + 1, c + w); x3 = mid(n - w + 1, n)
  # The parabola b0 + b1 x + b2 x^2 through the three points.
  b2 = ((y3 - y1) / (x3 - x1) - (y2 - y1) / (x2 - x1)) / (x3 - x2)
  b1 = (y2 - y1) / (x2 - x1) - b2 * (x1 + x2)
  b0 = y1 - b1 * x1 - b2 * x1 * x1
  top = 1
  for (i = 1; i <= n; i++) {
    x = t[i] / p - 1
    d[i] = y[i] - (b0 + b1 * x + b2 * x * x); dsum += d[i]; msum += m[i]
    if (m[i] > m[top]) top = i
  }
  # The data's strongest peak near the model's.
  dt = top; for (i = 1; i <= n; i++) if (t[i] > t[top] - 2 && t[i] < t[top] + 2 && d[i] > d[dt]) dt = i
  printf "backgr0 %.1f backgr1 %.1f backgr2 %.1f intensity_scale %.4g columnlength %.0f\n", b0, b1, b2, \
    s * dsum / msum, L * fwhm(m, top) / fwhm(d, dt)
}

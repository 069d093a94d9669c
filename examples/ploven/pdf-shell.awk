# The first shell of a pair-distribution table rmc.pdf (column 2, the first pair in use)
# read two ways, up to hi (A): the moment of the whole shell, weights r^2 g(r), and the
# Gaussian of its peak, a parabola fitted to ln(r^2 g(r)) over the bins that hold at
# least a fifth of the peak's r^2 g(r). Both variances lose the bin's own share dr^2/12.
#
#   awk -v hi=3.09 -f pdf-shell.awk rmc.pdf
$1 <= hi { n++; r[n] = $1; w[n] = $1 * $1 * $2; if (w[n] > w[p]) p = n }
END { dr = r[2] - r[1]
  for (i = 1; i <= n; i++) { s += w[i]; m += w[i] * r[i]; q += w[i] * r[i] * r[i] }
  m /= s; printf "moment:   mean %.4f A, variance %.5f A^2\n", m, q / s - m * m - dr * dr / 12
  for (i = 1; i <= n; i++) if (w[i] >= w[p] / 5) { x = r[i] - r[p]; y = log(w[i])
    a0++; a1 += x; a2 += x * x; a3 += x ^ 3; a4 += x ^ 4; b0 += y; b1 += x * y; b2 += x * x * y }
  d = a0 * (a2 * a4 - a3 * a3) - a1 * (a1 * a4 - a2 * a3) + a2 * (a1 * a3 - a2 * a2)
  c1 = (a0 * (b1 * a4 - b2 * a3) - b0 * (a1 * a4 - a2 * a3) + a2 * (a1 * b2 - a2 * b1)) / d
  c2 = (a0 * (a2 * b2 - a3 * b1) - a1 * (a1 * b2 - a2 * b1) + b0 * (a1 * a3 - a2 * a2)) / d
  printf "Gaussian: mean %.4f A, variance %.5f A^2\n", r[p] - c1 / (2 * c2), -1 / (2 * c2) - dr * dr / 12
}

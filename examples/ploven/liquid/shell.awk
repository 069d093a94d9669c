# The first shell of a table of r, g(r) and the running coordination number (rmc.pdf:
# columns 1, 2, 3 for the first pair; sq-gr.awk's output): the first peak (the vertex of
# a parabola fitted to the rows within 0.2 A of the highest g below rpeak, which smooths
# a noisy histogram), the first minimum after it (the same, within 0.4 A of the lowest g
# between the peak and rmin), and the coordination number at that minimum, interpolated
# in column 3.
#
#   awk -f shell.awk rmc.pdf
#   awk -v at=5.2 -f shell.awk rmc.pdf      the coordination number at r = 5.2 A instead
#
# Defaults: rpeak = 4.5, rmin = 6.5 A; -v g=N -v c=M other columns of g and CN.
BEGIN {
  if (rpeak == "") rpeak = 4.5
  if (rmin == "") rmin = 6.5
  if (g == "") g = 2
  if (c == "") c = 3
}
NF >= c { n++; r[n] = $1; v[n] = $g; cn[n] = $c }
function vertex(lo, hi,    i, x, a0, a1, a2, a3, a4, b0, b1, b2, d, c1, c2, x0) {
  x0 = (r[lo] + r[hi]) / 2
  for (i = lo; i <= hi; i++) {
    x = r[i] - x0
    a0++; a1 += x; a2 += x * x; a3 += x ^ 3; a4 += x ^ 4; b0 += v[i]; b1 += x * v[i]; b2 += x * x * v[i]
  }
  d = a0 * (a2 * a4 - a3 * a3) - a1 * (a1 * a4 - a2 * a3) + a2 * (a1 * a3 - a2 * a2)
  c1 = (a0 * (b1 * a4 - b2 * a3) - b0 * (a1 * a4 - a2 * a3) + a2 * (a1 * b2 - a2 * b1)) / d
  c2 = (a0 * (a2 * b2 - a3 * b1) - a1 * (a1 * b2 - a2 * b1) + b0 * (a1 * a3 - a2 * a2)) / d
  if (c2 == 0) { top = v[int((lo + hi) / 2)]; return r[int((lo + hi) / 2)] }
  top = (b0 - c1 * a1 - c2 * a2) / a0 - c1 * c1 / (4 * c2)
  return x0 - c1 / (2 * c2)
}
function around(k, half, which) {
  for (lo = k; lo > 1 && r[lo - 1] >= r[k] - half; lo--);
  for (hi = k; hi < n && r[hi + 1] <= r[k] + half; hi++);
  return vertex(lo, hi)
}
function at_r(x,    i) {
  for (i = 1; i < n && r[i + 1] < x; i++);
  if (i == n) return cn[n]
  return cn[i] + (cn[i + 1] - cn[i]) * (x - r[i]) / (r[i + 1] - r[i])
}
END {
  if (n < 5) { print "shell.awk: fewer than five rows" > "/dev/stderr"; exit 1 }
  p = 0
  for (i = 1; i <= n && r[i] <= rpeak; i++) if (p == 0 || v[i] > v[p]) p = i
  m = 0
  for (i = p + 1; i <= n && r[i] <= rmin; i++) if (m == 0 || v[i] < v[m]) m = i
  if (p == 0 || m == 0) { print "shell.awk: no peak below rpeak and minimum below rmin" > "/dev/stderr"; exit 1 }
  rp = around(p, 0.2); gp = top; rm = around(m, 0.4); gm = top
  if (at == "") at = rm
  printf "first peak at %.3f A (g %.3f), first minimum at %.3f A (g %.3f), coordination number %.2f at %.3f A\n", \
    rp, gp, rm, gm, at_r(at), at
}

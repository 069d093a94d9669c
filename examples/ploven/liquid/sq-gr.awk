# g(r) and the running coordination number of a one-type liquid from its S(q), by the
# sine transform g(r) = 1 + 1 / (2 pi^2 rho r) integral q (S(q) - 1) sin(q r) M(q) dq
# with the Lorch window M = sin(pi q / qmax) / (pi q / qmax) (-v window=0: none), over
# the data's points by the trapezoid rule; below the first q, S is taken as its first
# value down to q = 0. The coordination number is integral 4 pi rho r^2 g(r) dr from 0.
#
#   awk -v rho=0.021 -v head=3 -f sq-gr.awk liquid.sq > sq-gr.dat
#
# head: the header lines to skip; -v x=1 -v y=2 the columns of q and S(q); rows r, g,
# CN from dr (default 0.01 A) to rmax (default 10 A).
BEGIN {
  if (rho == "") { print "sq-gr.awk: give -v rho=... (atoms per A^3)" > "/dev/stderr"; bad = 1; exit 1 }
  if (head == "") head = 0
  if (x == "") x = 1
  if (y == "") y = 2
  if (window == "") window = 1
  if (dr == "") dr = 0.01
  if (rmax == "") rmax = 10
  pi = atan2(0, -1)
}
FNR > head && NF >= (x > y ? x : y) { n++; q[n] = $x; s[n] = $y - 1 }
END {
  if (bad) exit 1
  if (n < 2) { print "sq-gr.awk: fewer than two points" > "/dev/stderr"; exit 1 }
  qmax = q[n]
  for (i = 1; i <= n; i++) {
    m = 1
    if (window && q[i] > 0) { t = pi * q[i] / qmax; m = sin(t) / t }
    w[i] = q[i] * s[i] * m * ((i < n ? q[i + 1] : q[i]) - (i > 1 ? q[i - 1] : q[i])) / 2
  }
  cn = 0; gold = 0
  for (k = 1; k * dr <= rmax + 1e-9; k++) {
    r = k * dr
    # The flat part below the first point: integral of q sin(q r) from 0 to q1.
    a = q[1]
    sum = s[1] * (sin(a * r) - a * r * cos(a * r)) / (r * r)
    for (i = 1; i <= n; i++) sum += w[i] * sin(q[i] * r)
    g = 1 + sum / (2 * pi * pi * rho * r)
    cn += 4 * pi * rho * dr * ((r - dr) ^ 2 * gold + r * r * g) / 2
    gold = g
    printf "%8.3f %10.5f %10.5f\n", r, g, cn
  }
}
